// The batch renamer on a large folder with everything going on at once:
// 5,000 files with random headers, one in ten of them building a name that
// another file builds too, one in twenty deleted after it was listed, and
// every rename confirmed with a random answer (accept, cancel, an edited
// name, or the name of a file that exists). Nothing may be lost: the files
// in the folder afterwards hold exactly the contents they held before, less
// the deleted ones; what stays listed is what could not be renamed; no file
// is left under a temporary name.

#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "settings/appsettings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QMap>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Contents -> how many files hold them.
using ContentCount = QMap<QByteArray, int>;

ContentCount Contents(const QString& folder)
{
    ContentCount contents;
    for (const QString& name : FileNames(folder))
        ++contents[ReadFile(folder + QLatin1Char('/') + name)];
    return contents;
}

QByteArray RandomText(QRandomGenerator& random, int maxLength)
{
    // Letters and blanks, and now and then a character no name may hold.
    static const QByteArray alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789      -'&?:/*";
    QByteArray text;
    const int length = int(random.bounded(1, maxLength + 1));
    for (int i = 0; i < length; ++i)
        text += alphabet[int(random.bounded(int(alphabet.size())))];
    return text;
}

// The name a message is about: "The file '<name>' could not be renamed...".
QString NameInMessage(const QString& text)
{
    const qsizetype start = text.indexOf(QLatin1Char('\'')) + 1;
    return text.mid(start, text.indexOf(QStringLiteral("' could not"), start) - start);
}

}  // namespace

class TestRenameStress : public QObject {
    Q_OBJECT

private slots:
    void fiveThousandFiles()
    {
        const int fileCount = 5000;
        QRandomGenerator random(20250101);
        QTemporaryDir dir;
        const QString folder = dir.path();

        // Random headers; one in ten copies the title and artist of an
        // earlier file, so both build the same name.
        QList<NsfFields> headers;
        QStringList paths;
        for (int i = 0; i < fileCount; ++i) {
            NsfFields fields;
            if (i > 0 && random.bounded(10) == 0) {
                const NsfFields& twin = headers[int(random.bounded(i))];
                fields.title = twin.title;
                fields.artist = twin.artist;
            } else {
                fields.title = random.bounded(40) == 0 ? QByteArray("?") : RandomText(random, 24);
                fields.artist = RandomText(random, 12) + QByteArray::number(i);
            }
            fields.copyright = RandomText(random, 32);
            fields.songs = static_cast<unsigned char>(random.bounded(256));
            fields.chips = static_cast<unsigned char>(random.bounded(256));
            fields.version = static_cast<unsigned char>(random.bounded(256));
            fields.size = int(random.bounded(124, 2048));
            headers.append(fields);
            QByteArray bytes = MakeNsf(fields);
            bytes += QByteArray::number(i);  // every file's bytes differ
            paths.append(folder + QStringLiteral("/file%1.nsf").arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(WriteFile(paths.last(), bytes));
        }
        const ContentCount before = Contents(folder);
        QMap<QString, QByteArray> original;
        for (const QString& path : paths)
            original.insert(path, ReadFile(path));

        AppSettings settings;
        settings.Format = QStringLiteral("%A - %T");
        settings.ConfirmRename = true;
        TestListJobs jobs;
        ScriptedPrompter prompter;
        FileList list(settings, RealFileSystem());
        DropFiles(jobs, list, paths);
        QCOMPARE(list.Count(), fileCount);

        // One in twenty goes after it was listed.
        ContentCount expected = before;
        for (const QString& path : paths) {
            if (random.bounded(20) != 0)
                continue;
            const QByteArray& bytes = original[path];
            if (--expected[bytes] == 0)
                expected.remove(bytes);
            QVERIFY(QFile::remove(path));
        }

        int answers[4] = {};
        prompter.textAnswerer = [&](const ScriptedPrompter::Question& question) {
            const int kind = int(random.bounded(4));
            ++answers[kind];
            switch (kind) {
            case 0: return question.defaultText;
            case 1: return QString();
            case 2: return QStringLiteral("Edited %1").arg(random.bounded(100000));
            default: {
                // A file in the folder, maybe one that has been renamed since.
                const QString name = QFileInfo(paths[int(random.bounded(fileCount))]).fileName();
                return random.bounded(2) == 0 ? name : name.chopped(4);
            }
            }
        };

        jobs.RenameFiles(list, settings, prompter, RealFileSystem());

        // Nothing lost, nothing doubled.
        QCOMPARE(Contents(folder), expected);

        // What stays listed is exactly what got a message, each untouched.
        QSet<QString> messaged;
        for (const ScriptedPrompter::Message& message : prompter.messages) {
            QCOMPARE(message.title, QStringLiteral("Error!"));
            messaged.insert(NameInMessage(message.text));
        }
        QCOMPARE(messaged.size(), prompter.messages.size());
        QSet<QString> listed;
        for (int i = 0; i < list.Count(); ++i) {
            listed.insert(list.CurrentNameAt(i));
            // (Its bytes may be another file's: an answer can name a deleted
            // file's name, and the batch then meets that file under it.)
            QVERIFY(QFile::exists(list.PathAt(i)));
        }
        QCOMPARE(listed, messaged);

        for (const QString& name : FileNames(folder)) {
            QVERIFY2(!name.contains(QLatin1String(".chiplore-")), qPrintable(name));
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
        }
        QCOMPARE(jobs.statusTexts.last(), QStringLiteral("Ready"));
        QCOMPARE(jobs.toolbarAndListEnabled, QList<bool>({false, true}));

        // The batch met every case it is meant to.
        for (int kind = 0; kind < 4; ++kind)
            QVERIFY(answers[kind] > 100);
        QVERIFY(list.Count() > 100);
        qInfo("%d entries stay listed, %lld files in the folder", list.Count(),
              qlonglong(FileNames(folder).size()));
    }
};

QTEST_GUILESS_MAIN(TestRenameStress)
#include "tst_renamestress.moc"
