/*
 * Builds the export form and runs the export on one worker thread. Start copies the fields' values
 * into locals, disables the fields and launches the thread, which first reads every item to count
 * its tracks and then writes them one by one. The worker touches no widget or counter: it queues
 * calls to TrackDone, Progress and finally Ended, which run on the dialog's thread. The one thing
 * both threads share while it works is the stop flag. Ended joins the thread, fills in the summary
 * and makes the form usable again.
 */
#include "app/exportdialog.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/metadata.h"
#include "play/audioexport.h"
#include "play/trackname.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace chiplore {

namespace {

// The combo box lists these in this order, so the first is the one chosen when the dialog opens.
// The enum's value travels as the item's data, and Start casts it back.
const std::pair<ExportFormat, const char*> FormatChoices[] = {
    {ExportFormat::Flac, "FLAC"}, {ExportFormat::Ogg, "Ogg Vorbis"}, {ExportFormat::Opus, "Opus"},
    {ExportFormat::Mp3, "MP3"},   {ExportFormat::Wav, "WAV"},
};

}  // namespace

ExportDialog::ExportDialog(const QList<Item>& items, const QString& folder, QWidget* parent)
    : QDialog(parent), m_items(items)
{
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(tr("Export audio"));
    auto* layout = new QVBoxLayout(this);
    int tracks = 0;
    for (const Item& item : items)
        tracks += int(item.tracks.size());
    auto* what = new QLabel(this);
    what->setTextFormat(Qt::PlainText);
    what->setText(
        items.size() == 1 && !items.first().tracks.isEmpty()
            ? tr("%1 track(s) of %2").arg(tracks).arg(DisplayName(FileNameOf(items.first().path)))
        : items.size() == 1
            ? tr("Every track of %1").arg(DisplayName(FileNameOf(items.first().path)))
            : tr("Every track of %1 files, each file's in a folder of its own").arg(items.size()));
    layout->addWidget(what);

    auto* form = new QFormLayout();
    auto* folderRow = new QHBoxLayout();
    m_folder = new QLineEdit(folder, this);
    m_folder->setObjectName(QStringLiteral("txtFolder"));
    auto* browse = new QPushButton(tr("Browse…"), this);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    form->addRow(tr("Folder:"), folderRow);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString picked =
            QFileDialog::getExistingDirectory(this, tr("Export into"), m_folder->text());
        if (!picked.isEmpty())
            m_folder->setText(picked);
    });
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("cboFormat"));
    for (const auto& [format, name] : FormatChoices)
        m_format->addItem(QLatin1String(name), int(format));
    form->addRow(tr("Format:"), m_format);
    m_name = new QLineEdit(QString::fromLatin1(DefaultTrackNameTemplate), this);
    m_name->setObjectName(QStringLiteral("txtName"));
    form->addRow(tr("Names:"), m_name);
    m_nameWarning = new QLabel(this);
    m_nameWarning->setTextFormat(Qt::PlainText);
    form->addRow(QString(), m_nameWarning);
    connect(m_name, &QLineEdit::textChanged, this, &ExportDialog::UpdateNameWarning);
    m_ownLength = new QRadioButton(tr("Each track's own length (else 2:30) and fade"), this);
    m_ownLength->setObjectName(QStringLiteral("optOwnLength"));
    m_ownLength->setChecked(true);
    m_fixedLength = new QRadioButton(tr("Every track:"), this);
    m_fixedLength->setObjectName(QStringLiteral("optFixedLength"));
    m_seconds = new QDoubleSpinBox(this);
    m_seconds->setObjectName(QStringLiteral("spnSeconds"));
    m_seconds->setRange(0, 24 * 3600);
    m_seconds->setValue(150);
    m_seconds->setSuffix(tr(" s"));
    m_fade = new QDoubleSpinBox(this);
    m_fade->setObjectName(QStringLiteral("spnFade"));
    m_fade->setRange(0, 600);
    m_fade->setValue(8);
    m_fade->setSuffix(tr(" s fade"));
    auto* fixedRow = new QHBoxLayout();
    fixedRow->addWidget(m_fixedLength);
    fixedRow->addWidget(m_seconds);
    fixedRow->addWidget(m_fade);
    fixedRow->addStretch();
    form->addRow(tr("Length:"), m_ownLength);
    form->addRow(QString(), fixedRow);
    layout->addLayout(form);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgExport"));
    m_progress->setFormat(tr("%v of %m"));
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_export = new QPushButton(tr("Export"), this);
    m_export->setObjectName(QStringLiteral("cmdExport"));
    m_export->setDefault(true);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("cmdStop"));
    m_stop->setEnabled(false);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(m_export);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_export, &QPushButton::clicked, this, &ExportDialog::Start);
    connect(m_stop, &QPushButton::clicked, this, &ExportDialog::StopWork);
    connect(m_close, &QPushButton::clicked, this, &ExportDialog::close);
    // The signal reports only later edits, so the starting template is checked here by hand.
    UpdateNameWarning();
}

