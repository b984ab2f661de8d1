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

    void Drop(const QByteArray& path) { DropFileAt(window.fileList(), path); }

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
        QCOMPARE(desk.Shown(0, FileList::CurrentFilenameColumn),
                 QStringLiteral("\uFFFDt\uFFFD.nsf"));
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
        list.RefreshPreviews();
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
        QCOMPARE(desk.Shown(0, FileList::CurrentFilenameColumn), QStringLiteral("caf\uFFFD.nsf"));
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
        desk.window.fileList().AddDroppedFiles(&mime);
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
