// File names that are not UTF-8, through the real main window on real files:
// the program must act on the very file it was given, whose name is bytes,
// and never on another file whose name merely looks the same once decoded.

#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "dialogs/frminfo.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

NsfFields TitledByArtist(const QByteArray& title)
{
    NsfFields fields;
    fields.title = title;
    fields.artist = "Artist";
    return fields;
}

// A desk whose folder holds names that do not decode.
struct ByteDesk : Desk {
    // QTemporaryDir cannot remove names that do not decode.
    ~ByteDesk()
    {
        for (const QByteArray& name : EntryNames(Folder()))
            ::unlink((Folder() + name).constData());
    }

    QByteArray Folder() const { return QFile::encodeName(dir.path()) + '/'; }

    void Drop(const QByteArray& path) { DropFileAt(window, path); }

    QString Shown(int row, int column)
    {
        return window.fileList().data(window.fileList().index(row, column)).toString();
    }
};

}  // namespace

class TestByteNames : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // "\xE9t\xE9.nsf" decodes to the same text as "\xEF\xBF\xBDt\xEF\xBF\xBD.nsf"
    // (U+FFFD is what an undecodable byte becomes). Every operation on the
    // first must leave the second untouched.
    void undecodableNameIsItsOwnFile()
    {
        ByteDesk desk;
        const QByteArray latin = desk.Folder() + "\xE9t\xE9.nsf";
        const QByteArray lookalike = desk.Folder() + "\xEF\xBF\xBDt\xEF\xBF\xBD.nsf";
        QVERIFY(WriteFileAt(latin, MakeNsf(TitledByArtist("Latin Song"))));
        const QByteArray otherBytes = MakeNsf(TitledByArtist("Lookalike Song"));
        QVERIFY(WriteFileAt(lookalike, otherBytes));

        desk.Drop(latin);
        FileList& list = desk.window.fileList();
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.PathAt(0), latin);
        QCOMPARE(list.data(list.index(0, FileList::PathColumn), FileList::PathRole).toByteArray(),
                 latin);
        QVERIFY(list.IsListed(latin));
        QVERIFY(!list.IsListed(lookalike));
        // Not UTF-8: shown as Windows-1252 reads it, the default reading.
        QCOMPARE(desk.Shown(0, FileList::CurrentFilenameColumn),
                 QStringLiteral("\u00E9t\u00E9.nsf"));
        QCOMPARE(desk.Shown(0, FileList::PreviewColumn), QStringLiteral("Latin Song .nsf"));

        // The header shown and saved is the dropped file's.
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QLineEdit* title = dialog->findChild<QLineEdit*>(QStringLiteral("txtTitle"));
        QCOMPARE(title->text(), QStringLiteral("Latin Song"));
        title->setText(QStringLiteral("Edited"));
        dialog->findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
        QVERIFY(desk.prompter.messages.isEmpty());
        dialog->close();
        QCOMPARE(ReadFileAt(latin).mid(14, 32), Field("Edited"));
        QCOMPARE(ReadFileAt(lookalike), otherBytes);

        // A refresh reads the same file again.
        desk.window.RefreshPreviews();
        QCOMPARE(list.Count(), 1);
        QCOMPARE(desk.Shown(0, FileList::PreviewColumn), QStringLiteral("Edited .nsf"));

        // And the rename moves it, not the look-alike.
        const QByteArray edited = ReadFileAt(latin);
        desk.window.ButtonClick(frmMain::ButtonRename);
        QVERIFY2(desk.prompter.messages.isEmpty(),
                 qPrintable(desk.prompter.messages.value(0).text));
        QCOMPARE(list.Count(), 0);
        QCOMPARE(EntryNames(desk.Folder()),
                 (QList<QByteArray>{"Edited .nsf", "\xEF\xBF\xBDt\xEF\xBF\xBD.nsf"}));
        QCOMPARE(ReadFileAt(desk.Folder() + "Edited .nsf"), edited);
        QCOMPARE(ReadFileAt(lookalike), otherBytes);
    }

    // Alone in its folder, such a file was skipped without a word.
    void undecodableNameAloneIsListed()
    {
        ByteDesk desk;
        const QByteArray latin = desk.Folder() + "caf\xE9.nsf";
        QVERIFY(WriteFileAt(latin, MakeNsf(TitledByArtist("Cafe"))));
        desk.Drop(latin);
        QCOMPARE(desk.window.fileList().Count(), 1);
        QCOMPARE(desk.Shown(0, FileList::CurrentFilenameColumn), QStringLiteral("caf\u00E9.nsf"));
    }

    // A Shift-JIS name from an old archive shows in Japanese when the
    // header texts are read so, with a tooltip that says how it was read;
    // the file keeps its bytes, and the rename moves that very file.
    void shiftJisNameShownAsRead_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("how");
        QTest::newRow("Japanese") << int(HeaderEncoding::ShiftJis) << "ドラゴン.nsf"
                                  << "Japanese (Shift-JIS)";
        QTest::newRow("Automatic") << int(HeaderEncoding::Auto) << "ドラゴン.nsf"
                                   << "Japanese (Shift-JIS)";
        QTest::newRow("Western") << int(HeaderEncoding::Windows1252)
                                 << "\u0192h\u0192\u2030\u0192S\u0192\u201C.nsf"
                                 << "Western (Windows-1252)";
        QTest::newRow("UTF-8 falls back to Western")
            << int(HeaderEncoding::Utf8) << "\u0192h\u0192\u2030\u0192S\u0192\u201C.nsf"
            << "Western (Windows-1252)";
    }
    void shiftJisNameShownAsRead()
    {
        QFETCH(int, reading);
        QFETCH(QString, shown);
        QFETCH(QString, how);
        ByteDesk desk;
        desk.window.settings().TextEncoding = HeaderEncoding(reading);
        const QByteArray name = QByteArray("\x83\x68\x83\x89\x83\x53\x83\x93.nsf");
        QVERIFY(WriteFileAt(desk.Folder() + name, MakeNsf(TitledByArtist("Dragon"))));
        QVERIFY(WriteFileAt(desk.Folder() + "plain.nsf", MakeNsf(TitledByArtist("Plain"))));
        desk.Drop(desk.Folder() + name);
        desk.Drop(desk.Folder() + "plain.nsf");
        FileList& list = desk.window.fileList();
        QCOMPARE(desk.Shown(0, FileList::CurrentFilenameColumn), shown);
        const QString tip =
            list.data(list.index(0, FileList::CurrentFilenameColumn), Qt::ToolTipRole).toString();
        QVERIFY2(
            tip.contains(QStringLiteral("The name is not UTF-8; it is shown as read in ") + how),
            qPrintable(tip));
        // A UTF-8 name says nothing of it.
        QVERIFY(!list.data(list.index(1, FileList::CurrentFilenameColumn), Qt::ToolTipRole)
                     .toString()
                     .contains(QStringLiteral("not UTF-8")));
        QCOMPARE(list.PathAt(0), desk.Folder() + name);
        desk.window.ButtonClick(frmMain::ButtonRename);
        QCOMPARE(EntryNames(desk.Folder()), (QList<QByteArray>{"Dragon .nsf", "Plain .nsf"}));
    }

    // A file: URL naming another machine's file is no local path; nor is
    // one whose path does not begin at the root.
    void foreignUrlsAddNothing()
    {
        ByteDesk desk;
        QVERIFY(WriteFileAt(desk.Folder() + "x.nsf", MakeNsf(TitledByArtist("X"))));
        QMimeData mime;
        mime.setUrls({QUrl::fromEncoded("file://elsewhere" + desk.Folder() + "x.nsf"),
                      QUrl(QStringLiteral("http://localhost") + QFile::decodeName(desk.Folder())
                           + QStringLiteral("x.nsf"))});
        desk.window.AddDroppedFiles(&mime);
        QCOMPARE(desk.window.fileList().Count(), 0);
    }

    // A name in Shift-JIS ("テスト.nsf") renames to the name its header gives.
    void shiftJisNameRenames()
    {
        ByteDesk desk;
        const QByteArray sjis = desk.Folder() + "\x83\x65\x83\x58\x83\x67.nsf";
        const QByteArray bytes = MakeNsf(TitledByArtist("Test Tune"));
        QVERIFY(WriteFileAt(sjis, bytes));
        desk.Drop(sjis);
        QCOMPARE(desk.window.fileList().Count(), 1);
        desk.window.ButtonClick(frmMain::ButtonRename);
        QVERIFY2(desk.prompter.messages.isEmpty(),
                 qPrintable(desk.prompter.messages.value(0).text));
        QCOMPARE(EntryNames(desk.Folder()), (QList<QByteArray>{"Test Tune .nsf"}));
        QCOMPARE(ReadFileAt(desk.Folder() + "Test Tune .nsf"), bytes);
    }
};

QTEST_MAIN(TestByteNames)
#include "tst_ui_bytenames.moc"