ExportDialog::~ExportDialog()
{
    // Destroying a std::thread that is still joinable terminates the program, so the worker is
    // asked to stop and then waited for. This blocks until the worker has noticed the flag and
    // returned.
    StopWork();
    if (m_worker.joinable())
        m_worker.join();
}

void ExportDialog::UpdateNameWarning()
{
    const QStringList unknown = UnknownTrackNameFields(m_name->text());
    m_nameWarning->setText(unknown.isEmpty() ? QString()
                                             : tr("unknown field %1").arg(unknown.first()));
    // During an export the button stays disabled whatever is typed; Ended calls this again to
    // settle its state.
    if (!IsRunning())
        m_export->setEnabled(unknown.isEmpty());
}

void ExportDialog::StopWork()
{
    // There is no flag before the first Start, and the destructor may well come here without one.
    if (m_stopAsked)
        m_stopAsked->store(true);
}

void ExportDialog::Start()
{
    if (IsRunning() || !UnknownTrackNameFields(m_name->text()).isEmpty())
        return;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_worker.joinable())
        m_worker.join();
    QByteArray folder = QFile::encodeName(m_folder->text().trimmed());
    if (folder.isEmpty()) {
        m_summary->setText(tr("Choose a folder to export into."));
        return;
    }
    // Slashes at the end go, since paths are built below by adding one: "/music//" becomes
    // "/music". The length check keeps the root "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    const ExportFormat format = ExportFormat(m_format->currentData().toInt());
    const QString nameTemplate = m_name->text();
    // Milliseconds, so 2.5 s gives 2500. With each track's own length chosen, both length and fade
    // are -1 and go to RequestFor that way.
    const int lengthMs =
        m_fixedLength->isChecked() ? int(std::lround(m_seconds->value() * 1000)) : -1;
    const int fadeMs = m_fixedLength->isChecked() ? int(std::lround(m_fade->value() * 1000)) : -1;
    m_exported = 0;
    m_failed = 0;
    m_problems.clear();
    m_finished = false;
    m_stopped = false;
    m_summary->clear();
    // A range of 0 to 0 makes the bar show a busy state until the worker knows the total.
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    for (QWidget* field : std::initializer_list<QWidget*>{
             m_folder, m_format, m_name, m_ownLength, m_fixedLength, m_seconds, m_fade, m_export})
        field->setEnabled(false);
    m_stop->setEnabled(true);
    // Each run gets a flag of its own, made before the thread starts. The worker holds a shared
    // copy, so a new run cannot clear the flag an older one reads.
    m_stopAsked = std::make_shared<std::atomic<bool>>(false);

    // A copy for the worker, which must not read the dialog's members while the dialog's thread
    // may use them.
    const QList<Item> items = m_items;
    const auto stopAsked = m_stopAsked;
    // Calls are queued to the dialog's thread, where widgets may be touched, and arrive in the
    // order they were posted. The destructor joins the worker before the QObject part goes, so the
    // dialog exists whenever the worker posts; the check inside covers a call that runs later.
    QPointer<ExportDialog> self(this);
    const auto post = [self](auto&& call) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, call] {
                if (self)
                    call(*self);
            },
            Qt::QueuedConnection);
    };
    m_worker = std::thread([=] {
        FileSystem& fs = RealFileSystem();
        QString reason;
        // Without the target folder nothing can be written: this counts as a single failure, and
        // Ended must still be posted, or the form would stay disabled.
        if (!MakeFolders(folder, reason)) {
            post([reason](ExportDialog& d) { d.TrackDone(false, reason); });
            post([](ExportDialog& d) { d.Ended(false); });
            return;
        }
        // What each file gives, first: the count for the progress.
        struct Work {
            QByteArray path;
            FileMetadata meta;
            TuneInfo tune;
            QList<int> tracks;
            QByteArray into;
        };
        std::vector<Work> work;
        int total = 0;
        for (const Item& item : items) {
            Work one;
            one.path = item.path;
            // An unreadable file is one failure in the summary, and its tracks are not part of the
            // total.
            if (!ReadTuneInfo(item.path, one.tune, reason)) {
                const QString text =
                    DisplayName(FileNameOf(item.path)) + QStringLiteral(": ") + reason;
                post([text](ExportDialog& d) { d.TrackDone(false, text); });
                continue;
            }
            one.meta = item.meta ? *item.meta : ReadMetadata(item.path, fs);
            one.tracks = item.tracks.isEmpty() ? ExportTracksOf(one.meta, one.tune) : item.tracks;
            // One file's tracks go straight into the chosen folder; with several, each file gets a
            // folder below it. The check for "/" avoids a path beginning with "//".
            one.into = items.size() > 1
                           ? folder + (folder == "/" ? "" : "/") + ExportFolderFor(item.path)
                           : folder;
            total += int(one.tracks.size());
            work.push_back(std::move(one));
        }
        post([total](ExportDialog& d) { d.Progress(0, total); });
        int done = 0;
        for (Work& one : work) {
            if (stopAsked->load())
                break;
            // The whole file counts as one failure, but its tracks are added to the count, because
            // the total includes them. If 3 tracks are skipped at the start, the next track
            // finished reports 4.
            if (!MakeFolders(one.into, reason)) {
                post([reason](ExportDialog& d) { d.TrackDone(false, reason); });
                done += int(one.tracks.size());
                continue;
            }
            ExportEncoding encoding;
            encoding.format = format;
            // A pointer into the work list, which is no longer changed in size by now, so it stays
            // valid through the tracks of this file.
            encoding.meta = &one.meta;
            for (int number : std::as_const(one.tracks)) {
                if (stopAsked->load())
                    break;
                const QByteArray output = one.into + (one.into.endsWith('/') ? "" : "/")
                                          + QFile::encodeName(TrackFileName(
                                              nameTemplate, one.meta, one.tune, number, format));
                const RenderRequest request = RequestFor(one.meta, number, lengthMs, fadeMs);
                TuneInfo info;
                const bool ok = ExportTrack(one.path, request, encoding, output, fs, info, reason,
                                            [stopAsked] { return stopAsked->load(); });
                // A failure without a reason is taken as a stop, so the track is counted neither
                // as exported nor as failed.
                if (!ok && reason.isEmpty())
                    break;  // stopped
                const QString text = ok ? DisplayName(output)
                                        : DisplayName(FileNameOf(one.path))
                                              + tr(", track %1: ").arg(number) + reason;
                ++done;
                // Both go in one call, so the counters and the bar change together.
                post([ok, text, done, total](ExportDialog& d) {
                    d.TrackDone(ok, text);
                    d.Progress(done, total);
                });
            }
        }
        const bool stopped = stopAsked->load();
        post([stopped](ExportDialog& d) { d.Ended(stopped); });
    });
}

