// The program as main() runs it (store, main window, event loop), started
// on a damaged or unusable settings store: it comes up with the defaults,
// does its work, and ends when its window closes, without a crash or a hang.
// A store it will not read or could not save is named to the user once:
// beside the status line at the start, or in a message at the close.

#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

QByteArray NestedVariant(int depth)
{
    QByteArray payload;
    for (int i = 0; i < depth; ++i)
        payload += "\\0\\0\\0\\t\\0\\0\\0\\x1";
    return "@Variant(" + payload + "\\0\\0\\0\\n\\0\\0\\0\\x2\\0h)";
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QString m_startDir;

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_startDir); }

    void damagedStore_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("saves");     // whether the store holds the settings afterwards
        QTest::addColumn<QString>("told");   // when the user hears of it: "start", "close" or ""
        QTest::addColumn<QString>("named");  // the file the words name
        QTest::newRow("garbage store file") << "garbage" << false << "start"
                                            << "Harrowfen.ini";
        QTest::newRow("variants nested 30000 deep") << "nested" << true << ""
                                                    << "";
        QTest::newRow("store file is a folder") << "folder" << false << "start"
                                                << "Harrowfen.ini";
        QTest::newRow("store file is a FIFO") << "fifo" << false << "start"
                                              << "Harrowfen.ini";
        QTest::newRow("lock file is a folder") << "lock folder" << false << "close"
                                               << "Harrowfen.ini.lock";
        QTest::newRow("lock file is a dangling link") << "lock link" << false << "close"
                                                      << "Harrowfen.ini.lock";
        QTest::newRow("config folder below a regular file") << "unwritable" << false << "close"
                                                            << "config";
    }
    void damagedStore()
    {
        QFETCH(QString, damage);
        QFETCH(bool, saves);
        QFETCH(QString, told);
        QFETCH(QString, named);
        QTemporaryDir root;
        QString config = root.path() + QStringLiteral("/config");
        QVERIFY(QDir().mkdir(config));
        const QString iniFile = config + QStringLiteral("/Harrowfen.ini");
        const QByteArray native = QFile::encodeName(iniFile);
        QByteArray garbage;
        if (damage == QLatin1String("garbage")) {
            QByteArray bytes(8192, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + i / 13) & 0xFF);
            garbage = "[Quavermill]\n" + bytes;
            QVERIFY(WriteFile(iniFile, garbage));
        } else if (damage == QLatin1String("nested")) {
            QVERIFY(WriteFile(iniFile, "[Quavermill]\nFormat=" + NestedVariant(30000) + "\n"));
        } else if (damage == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(iniFile));
        } else if (damage == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        } else if (damage == QLatin1String("lock folder")) {
            QVERIFY(QDir().mkdir(iniFile + QStringLiteral(".lock")));
        } else if (damage == QLatin1String("lock link")) {
            QCOMPARE(
                ::symlink("gone", QFile::encodeName(iniFile + QStringLiteral(".lock")).constData()),
                0);
        } else if (damage == QLatin1String("unwritable")) {
            // Permission bits do not stop root, who runs the tests; nobody
            // can make a folder below a regular file.
            QVERIFY(QDir(config).removeRecursively());
            QVERIFY(WriteFile(config, "a regular file"));
            config += QStringLiteral("/config");
        }
        StoreFolder folder(config);
        QTemporaryDir files;
        const QString tune =
            MakeNsfFile(files.path(), QStringLiteral("tune.nsf"), NsfFields{"Tune", {}, {}});

        int result = -1;
        {
            ScriptedPrompter prompter;
            QSettingsStore store;
            frmMain window(prompter, store, RealFileSystem());
            const AppSettings defaults;
            QCOMPARE(window.settings().Format, defaults.Format);
            QCOMPARE(window.settings().ConfirmRename, defaults.ConfirmRename);
            QCOMPARE(window.settings().UnknownTitle, defaults.UnknownTitle);
            QCOMPARE(window.settings().Vrc6Text, defaults.Vrc6Text);
            QCOMPARE(window.statusLabel()->text(), QStringLiteral("Ready"));
            const auto* note = window.findChild<QLabel*>(QStringLiteral("SettingsNote"));
            QCOMPARE(note != nullptr, told == QLatin1String("start"));
            if (note)
                QVERIFY2(note->text().contains(named), qPrintable(note->text()));
            window.show();

            // It works: a file dropped on the list is renamed after the
            // default format.
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(tune)});
            window.AddDroppedFiles(&mime);
            QCOMPARE(window.fileList().Count(), 1);
            window.ButtonClick(frmMain::ButtonRename);
            QCOMPARE(window.fileList().Count(), 0);
            QVERIFY(prompter.messages.isEmpty());
            QVERIFY(QFile::exists(files.path() + QStringLiteral("/Tune .nsf")));

            // And it ends as main() does: the event loop returns once the
            // window has closed.
            QTimer::singleShot(0, &window, &QWidget::close);
            result = QApplication::exec();
            QVERIFY(!window.isVisible());
            // Told once: a store left alone at the start is not told again.
            QCOMPARE(prompter.messages.size(), told == QLatin1String("close") ? 1 : 0);
            if (!prompter.messages.isEmpty())
                QVERIFY2(prompter.messages.first().text.contains(named),
                         qPrintable(prompter.messages.first().text));
        }
        QCOMPARE(result, 0);

        if (saves) {
            QVERIFY(QFileInfo(iniFile).isFile());
            AppSettings loaded;
            QSettingsStore next(iniFile);
            LoadSettings(next, loaded);
            QCOMPARE(loaded.Format, AppSettings{}.Format);
            QCOMPARE(next.Read(QStringLiteral("WindowState"), QStringLiteral("absent")),
                     QStringLiteral("0"));
        } else if (damage == QLatin1String("unwritable")) {
            QCOMPARE(ReadFile(root.path() + QStringLiteral("/config")),
                     QByteArray("a regular file"));
        } else if (damage == QLatin1String("garbage")) {
            QCOMPARE(ReadFile(iniFile), garbage);
        } else {
            QVERIFY(!QFileInfo(iniFile).isFile());
        }
    }
};

QTEST_MAIN(TestStartup)
#include "tst_ui_startup.moc"
