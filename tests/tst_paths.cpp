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
        QTest::newRow("plain") << "/music/a.nsf" << "/music/" << "a.nsf";
        QTest::newRow("no separator") << "a.nsf" << "" << "a.nsf";
        QTest::newRow("root") << "/a.nsf" << "/" << "a.nsf";
        QTest::newRow("one trailing separator dropped") << "/music/sub/" << "/music/" << "sub";
        QTest::newRow("backslash is part of a name") << "/music/a\\b.nsf" << "/music/" << "a\\b.nsf";
        QTest::newRow("empty") << "" << "" << "";
    }
    void splits()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(FolderOf(path), folder);
        QCOMPARE(FileNameOf(path), name);
    }
};

QTEST_APPLESS_MAIN(TestPaths)
#include "tst_paths.moc"