void ExportDialog::Progress(int done, int total)
{
    // At least 1, because a maximum of 0 would bring the busy state back. A total of 0 gives an
    // empty bar.
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(std::min(done, std::max(total, 1)));
}

void ExportDialog::TrackDone(bool ok, const QString& text)
{
    if (ok) {
        ++m_exported;
    } else {
        ++m_failed;
        m_problems.append(text);
    }
}

// With 12 exported and 7 failed this gives "Exported 12 tracks; 7 not:", then the first five
// problems on lines of their own, then "… and 2 more". The cap keeps the label from outgrowing the
// dialog when many tracks fail.
QString ExportDialog::Summary() const
{
    QString text =
        m_exported == 1 ? tr("Exported 1 track") : tr("Exported %1 tracks").arg(m_exported);
    if (m_failed > 0)
        text += tr("; %1 not:").arg(m_failed);
    if (m_stopped)
        text += tr(" (stopped)");
    for (qsizetype i = 0; i < std::min<qsizetype>(m_problems.size(), 5); ++i)
        text += QStringLiteral("\n") + m_problems[i];
    if (m_problems.size() > 5)
        text += tr("\n… and %1 more").arg(m_problems.size() - 5);
    return text;
}

// Runs on the dialog's thread as the worker's last posted call, so the join has next to nothing to
// wait for. Once joined, IsRunning is false, which UpdateNameWarning and a pending close depend
// on.
void ExportDialog::Ended(bool stopped)
{
    if (m_worker.joinable())
        m_worker.join();
    m_finished = true;
    m_stopped = stopped;
    m_summary->setText(Summary());
    for (QWidget* field : std::initializer_list<QWidget*>{
             m_folder, m_format, m_name, m_ownLength, m_fixedLength, m_seconds, m_fade, m_export})
        field->setEnabled(true);
    m_stop->setEnabled(false);
    // The loop above enabled Export regardless of the template; this disables it again if the name
    // was left with an unknown field.
    UpdateNameWarning();
    emit exportFinished();
}

void ExportDialog::closeEvent(QCloseEvent* event)
{
    // Closing while it runs stops it between two tracks, then closes.
    if (IsRunning()) {
        StopWork();
        event->ignore();
        // Queued, so that close runs after Ended has returned. IsRunning is false by then, and the
        // second close event goes through.
        connect(this, &ExportDialog::exportFinished, this, &ExportDialog::close,
                Qt::QueuedConnection);
        return;
    }
    QDialog::closeEvent(event);
}

void ExportDialog::reject()
{
    // Escape during an export only stops it and leaves the dialog open with its summary; pressed
    // again after the end, it closes the dialog.
    if (IsRunning()) {
        StopWork();
        return;
    }
    QDialog::reject();
}

}  // namespace chiplore
