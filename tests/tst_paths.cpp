/*
 * Checks splitting a path into folder and name, and turning raw path bytes into text for display.
 * Each row goes through the text and the byte versions of the functions, which must cut at the
 * same place. The folder keeps its closing separator, and a path without one gives an empty
 * folder.
 */
#include "common/paths.h"

#include <QtTest>

using namespace chiplore;

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void splits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/music/a.nsf"
                               << "/music/"
                               << "a.nsf";
        QTest::newRow("no separator") << "a.nsf"
                                      << ""
                                      << "a.nsf";
        QTest::newRow("root") << "/a.nsf"
                              << "/"
                              << "a.nsf";
        // The last separator is dropped first, so the name is sub and not empty.
        QTest::newRow("one trailing separator dropped") << "/music/sub/"
                                                        << "/music/"
                                                        << "sub";
        QTest::newRow("backslash is part of a name") << "/music/a\\b.nsf"
                                                     << "/music/"
                                                     << "a\\b.nsf";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void splits()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(FolderOf(path), folder);
        QCOMPARE(FileNameOf(path), name);
        // The byte forms split the same way, and at the same bytes for a
        // name that is not text.
        QCOMPARE(FolderOf(path.toUtf8()), folder.toUtf8());
        QCOMPARE(FileNameOf(path.toUtf8()), name.toUtf8());
        // Puts two bytes that are not valid UTF-8 in place of each a. Converting to text and back
        // would lose them, so the byte versions must work on the bytes directly.
        const QByteArray raw = path.toUtf8().replace("a", "\xE9\xFF");
        QCOMPARE(FolderOf(raw), folder.toUtf8().replace("a", "\xE9\xFF"));
        QCOMPARE(FileNameOf(raw), name.toUtf8().replace("a", "\xE9\xFF"));
    }

    void displayNameReplacesUndecodableBytes()
    {
        // 0xE9 opens a longer UTF-8 sequence, but a t follows, so it becomes one replacement
        // character and the t survives. The pair 0xC3 0xA9 is valid and decodes normally.
        QCOMPARE(DisplayName(QByteArray("/m/\xE9t\xC3\xA9.nsf")),
                 QStringLiteral("/m/\uFFFDt\u00E9.nsf"));
    }
};

QTEST_APPLESS_MAIN(TestPaths)
#include "tst_paths.moc"
