#include "filelist/tagsave.h"

#include "common/jobprogress.h"
#include "filelist/filelist.h"
#include "filelist/listhost.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"

#include <QCoreApplication>

namespace chiplore {

namespace {

QString Grouped(qint64 count)
{
    QString digits = QString::number(count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

}  // namespace

StagedSaveOutcome SaveStaged(FileList& list, const std::vector<int>* rows, FileSystem& fs,
                             SaveRecorder* recorder, ListHost& host)
{
    StagedSaveOutcome outcome;
    // The paths are taken first: a row saved is read anew, which keeps the
    // rows where they are.
    std::vector<int> staged;
    if (rows) {
        for (int row : *rows) {
            if (row >= 0 && row < list.Count() && list.IsStaged(row))
                staged.push_back(row);
        }
    } else {
        for (int row = 0; row < list.Count(); ++row) {
            if (list.IsStaged(row))
                staged.push_back(row);
        }
    }
    if (staged.empty())
        return outcome;
    host.SetToolbarAndListEnabled(false);
    {
        PacedSteps steps(host, qsizetype(staged.size()));
        for (std::size_t k = 0; k < staged.size(); ++k) {
            const int row = staged[k];
            const QByteArray path = list.PathAt(row);
            const RowTags& tags = list.TagsAt(row);
            NsfHeader read = tags.AsHeader();
            std::array<FieldEncoding, 3> encodings;
            for (int field = 0; field < 3; ++field)
                encodings[std::size_t(field)] = WriteEncoding(read, field);
            const MetadataEdit edit = EditOf(*list.StagedAt(row), tags.kind(), encodings);
            QString reason;
            if (!WriteMetadata(path, edit, fs, &reason, recorder)) {
                outcome.failed.append({path, reason});
            } else {
                ++outcome.saved;
                NsfHeader header;
                header.FilePath = path;
                header.Reading = list.Reading();
                if (ReadHeader(header, fs))
                    list.SavedRow(row, header);
                else
                    list.RevertStaged({row});
            }
            steps.AfterItem();
            if (steps.Stopped() && k + 1 < staged.size()) {
                outcome.notReached = int(staged.size() - k - 1);
                break;
            }
        }
    }
    list.Replan();
    host.SetToolbarAndListEnabled(true);
    return outcome;
}

QString SaveSummary(const StagedSaveOutcome& outcome)
{
    QString text =
        QCoreApplication::translate("chiplore::TagSave", "Saved %1").arg(Grouped(outcome.saved));
    if (!outcome.failed.isEmpty())
        text += QCoreApplication::translate("chiplore::TagSave", " \u00B7 %1 failed")
                    .arg(Grouped(outcome.failed.size()));
    if (outcome.notReached > 0)
        text += QCoreApplication::translate("chiplore::TagSave", " \u00B7 %1 not saved (stopped)")
                    .arg(Grouped(outcome.notReached));
    return text;
}

}  // namespace chiplore
