// The journal reader and the undo planner over fuzzed journal bytes: crafted
// lines, percent-encoding, huge numbers, NUL bytes, entries naming other
// folders. The first two bytes choose the block size and the longest line,
// so that lines cross block edges. Invariants:
// - reading backwards in blocks, holes or not, gives exactly the lines a
//   plain forward split gives, at their offsets, last first;
// - a line read is written back as one line that reads as the same, and
//   the short reading of a numbered line agrees with the full one;
// - a parsed entry names two full paths without NUL bytes;
// - the plan (never carried out) restores only what a batch could have
//   done: a regular NSF file, renamed back within its own folder, to a name
//   that is not hidden. "/T/" in the input stands for a scratch folder that
//   holds an NSF file, a text file, a folder and a link, so that entries
//   can name real things.

#include "fuzzcheck.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "rename/journalformat.h"
#include "rename/undo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <climits>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace chiplore;

namespace {

class MemorySource final : public JournalSource {
public:
    MemorySource(const QByteArray& bytes, bool holes) : m_bytes(bytes), m_holes(holes) {}
    qint64 Size() const override { return m_bytes.size(); }
    bool ReadAt(qint64 offset, char* buffer, qint64 size) override
    {
        FUZZ_CHECK(offset >= 0 && size >= 0 && offset + size <= m_bytes.size());
        std::memcpy(buffer, m_bytes.constData() + offset, size_t(size));
        return true;
    }
    // Reports runs of zero bytes as holes, as a sparse file's are.
    bool IsHole(qint64 offset, qint64 size) override
    {
        if (!m_holes)
            return false;
        for (qint64 i = offset; i < offset + size; ++i) {
            if (m_bytes[i] != '\0')
                return false;
        }
        return true;
    }

private:
    const QByteArray& m_bytes;
    bool m_holes;
};

struct Line {
    QByteArray bytes;
    qint64 offset;
    bool operator==(const Line& other) const
    {
        return bytes == other.bytes && offset == other.offset;
    }
};

std::vector<Line> ForwardLines(const QByteArray& data, qsizetype maxLine)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '\n' && data[i] != '\0')
            continue;
        if (data[i] == '\n' && i > start && i - start <= maxLine)
            lines.push_back({data.mid(start, i - start), start});
        start = i + 1;
    }
    return lines;
}

std::vector<Line> BackwardLines(const QByteArray& data, qint64 block, qsizetype maxLine, bool holes)
{
    MemorySource source(data, holes);
    std::vector<Line> lines;
    FUZZ_CHECK(ForEachLineBackwards(
        source,
        [&](QByteArrayView line, qint64 offset) {
            lines.push_back({line.toByteArray(), offset});
            return true;
        },
        block, maxLine));
    return {lines.rbegin(), lines.rend()};
}

// The same folder at every run in one build tree, so that a run with a
// fixed seed does the same work each time.
QByteArray Scratch()
{
    static const QByteArray root = [] {
        const QString folder = QDir::currentPath() + QStringLiteral("/fuzz_journal.scratch");
        QDir().mkpath(folder + QStringLiteral("/box"));
        QFile nsf(folder + QStringLiteral("/a.nsf"));
        if (!nsf.exists() && nsf.open(QIODevice::WriteOnly))
            nsf.write(QByteArray("NESM\x1a\x01\x01\x01", 8) + QByteArray(120, '\0'));
        QFile text(folder + QStringLiteral("/notes.txt"));
        if (!text.exists() && text.open(QIODevice::WriteOnly))
            text.write("plain text");
        const QByteArray bytes = QFile::encodeName(folder);
        (void)!::symlink((bytes + "/a.nsf").constData(), (bytes + "/link.nsf").constData());
        return bytes;
    }();
    return root + '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (SilenceQtMessages(), true);
    (void)silenced;
    if (size < 2)
        return 0;
    const qint64 block = 1 + data[0] % 64;
    const qsizetype maxLine = 1 + data[1];
    const QByteArray journal(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    const std::vector<Line> forward = ForwardLines(journal, maxLine);
    FUZZ_CHECK(BackwardLines(journal, block, maxLine, false) == forward);
    FUZZ_CHECK(BackwardLines(journal, block, maxLine, true) == forward);

    for (const Line& line : ForwardLines(journal, MaxJournalLine)) {
        const journal::Line parsed = journal::Decode(line.bytes);
        journal::Kind kind = journal::Kind::Other;
        QByteArrayView batch;
        quint32 number = 0;
        const bool numbered = journal::DecodeHead(line.bytes, kind, batch, number);
        FUZZ_CHECK(numbered == journal::IsNumbered(parsed.kind));
        if (numbered)
            FUZZ_CHECK(kind == parsed.kind && batch == parsed.batch && number == parsed.number);
        if (parsed.kind == journal::Kind::Other)
            continue;
        // What was read is written back as it was: one line, and read
        // again as the same. (Not byte for byte: an older line without its
        // birth time, or "%2f", is written in today's form.)
        const QByteArray again = journal::Encoded(parsed);
        FUZZ_CHECK(!again.contains('\n') && !again.contains('\0'));
        FUZZ_CHECK(journal::Decode(again) == parsed);
        if (parsed.kind == journal::Kind::Rename || parsed.kind == journal::Kind::OldRename) {
            FUZZ_CHECK(parsed.entry.from.startsWith('/') && parsed.entry.to.startsWith('/'));
            FUZZ_CHECK(!parsed.entry.from.contains('\0') && !parsed.entry.to.contains('\0'));
        }
        if (parsed.kind == journal::Kind::Restored) {
            FUZZ_CHECK(!parsed.ranges.empty());
            for (const auto& range : parsed.ranges)
                FUZZ_CHECK(range.first <= range.second);
        }
    }

    QByteArray named = journal;
    named.replace("/T/", Scratch());
    MemorySource source(named, false);
    const UndoPlan plan = PlanUndoFrom(source, RealFileSystem());
    FUZZ_CHECK(plan.IsEmpty() == plan.steps.empty());
    FUZZ_CHECK(plan.entries == int(plan.steps.size()));
    // The summary (the toolbar button's) names the same batch and count.
    MemorySource again(named, false);
    const UndoPlan summary = PlanUndoFrom(again, RealFileSystem(), true);
    FUZZ_CHECK(summary.batch == plan.batch && summary.entries == plan.entries);
    for (const UndoStep& step : plan.steps) {
        if (step.state != UndoState::Restore)
            continue;
        const JournalEntry& e = step.entry;
        FUZZ_CHECK(FolderOf(e.from) == FolderOf(e.to));
        const QByteArray oldName = FileNameOf(e.from);
        FUZZ_CHECK(!oldName.isEmpty() && !oldName.startsWith('.') && oldName.size() <= NAME_MAX);
        FUZZ_CHECK(RealFileSystem().IsOrdinaryFile(e.to));
    }
    return 0;
}
