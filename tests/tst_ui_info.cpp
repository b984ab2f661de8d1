// The file information dialog, driven through the real main window on real
// files in a temporary folder.

#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "dialogs/frminfo.h"
#include "filelist/filelist.h"
#include "nsf/nsfheader.h"
#include "settings/settingsstore.h"
#include "support/chunkwriter.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStringEncoder>
#include <QTableWidget>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace chiplore;
using namespace chiplore::test;

// The specified places hold for a font whose captions fit them; a wider
// font moves what collides (tst_ui_layout checks that). Sets such a font
// for the rest of the test function.
#define NARROW_FONT()                                                                              \
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))                        \
        QSKIP("DejaVu Sans is not installed (package fonts-dejavu-core)");                         \
    const QFont narrowFontOld = QApplication::font();                                              \
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));                                \
    const auto narrowFontRestore =                                                                 \
        qScopeGuard([narrowFontOld] { QApplication::setFont(narrowFontOld); })

namespace {

// A desk with the information dialog's own helpers.
struct InfoDesk : Desk {
    // Goes through a drop on the main window, so the file is read and listed as a user's would be.
    // Rows follow the order of these calls when nothing is sorted: the file added first is row 0,
    // which is the index the tests hand to OpenInfo().
    QString Add(const QString& name, const NsfFields& fields)
    {
        const QString path = MakeNsfFile(dir.path(), name, fields);
        DropFiles(window, {path});
        return path;
    }

    // The expected places are kept in twips and turned into pixels by rounding to the nearest
    // whole one. At 15 twips per pixel, 1335 twips make 89 pixels and 255 make 17.
    int Px(int twips) const { return int(std::lround(twips / window.TwipsPerPixel())); }

    // For files whose bytes a test puts together itself, such as NSFe files made of chosen chunks.
    // When the write fails nothing is dropped and the path comes back empty.
    QString AddBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        if (!WriteFile(path, bytes))
            return QString();
        DropFiles(window, {path});
        return path;
    }
};

// The chunk of an id in an NSFe file's bytes, head included (a plain walk).
QByteArray ChunkOf(const QByteArray& file, const QByteArray& id)
{
    // The chunks begin right behind the file's four-byte signature.
    qsizetype at = 4;
    // A chunk's head is eight bytes, four of length and four of id, so the walk ends once fewer
    // than eight are left and the reads below stay inside the array.
    while (at + 8 <= file.size()) {
        const auto* b = reinterpret_cast<const unsigned char*>(file.constData() + at);
        // The length is little-endian and counts the data alone, not the head: the bytes 2C 01 00
        // 00 mean 300. The top byte is widened to quint32 before its shift, because a value of
        // 0x80 or more shifted by 24 would not fit an int.
        const qsizetype length = qsizetype(b[0] | b[1] << 8 | b[2] << 16 | quint32(b[3]) << 24);
        if (file.mid(at + 4, 4) == id)
            return file.mid(at, 8 + length);
        // Steps over head and data together. Even a chunk without data moves the walk on by eight
        // bytes, so it cannot stand still.
        at += 8 + length;
    }
    // An id that does not occur gives an empty array, which differs from any chunk with its head,
    // so a comparison with an expected chunk fails as it should.
    return QByteArray();
}

// Controls are found by object name and type together; a control of that name but another type
// gives nullptr, just as a missing one does. The tests therefore depend on the object names set in
// the dialog.
template <typename T> T* Child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

QLineEdit* Box(QWidget* dialog, const char* name)
{
    return Child<QLineEdit>(dialog, name);
}

// A missing label gives a text that names it, so a comparison fails with a readable message
// instead of the test crashing on a null pointer.
QString LabelText(QWidget* dialog, const char* name)
{
    QLabel* label = Child<QLabel>(dialog, name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Types a text one key at a time. QTest::keyClicks knows only the keys of
// a US keyboard, so any other character arrives as a key event that
// carries just its text, as from a keyboard layout of another language.
void Type(QWidget* widget, const QString& text)
{
    // The loop goes by UTF-16 unit, so a character above U+FFFF would arrive as two halves in two
    // events. The emoji case below is sent as input method text instead.
    for (QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Replaces a box's text by typing, as the user would.
void Retype(QLineEdit* box, const QString& text)
{
    // Keys are used and not setText(), so the edit takes QLineEdit's path for user input, where
    // input can be refused and textEdited is emitted. An empty text simply leaves the box cleared.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    Type(box, text);
}

// Carries out pending deleteLater() calls at once. Without a turn of the event loop a closed
// dialog would still exist, and a QPointer to it would not yet be null.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

NsfFields Fields(const QByteArray& title, const QByteArray& artist = "Artist",
                 const QByteArray& copyright = "2001 Maker")
{
    NsfFields fields;
    fields.title = title;
    fields.artist = artist;
    fields.copyright = copyright;
    return fields;
}

// What can happen to a file between being listed and being read or written again.
enum class Damage { Deleted, SignatureLost, TooShort };

// The QVERIFYs here return from this helper, not from the test that called it: a failed one is
// recorded, but the calling test function runs on.
void Spoil(const QString& path, Damage damage)
{
    switch (damage) {
    case Damage::Deleted: QVERIFY(QFile::remove(path)); break;
    case Damage::SignatureLost: {
        // Just the fourth byte of the signature changes, NESM becoming NESX. Length and text
        // fields stay as they were, so the signature alone is what the read can object to.
        QByteArray bytes = ReadFile(path);
        bytes[3] = 'X';
        QVERIFY(WriteFile(path, bytes));
        break;
    }
    // An NSF header is 128 bytes long, so the first 100 bytes keep a good signature but not a
    // whole header.
    case Damage::TooShort: QVERIFY(WriteFile(path, ReadFile(path).left(100))); break;
    }
}

// The ways a user can leave the dialog without saving; closingEnablesMainWindow() runs once for
// each.
enum class Way { CloseButton, EnterInTextBox, Escape, CloseBox };

}  // namespace

// Lets the two enums be stored in a QVariant, which addColumn() and QFETCH need for the data
// tables below. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Way)

class TestInfoDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, and after each row of a data-driven one, so a
    // deletion still pending does not reach into the next.
    void cleanup() { FlushDeletes(); }

    // The chips value is a bit mask, and the label joins the names of the set bits from the lowest
    // up with nothing between them. The value 0x05 is bits 0 and 2, which gives "Konami VRCVI"
    // directly followed by "FDS Sound".
    void showsHeader_data()
    {
        QTest::addColumn<int>("songs");
        QTest::addColumn<int>("chips");
        QTest::addColumn<QString>("songsText");
        QTest::addColumn<QString>("chipsText");

        QTest::newRow("no chip, no songs") << 0 << 0x00 << "0"
                                           << "Standard";
        QTest::newRow("VRCVI and FDS, 255 songs") << 255 << 0x05 << "255"
                                                  << "Konami VRCVIFDS Sound";
        // Bits 6 and 7 have no name. Alone, bit 6 gives an empty text and not "Standard", which is
        // kept for a value of zero; beside Sunsoft's bit 5, bit 7 adds nothing, so 0xA0 shows one
        // name.
        QTest::newRow("bit 6 alone") << 1 << 0x40 << "1"
                                     << "";
        QTest::newRow("bit 7 and Sunsoft") << 2 << 0xA0 << "2"
                                           << "Sunsoft FME-07";
        QTest::newRow("every bit")
            << 17 << 0xFF << "17"
            << "Konami VRCVIKonami VRCVIIFDS SoundMMC5 AudioNamco 106Sunsoft FME-07";
    }

    void showsHeader()
    {
        QFETCH(int, songs);
        QFETCH(int, chips);
        QFETCH(QString, songsText);
        QFETCH(QString, chipsText);

        InfoDesk desk;
        NsfFields fields = Fields("Moon Theme", "Some Body", "1987 Firm");
        fields.songs = static_cast<unsigned char>(songs);
        fields.chips = static_cast<unsigned char>(chips);
        // A first file with another title shows that the dialog reads the row it was opened for:
        // had it taken row 0, the title would be "Other".
        desk.Add(QStringLiteral("first.nsf"), Fields("Other"));
        desk.Add(QStringLiteral("moon theme (v2).nsf"), fields);

        frmInfo* dialog = desk.OpenInfo(1);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("File information"));
        QCOMPARE(LabelText(dialog, "lblFilename"), QStringLiteral("moon theme (v2).nsf"));
        QCOMPARE(Box(dialog, "txtTitle")->text(), QStringLiteral("Moon Theme"));
        QCOMPARE(Box(dialog, "txtArtist")->text(), QStringLiteral("Some Body"));
        QCOMPARE(Box(dialog, "txtCopyright")->text(), QStringLiteral("1987 Firm"));
        QCOMPARE(LabelText(dialog, "lblSongs"), songsText);
        QCOMPARE(LabelText(dialog, "lblSpecials"), chipsText);

        // Filling the boxes is no edit: Save starts disabled, and the first
        // keystroke enables it.
        QPushButton* save = Child<QPushButton>(dialog, "cmdSave");
        QVERIFY(!save->isEnabled());
        // The dialog holds the main window off by disabling it, since it is not modal itself
        // (window() checks that). The dialog must not be disabled along with it.
        QVERIFY(!desk.window.isEnabled());
        QVERIFY(dialog->isEnabled());
        QTest::keyClicks(Box(dialog, "txtCopyright"), QStringLiteral("!"));
        QVERIFY(save->isEnabled());
    }

    // Left, top, width and height in twips. The text boxes and the Close button share a right edge
    // at 4335: 1320 + 3015 for the boxes, 3240 + 1095 for the button. An empty caption means that
    // the control's text is not checked.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");

        QTest::newRow("Label1") << "Label1"
                                << "Filename:" << QRect(240, 120, 1335, 255);
        // At 615 twips this label is more than twice as tall as the other labels, which leaves
        // room for a long file name to wrap.
        QTest::newRow("lblFilename") << "lblFilename"
                                     << "" << QRect(1320, 120, 3015, 615);
        QTest::newRow("Label2") << "Label2"
                                << "Title:" << QRect(240, 1080, 1335, 255);
        QTest::newRow("txtTitle") << "txtTitle"
                                  << "" << QRect(1320, 1080, 3015, 285);
        QTest::newRow("Label5") << "Label5"
                                << "Artist:" << QRect(240, 1440, 1335, 255);
        QTest::newRow("txtArtist") << "txtArtist"
                                   << "" << QRect(1320, 1440, 3015, 285);
        QTest::newRow("Label4") << "Label4"
                                << "Copyright:" << QRect(240, 1800, 1455, 255);
        QTest::newRow("txtCopyright") << "txtCopyright"
                                      << "" << QRect(1320, 1800, 3015, 285);
        QTest::newRow("Label3") << "Label3"
                                << "Songs:" << QRect(240, 2520, 1335, 255);
        QTest::newRow("lblSongs") << "lblSongs"
                                  << "" << QRect(1320, 2520, 3015, 255);
        QTest::newRow("Label6") << "Label6"
                                << "Sound Chip:" << QRect(240, 2880, 1335, 255);
        QTest::newRow("lblSpecials") << "lblSpecials"
                                     << "" << QRect(1320, 2880, 3015, 255);
        QTest::newRow("cmdSave") << "cmdSave"
                                 << "Save" << QRect(2040, 3600, 1095, 375);
        QTest::newRow("cmdOk") << "cmdOk"
                               << "Close" << QRect(3240, 3600, 1095, 375);
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);

        // The font has to be set before the desk and its dialog are built, because the dialog's
        // places depend on the font in use.
        NARROW_FONT();
        InfoDesk desk;
        desk.Add(QStringLiteral("a.nsf"), Fields("A"));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QWidget* control = dialog->findChild<QWidget*>(name);
        QVERIFY(control);
        // Each of the four numbers is rounded by itself. The right edge is therefore the rounded
        // left plus the rounded width, not the rounded sum of the two.
        QCOMPARE(control->geometry(), QRect(desk.Px(twips.x()), desk.Px(twips.y()),
                                            desk.Px(twips.width()), desk.Px(twips.height())));
        // The rows with a caption name push buttons and labels, so whatever is not a button is
        // read as a label.
        if (!caption.isEmpty()) {
            if (auto* button = qobject_cast<QPushButton*>(control))
                QCOMPARE(button->text(), caption);
            else
                QCOMPARE(qobject_cast<QLabel*>(control)->text(), caption);
        }
    }

    void window()
    {
        NARROW_FONT();
        InfoDesk desk;
        desk.Add(QStringLiteral("a.nsf"), Fields("A"));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);

        // The size without the window's frame. It leaves 285 twips to the right of the Close
        // button, whose right edge is at 4335.
        const QSize client(desk.Px(4620), desk.Px(4110));
        QCOMPARE(dialog->size(), client);
        // Minimum and maximum both equal to the size mean that the user cannot resize the window.
        QCOMPARE(dialog->minimumSize(), client);
        QCOMPARE(dialog->maximumSize(), client);
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // The dialog does not block through modality; the main window is disabled instead, and
        // each way of closing has to enable it again.
        QVERIFY(!dialog->isModal());
        // A distance of two pixels is let through, since halving odd sizes and frame widths can
        // move the centre by a pixel each way.
        const QPoint screenCentre = dialog->screen()->availableGeometry().center();
        QVERIFY2((dialog->frameGeometry().center() - screenCentre).manhattanLength() <= 2,
                 "the dialog is centred on the screen");

        // The default button is the one Enter presses from a text box, so Enter closes the dialog
        // and does not save.
        QVERIFY(Child<QPushButton>(dialog, "cmdOk")->isDefault());
        QVERIFY(Child<QLabel>(dialog, "lblFilename")->wordWrap());
        // A text field in the header has 32 bytes, and the last one is left for the terminating
        // zero.
        for (const char* name : {"txtTitle", "txtArtist", "txtCopyright"})
            QCOMPARE(Box(dialog, name)->maxLength(), 31);
        // The pattern is anchored at both ends, so it counts just the three separators and not
        // other controls with "Line" in their names.
        QCOMPARE(dialog->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^Line[123]$")))
                     .size(),
                 3);
    }

    // Each opening builds a new dialog: the previous one is gone.
    void reopensAfresh()
    {
        // The text typed into the first dialog is not saved. Should the second opening show it,
        // the dialog or its contents would have been kept.
        InfoDesk desk;
        desk.Add(QStringLiteral("a.nsf"), Fields("A"));
        QPointer<frmInfo> first = desk.OpenInfo(0);
        QVERIFY(first);
        Box(first, "txtTitle")->setText(QStringLiteral("typed, not saved"));
        // Closing only asks for the deletion; the flush that follows carries it out, and the
        // QPointer turns null at that moment.
        first->close();
        FlushDeletes();
        QVERIFY(first.isNull());

        frmInfo* second = desk.OpenInfo(0);
        QVERIFY(second);
        QCOMPARE(Box(second, "txtTitle")->text(), QStringLiteral("A"));
        QVERIFY(!Child<QPushButton>(second, "cmdSave")->isEnabled());
    }

    // Three files and a click on the last, so a dialog opened for the first or the current row
    // would show the wrong name.
    void doubleClickOpensClickedRow()
    {
        InfoDesk desk;
        desk.Add(QStringLiteral("one.nsf"), Fields("One"));
        desk.Add(QStringLiteral("two.nsf"), Fields("Two"));
        desk.Add(QStringLiteral("three.nsf"), Fields("Three"));
        ListView* view = desk.window.listView();
        // visualRect() gives viewport coordinates, which is why the click below goes to the
        // viewport and not to the view.
        const QRect cell = view->visualRect(desk.window.fileList().index(2, 0));
        QVERIFY(cell.isValid());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());

        frmInfo* dialog = desk.ShownInfo();
        QVERIFY(dialog);
        QCOMPARE(LabelText(dialog, "lblFilename"), QStringLiteral("three.nsf"));
        QCOMPARE(Box(dialog, "txtTitle")->text(), QStringLiteral("Three"));
    }

    // A title that fills all 32 bytes shows cut to 31, and saving after an
    // edit of the artist alone writes the cut title back; no byte outside
    // the three text fields changes, whatever follows the header.
    void longTitleCutAndWrittenBack()
    {
        InfoDesk desk;
        // Twenty-six letters and six digits make 32 bytes, so the field is full and has no
        // terminating zero.
        const QByteArray title32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
        NsfFields fields = Fields(title32, "Someone", "2001 Firm");
        // Values of its own for songs, chips and size: a save that rebuilt the header from
        // defaults, or cut off what follows it, would show in the comparison of the whole file.
        fields.songs = 9;
        fields.chips = 0x12;
        fields.size = 400;
        const QString path = desk.Add(QStringLiteral("long.nsf"), fields);

        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QCOMPARE(Box(dialog, "txtTitle")->text(), QString::fromLatin1(title32.left(31)));

        Retype(Box(dialog, "txtArtist"), QStringLiteral("Another One"));
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);

        // The title box was not touched, yet its text loses the last character "5" in the file,
        // because a save writes back what the boxes show.
        NsfFields expected = fields;
        expected.title = title32.left(31);
        expected.artist = "Another One";
        QCOMPARE(ReadFile(path), MakeNsf(expected));
        QVERIFY(desk.prompter.messages.isEmpty());
        QCOMPARE(desk.ShownInfo(), dialog);
    }

    // Trailing blanks are cut first, and then a text that is empty or just "?" is stored as "<?>".
    // So "?  " becomes "?" and then "<?>", while " ?" keeps its leading blank, is not a lone
    // question mark and is stored as typed.
    void savedTextRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");

        QTest::newRow("blanks only") << "   "
                                     << "<?>";
        QTest::newRow("empty") << ""
                               << "<?>";
        QTest::newRow("question mark") << "?"
                                       << "<?>";
        QTest::newRow("question mark and blanks") << "?  "
                                                  << "<?>";
        QTest::newRow("longer text ending in ?") << "Why?"
                                                 << "Why?";
        QTest::newRow("blank before question mark") << " ?"
                                                    << " ?";
        QTest::newRow("leading and inner blanks kept") << "  Two  Words  "
                                                       << "  Two  Words";
    }

    // Each box is trimmed and marked on its own, shows the saved text, and
    // the file holds exactly that text.
    void savedTextRules()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);

        InfoDesk desk;
        NsfFields fields = Fields("Original", "Orig Artist", "Orig Holder");
        const QString path = desk.Add(QStringLiteral("rules.nsf"), fields);
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);

        const char* names[3] = {"txtTitle", "txtArtist", "txtCopyright"};
        for (const char* name : names)
            Retype(Box(dialog, name), typed);
        QPushButton* save = Child<QPushButton>(dialog, "cmdSave");
        QTest::mouseClick(save, Qt::LeftButton);

        // The boxes themselves take on the stored text, so after typing three blanks the user sees
        // "<?>".
        for (const char* name : names)
            QCOMPARE(Box(dialog, name)->text(), saved);
        NsfFields expected = fields;
        // The same text is expected in all three fields. It is plain ASCII in each row, so
        // toLatin1() loses nothing.
        expected.title = expected.artist = expected.copyright = saved.toLatin1();
        QCOMPARE(ReadFile(path), MakeNsf(expected));
        // A save that succeeds counts as the new starting point, so Save is off again until the
        // next edit.
        QVERIFY(!save->isEnabled());
        QVERIFY(desk.prompter.messages.isEmpty());
    }

    // After a save the row's preview is built from a fresh read of the file,
    // the dialog stays open and Save waits for the next edit.
    void previewFollowsSave()
    {
        InfoDesk desk;
        // Set before the files are listed, so their first previews are already built with this
        // format: %A stands for the artist and %T for the title.
        desk.window.settings().Format = QStringLiteral("%A - %T.nsf");
        desk.Add(QStringLiteral("first.nsf"), Fields("Keep", "Band"));
        desk.Add(QStringLiteral("second.nsf"), Fields("Old", "Band"));
        FileList& list = desk.window.fileList();
        QCOMPARE(list.PreviewAt(1), QStringLiteral("Band - Old.nsf"));

        frmInfo* dialog = desk.OpenInfo(1);
        QVERIFY(dialog);
        QPushButton* save = Child<QPushButton>(dialog, "cmdSave");
        Retype(Box(dialog, "txtTitle"), QStringLiteral("New Song"));
        QTest::mouseClick(save, Qt::LeftButton);

        QCOMPARE(list.PreviewAt(1), QStringLiteral("Band - New Song.nsf"));
        // Asked for through the model as well, as the view does, so the text the user sees is
        // checked beside the list's own answer.
        QCOMPARE(list.index(1, FileList::PreviewColumn).data().toString(),
                 QStringLiteral("Band - New Song.nsf"));
        // Saving changes the file's contents, not its name: the current name stays, and only the
        // preview of the edited row moves.
        QCOMPARE(list.CurrentNameAt(1), QStringLiteral("second.nsf"));
        QCOMPARE(list.PreviewAt(0), QStringLiteral("Band - Keep.nsf"));
        QVERIFY(!save->isEnabled());
        QCOMPARE(desk.ShownInfo(), dialog);
        QVERIFY(!desk.window.isEnabled());

        // A title saved as missing gives the stand-in text in the preview.
        Retype(Box(dialog, "txtTitle"), QString());
        // Clearing the box is an edit too. The save stores "<?>", which the preview treats as a
        // missing title and not as text to put into a file name.
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(list.PreviewAt(1), QStringLiteral("Band - Unknown Title.nsf"));
    }

    void closingEnablesMainWindow_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("Close button") << Way::CloseButton;
        QTest::newRow("Enter in a text box") << Way::EnterInTextBox;
        QTest::newRow("Esc") << Way::Escape;
        QTest::newRow("close box") << Way::CloseBox;
    }

    // Every way out drops the unsaved edit, enables the main window and
    // deletes the dialog.
    void closingEnablesMainWindow()
    {
        QFETCH(Way, way);

        InfoDesk desk;
        const QString path = desk.Add(QStringLiteral("tune.nsf"), Fields("Tune"));
        // Taken before the edit, so that the checks at the end can tell that neither the file nor
        // the preview picked up the unsaved title.
        const QByteArray before = ReadFile(path);
        const QString preview = desk.window.fileList().PreviewAt(0);

        QPointer<frmInfo> dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QVERIFY(!desk.window.isEnabled());
        QLineEdit* title = Box(dialog, "txtTitle");
        Retype(title, QStringLiteral("Edited"));
        // Save has to be enabled here, or the test would not show that closing drops a real
        // pending edit.
        QVERIFY(Child<QPushButton>(dialog, "cmdSave")->isEnabled());

        switch (way) {
        case Way::CloseButton:
            QTest::mouseClick(Child<QPushButton>(dialog, "cmdOk"), Qt::LeftButton);
            break;
        // Return presses the default button, Close, although Save is enabled at that moment.
        case Way::EnterInTextBox: QTest::keyClick(title, Qt::Key_Return); break;
        case Way::Escape: QTest::keyClick(title, Qt::Key_Escape); break;
        case Way::CloseBox: {
            // The window's close box reaches Qt as a close event for the QWindow, so the event is
            // sent there and not to the widget; without a window handle there would be nothing to
            // send it to.
            QVERIFY(dialog->windowHandle());
            QCloseEvent event;
            QCoreApplication::sendEvent(dialog->windowHandle(), &event);
            break;
        }
        }

        // The main window is usable and the dialog out of sight as soon as it closes; the dialog
        // object itself goes with the deferred deletion that follows.
        QVERIFY(desk.window.isEnabled());
        QVERIFY(!desk.ShownInfo());
        FlushDeletes();
        QVERIFY(dialog.isNull());
        QCOMPARE(ReadFile(path), before);
        QCOMPARE(desk.window.fileList().PreviewAt(0), preview);
        QVERIFY(desk.prompter.messages.isEmpty());
    }

    // Three ways for a listed file to become unreadable. In each the dialog does not open, one
    // message appears and the row stays; a failed save, tested further down, removes its row
    // instead.
    void failedReadKeepsRow_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::newRow("deleted since listed") << Damage::Deleted;
        QTest::newRow("signature lost") << Damage::SignatureLost;
        QTest::newRow("cut short") << Damage::TooShort;
    }

    void failedReadKeepsRow()
    {
        QFETCH(Damage, damage);

        InfoDesk desk;
        const QString first = desk.Add(QStringLiteral("first.nsf"), Fields("First"));
        const QString second = desk.Add(QStringLiteral("second.nsf"), Fields("Second"));
        // The damage comes after the listing, because the row has to exist before its file can
        // fail to open.
        Spoil(second, damage);
        // Starts as true, the wrong answer, so the check below also fails when the message never
        // comes.
        bool enabledDuringMessage = true;
        desk.prompter.onMessage = [&](const ScriptedPrompter::Message&) {
            enabledDuringMessage = desk.window.isEnabled();
        };

        // Opening gives no dialog, and the main window, disabled while the message shows, has to
        // be enabled again on this path too, or the user would be locked out.
        QVERIFY(!desk.OpenInfo(1));
        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(desk.prompter.messages[0].title, QStringLiteral("Error"));
        QCOMPARE(desk.prompter.messages[0].text, QStringLiteral("Unable to show info..."));
        QVERIFY(!enabledDuringMessage);
        QVERIFY(desk.window.isEnabled());
        // No half-built dialog may stay behind as a child of the main window.
        QVERIFY(desk.window.findChildren<frmInfo*>().isEmpty());
        QCOMPARE(desk.window.fileList().Count(), 2);
        QCOMPARE(desk.window.fileList().PathAt(0), QFile::encodeName(first));
        QCOMPARE(desk.window.fileList().PathAt(1), QFile::encodeName(second));

        FileList& list = desk.window.fileList();
        // The same failure by a direct call, without the list's double click: Open() itself tells
        // the user and returns nullptr. The message count goes from one to two because the
        // prompter keeps the earlier one.
        QCOMPARE(frmInfo::Open(&desk.window, list.PathAt(1), desk.window.settings(), desk.prompter,
                               RealFileSystem()),
                 nullptr);
        QCOMPARE(desk.prompter.messages.size(), 2);
        QVERIFY(desk.window.isEnabled());
    }

    // The details column holds the reason the message box keeps behind its details button; the
    // main text is the same for both kinds of damage.
    void failedSaveRemovesRow_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("details");  // the reason, behind the box's details button
        QTest::newRow("deleted while open") << Damage::Deleted << "no such ordinary file";
        QTest::newRow("signature lost while open") << Damage::SignatureLost << "not an NSF file";
    }

    // The file goes bad while its dialog is open. The save fails, the user is told, and then the
    // row leaves the list and the dialog closes.
    void failedSaveRemovesRow()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, details);

        InfoDesk desk;
        const QString first = desk.Add(QStringLiteral("first.nsf"), Fields("First"));
        const QString middle = desk.Add(QStringLiteral("middle.nsf"), Fields("Middle"));
        const QString last = desk.Add(QStringLiteral("last.nsf"), Fields("Last"));
        FileList& list = desk.window.fileList();

        QPointer<frmInfo> dialog = desk.OpenInfo(1);
        QVERIFY(dialog);
        Spoil(middle, damage);
        // Read after the damage: the failed save has to leave the file in that state and not write
        // the edited header over it.
        const QByteArray spoilt = ReadFile(middle);
        // The value -1 would show that no message came. The expected 3 means that the row is still
        // listed while the message is up and leaves after it, when the count drops to 2.
        int rowsDuringMessage = -1;
        desk.prompter.onMessage = [&](const ScriptedPrompter::Message&) {
            rowsDuringMessage = list.Count();
        };

        Retype(Box(dialog, "txtTitle"), QStringLiteral("Changed"));
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);

        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(desk.prompter.messages[0].title, QStringLiteral("Error"));
        QCOMPARE(desk.prompter.messages[0].text, QStringLiteral("Failed to save file..."));
        QCOMPARE(desk.prompter.messages[0].details, details);
        QCOMPARE(rowsDuringMessage, 3);
        QCOMPARE(list.Count(), 2);
        // The rows around the removed one keep their order, so "last" moves up from row 2 to row
        // 1.
        QCOMPARE(list.PathAt(0), QFile::encodeName(first));
        QCOMPARE(list.PathAt(1), QFile::encodeName(last));
        // The path has to be forgotten as well as the row, for the list refuses a file it takes to
        // be listed already.
        QVERIFY(!list.IsListed(QFile::encodeName(middle)));
        QCOMPARE(ReadFile(middle), spoilt);
        QVERIFY(desk.window.isEnabled());
        QVERIFY(!desk.ShownInfo());
        FlushDeletes();
        QVERIFY(dialog.isNull());
    }

    // With ordinary text the box takes what Windows-1252 has a byte for, which is more than
    // Latin-1: the euro sign becomes 0x80. A refused character is left out while those typed
    // before and after it stay, so an omega between A and B leaves "AB".
    void refusesCharactersWithoutByte_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("inputMethod");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("savedBytes");

        QTest::newRow("typed Greek letter between Latin ones")
            << QStringLiteral("A\u03A9B") << false << "AB" << QByteArray("AB");
        QTest::newRow("typed Windows-1252 extras")
            << QStringLiteral("\u20AC\u0178\u0161") << false << QStringLiteral("\u20AC\u0178\u0161")
            << QByteArray("\x80\x9F\x9A");
        QTest::newRow("typed Latin-1") << QStringLiteral("caf\u00E9") << false
                                       << QStringLiteral("caf\u00E9") << QByteArray("caf\xE9");
        // Nothing of this text has a byte, so the box stays empty and the save stores the mark for
        // a missing title, as savedTextRules() has it.
        QTest::newRow("input method, CJK")
            << QStringLiteral("\u6F22\u5B57") << true << "" << QByteArray("<?>");
        QTest::newRow("input method, emoji")
            << QString::fromUtf8("\xF0\x9F\x8E\xB5") << true << "" << QByteArray("<?>");
        QTest::newRow("input method, Windows-1252 text")
            << QStringLiteral("D\u00E9j\u00E0 vu") << true << QStringLiteral("D\u00E9j\u00E0 vu")
            << QByteArray("D\xE9j\xE0 vu");
    }

    // What the box shows after a save is what the file holds.
    void refusesCharactersWithoutByte()
    {
        QFETCH(QString, input);
        QFETCH(bool, inputMethod);
        QFETCH(QString, shown);
        QFETCH(QByteArray, savedBytes);

        InfoDesk desk;
        const QString path = desk.Add(QStringLiteral("chars.nsf"), Fields("Start"));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QLineEdit* title = Box(dialog, "txtTitle");
        Retype(title, QString());
        // An input method delivers its whole text in one commit and sends no key events, so the
        // box has to check it by another way in than typed keys.
        if (inputMethod) {
            QInputMethodEvent event;
            event.setCommitString(input);
            QCoreApplication::sendEvent(title, &event);
        } else {
            Type(title, input);
        }
        QCOMPARE(title->text(), shown);

        QTest::mouseClick(Child<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);
        // The whole 32-byte field is compared, so bytes of the old title "Start" left behind the
        // new text would be noticed.
        QCOMPARE(ReadFile(path).mid(NsfLayout::TitleOffset, 32), Field(savedBytes));
        // Reads the file back through the program's own header reader, which closes the circle:
        // box to bytes, and bytes to the same text.
        NsfHeader header;
        header.FilePath = QFile::encodeName(path);
        QVERIFY(ReadHeader(header));
        QCOMPARE(header.Title, title->text());
    }

    // In these rows the title is left alone and the artist retyped, which shows what a save does
    // to a text the user did not touch as well as to one he did.
    void eachEncodingSavedInItsOwn_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QByteArray>("title");   // the title field's bytes in the file
        QTest::addColumn<QByteArray>("artist");  // the artist field's bytes in the file
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("typedArtist");
        QTest::addColumn<QByteArray>("savedTitle");
        QTest::addColumn<QByteArray>("savedArtist");
        QStringEncoder sjis("Shift_JIS");
        const QString kana = QStringLiteral("カ");
        // Four kana of two bytes each, eight bytes in the file.
        const QByteArray dq = sjis(QStringLiteral("ドラゴン"));
        QTest::newRow("Shift-JIS")
            << int(HeaderEncoding::ShiftJis) << dq << QByteArray(sjis(QStringLiteral("すぎやま")))
            << QStringLiteral("ドラゴン") << QStringLiteral("こういち") << dq
            << QByteArray(sjis(QStringLiteral("こういち")));
        // The title's é is already stored as the two bytes C3 A9. The typed artist mixes
        // three-byte kanji with a two-byte é.
        QTest::newRow("UTF-8") << int(HeaderEncoding::Utf8) << QByteArray("Pok\xC3\xA9mon")
                               << QByteArray("A") << QStringLiteral("Pokémon")
                               << QStringLiteral("東京 é") << QByteArray("Pok\xC3\xA9mon")
                               << QByteArray("\xE6\x9D\xB1\xE4\xBA\xAC \xC3\xA9");
        // A title whose bytes the chosen reading cannot show keeps its bytes
        // when only the artist is edited: the save never writes the
        // replacement character's stand-in over them.
        QTest::newRow("UTF-8, a Latin-1 title left as it was")
            << int(HeaderEncoding::Utf8) << QByteArray("Caf\xE9 Theme") << QByteArray("A")
            << QStringLiteral("Caf\uFFFD Theme") << QStringLiteral("B")
            << QByteArray("Caf\xE9 Theme") << QByteArray("B");
        // The byte 0x80 has no character in Shift-JIS and shows as U+FFFD. Writing the box's text
        // back would lose the byte, so an unedited field like this one keeps what it had.
        QTest::newRow("Shift-JIS, a byte that reads as nothing left as it was")
            << int(HeaderEncoding::ShiftJis) << QByteArray("X\x80Y") << QByteArray("A")
            << QStringLiteral("X\uFFFDY") << QStringLiteral("B") << QByteArray("X\x80Y")
            << QByteArray("B");
        // An ASCII artist is written like the header's Shift-JIS title.
        QTest::newRow("Automatic, ASCII field beside Shift-JIS")
            << int(HeaderEncoding::Auto) << dq << QByteArray("Someone")
            << QStringLiteral("ドラゴン") << QStringLiteral("すぎやま") << dq
            << QByteArray(sjis(QStringLiteral("すぎやま")));
        // A 32-byte title whose last character the field's end cut off
        // shows without it, and the save writes the 31 bytes before it.
        const QByteArray kana16 = sjis(QString(16, kana[0]));
        // In numbers: "A" and 31 bytes of kana fill the 32-byte field with one single byte,
        // fifteen whole kana and half of a sixteenth. The box shows "A" and fifteen kana, and 1 +
        // 30 = 31 bytes are written.
        QTest::newRow("Shift-JIS cut inside a character")
            << int(HeaderEncoding::ShiftJis) << QByteArray("A" + kana16.left(31)) << QByteArray("B")
            << QString(QLatin1Char('A') + QString(15, kana[0])) << QStringLiteral("C")
            << QByteArray("A" + kana16.left(30)) << QByteArray("C");
        // Sixteen whole kana fill the field: the box takes fifteen, never
        // half of the sixteenth.
        QTest::newRow("Shift-JIS 32 bytes")
            << int(HeaderEncoding::ShiftJis) << kana16 << QByteArray("B") << QString(15, kana[0])
            << QStringLiteral("C") << kana16.left(30) << QByteArray("C");
    }

    // Each text goes back in the encoding it was read with; the 96 bytes
    // of the three fields are all that change.
    void eachEncodingSavedInItsOwn()
    {
        QFETCH(int, reading);
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, artist);
        QFETCH(QString, shownTitle);
        QFETCH(QString, typedArtist);
        QFETCH(QByteArray, savedTitle);
        QFETCH(QByteArray, savedArtist);
        InfoDesk desk;
        // The reading is chosen before the file is listed and the dialog opened, since both follow
        // this setting.
        desk.window.settings().TextEncoding = HeaderEncoding(reading);
        NsfFields fields = Fields(title, artist, "1988");
        // Makes the file longer than its header, so the comparison of the whole file also covers
        // bytes behind the text fields.
        fields.size = 300;
        const QString path = desk.Add(QStringLiteral("enc.nsf"), fields);
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QCOMPARE(Box(dialog, "txtTitle")->text(), shownTitle);
        Retype(Box(dialog, "txtArtist"), typedArtist);
        // Checks that the box took each typed character. A refusal here would otherwise look like
        // a fault of the save.
        QCOMPARE(Box(dialog, "txtArtist")->text(), typedArtist);
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);
        QVERIFY(desk.prompter.messages.isEmpty());
        NsfFields expected = fields;
        expected.title = savedTitle;
        expected.artist = savedArtist;
        QCOMPARE(ReadFile(path), MakeNsf(expected));
        // The save leaves the shown title as it was, including the U+FFFD of a byte that cannot be
        // shown.
        QCOMPARE(Box(dialog, "txtTitle")->text(), shownTitle);
    }

    // A Shift-JIS box counts bytes: a character that would take the text
    // past 31 bytes is refused, as is one Shift-JIS has no bytes for.
    void boxCountsBytes()
    {
        InfoDesk desk;
        desk.window.settings().TextEncoding = HeaderEncoding::ShiftJis;
        desk.Add(QStringLiteral("count.nsf"), Fields("A"));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QLineEdit* title = Box(dialog, "txtTitle");
        // One byte for "A" and two for each of the fourteen kana: 1 + 28 = 29. One more kana
        // brings the text to 31, which is exactly full; the next would need 33.
        const QString fourteen = QLatin1Char('A') + QString(14, QChar(0x30AB));  // 29 bytes
        Retype(title, fourteen);
        QCOMPARE(title->text(), fourteen);
        Type(title, QStringLiteral("カ"));  // 31 bytes
        QCOMPARE(title->text(), fourteen + QStringLiteral("カ"));
        Type(title, QStringLiteral("カ"));  // 33: refused
        Type(title, QStringLiteral("€"));   // no bytes: refused
        QCOMPARE(title->text(), fourteen + QStringLiteral("カ"));
        // The tool tip tells the user both the encoding and the limit, the two reasons for which a
        // key can be refused here.
        QCOMPARE(title->toolTip(),
                 QStringLiteral("Written as Japanese (Shift-JIS), at most 31 bytes"));
    }

    // An NSFe file keeps its texts and tracks in chunks. A save has to rewrite the chunks that
    // were edited, add one that is newly needed and carry the others over byte for byte.
    void nsfeTracksShownAndSaved()
    {
        InfoDesk desk;
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        const QByteArray bank = ChunkBytes("BANK", QByteArray("\0\1\2\3\4\5\6\7", 8));
        // An unknown chunk whose id starts with a small letter is optional in NSFe, so the file
        // stays writable and the chunk must survive the save.
        const QByteArray other = ChunkBytes("zzzz", "kept as it is");
        const QString path = desk.AddBytes(
            QStringLiteral("tune.nsfe"),
            MakeNsfeWith(2, {bank, ChunkBytes("auth", NulTexts({"Game", "Artist", "", "Rip"})),
                             other, ChunkBytes("tlbl", NulTexts({"One", "Two"})),
                             ChunkBytes("time", Int32s({90000, -1}))}));
        QCOMPARE(desk.window.fileList().Count(), 1);
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QCOMPARE(Box(dialog, "txtRipper")->text(), QStringLiteral("Rip"));
        auto* table = Child<QTableWidget>(dialog, "tblTracks");
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        // Column 0 is the track's number, 1 its title, 2 its author, 3 its time and 4 its fade.
        // Times are stored in milliseconds, so 90000 shows as 1:30, and -1 means none and shows as
        // an empty cell.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("One"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("1:30"));
        QCOMPARE(table->item(1, 3)->text(), QString());
        QPushButton* save = Child<QPushButton>(dialog, "cmdSave");
        QVERIFY(!save->isEnabled());

        // Chunk texts are UTF-8 of any length: no header rules.
        Retype(Box(dialog, "txtTitle"),
               QStringLiteral("\u30B2\u30FC\u30E0 with a title longer than 31"));
        table->item(1, 1)->setText(QStringLiteral("Zwei"));
        // The file had no fade chunk, so this cell makes the save create one. The text 0:04.5 is
        // 4500 milliseconds, and track 1, which has no fade, is filled in with -1.
        table->item(1, 4)->setText(QStringLiteral("0:04.5"));
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY2(desk.prompter.messages.isEmpty(),
                 qPrintable(desk.prompter.messages.value(0).text));
        QVERIFY(!save->isEnabled());

        const QByteArray after = ReadFile(path);
        // ChunkOf() returns the head too, so these comparisons cover each chunk's length and id
        // besides its data.
        QCOMPARE(ChunkOf(after, "BANK"), bank);
        QCOMPARE(ChunkOf(after, "zzzz"), other);
        QCOMPARE(ChunkOf(after, "time"), ChunkBytes("time", Int32s({90000, -1})));
        QCOMPARE(ChunkOf(after, "tlbl"), ChunkBytes("tlbl", NulTexts({"One", "Zwei"})));
        QCOMPARE(ChunkOf(after, "fade"), ChunkBytes("fade", Int32s({-1, 4500})));
        // The three bytes are the UTF-8 form of the title's first character.
        QVERIFY(ChunkOf(after, "auth").contains("\xE3\x82\xB2"));
        // The preview keeps the file's own .nsfe ending and already shows the new title, so the
        // row was refreshed by the save.
        QVERIFY(desk.window.fileList().PreviewAt(0).endsWith(QLatin1String(".nsfe")));
        QVERIFY(desk.window.fileList().PreviewAt(0).contains(QStringLiteral("\u30B2")));
    }

    // Neither line of the list reads in full: "one" is no track number and "soon" is no time. The
    // label spells out the first problem and counts the rest.
    void m3uLineThatDoesNotReadIsTold()
    {
        InfoDesk desk;
        NsfFields fields = Fields("Game");
        fields.songs = 2;
        desk.Add(QStringLiteral("game.nsf"), fields);
        // The list belongs to the NSF file by sharing its folder and base name. It has to be there
        // before the dialog opens, since that is when it is read.
        QVERIFY(WriteFile(desk.dir.path() + QStringLiteral("/game.m3u"),
                          "game.nsf::NSF,one,First\ngame.nsf::NSF,2,Second,soon,,\n"));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QCOMPARE(LabelText(dialog, "lblNotWritable"),
                 QStringLiteral("game.m3u, line 1: the track number does not read (and 1 more)"));
        // A time that does not read costs the line its time and not its title, so the second line
        // still names its track, in the table's first row.
        QCOMPARE(Child<QTableWidget>(dialog, "tblTracks")->item(0, 1)->text(),
                 QStringLiteral("Second"));
    }

    // The plst chunk counts tracks from zero, so its byte 5 means track 6, past the end of a file
    // with two tracks. The good file comes first, to show that the tool tip is empty when nothing
    // is broken.
    void problemLinesNameTheRulesBroken()
    {
        InfoDesk desk;
        desk.AddBytes(QStringLiteral("good.nsfe"),
                      MakeNsfeWith(2, {ChunkBytes("tlbl", NulTexts({"One", "Two"}))}));
        desk.AddBytes(QStringLiteral("bad.nsfe"),
                      MakeNsfeWith(2, {ChunkBytes("plst", QByteArray("\x00\x05", 2))}));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        auto* note = Child<QLabel>(dialog, "lblNotWritable");
        QCOMPARE(note->toolTip(), QString());
        dialog->close();
        // The first dialog is deleted before the second opens, and the note has to be looked up
        // again because the old label went with it.
        FlushDeletes();
        dialog = desk.OpenInfo(1);
        QVERIFY(dialog);
        note = Child<QLabel>(dialog, "lblNotWritable");
        QCOMPARE(note->toolTip(),
                 QStringLiteral("Problem: its plst part names track 6; it has 2 (plst-past-end)"));
    }

    // An id that starts with a capital letter marks an NSFe chunk a program must understand. Since
    // this one is unknown, the texts are shown but nothing can be edited, neither in the boxes nor
    // in the table.
    void unknownMandatoryChunkIsShownNotWritten()
    {
        InfoDesk desk;
        const QByteArray file =
            MakeNsfeWith(1, {ChunkBytes("auth", NulTexts({"Shown"})), ChunkBytes("QQQQ", "?")});
        const QString path = desk.AddBytes(QStringLiteral("odd.nsfe"), file);
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QCOMPARE(Box(dialog, "txtTitle")->text(), QStringLiteral("Shown"));
        QVERIFY(Box(dialog, "txtTitle")->isReadOnly());
        QCOMPARE(LabelText(dialog, "lblNotWritable"),
                 QStringLiteral("odd.nsfe has a part this program does not know: not changed"));
        auto* table = Child<QTableWidget>(dialog, "tblTracks");
        QVERIFY(!(table->item(0, 1)->flags() & Qt::ItemIsEditable));
        QVERIFY(!Child<QPushButton>(dialog, "cmdSave")->isEnabled());
        // Opening and showing the file has not changed a byte of it.
        QCOMPARE(ReadFile(path), file);
    }

    // An NSF header has no room for track titles and times, so these go into the M3U file beside
    // it. The comment line and the order of the lines in that file have to survive the save.
    void nsfTracksGoIntoItsM3u()
    {
        InfoDesk desk;
        NsfFields fields = Fields("Game");
        fields.songs = 2;
        const QString path = desk.Add(QStringLiteral("game.nsf"), fields);
        // Kept for the last check: track edits alone leave the NSF file as it was.
        const QByteArray nsf = ReadFile(path);
        const QString list = desk.dir.path() + QStringLiteral("/game.m3u");
        QVERIFY(WriteFile(list, "#keep\ngame.nsf::NSF,2,Second,1:00,,\n"));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QCOMPARE(LabelText(dialog, "lblNotWritable"), QString());
        auto* table = Child<QTableWidget>(dialog, "tblTracks");
        QVERIFY(table);
        // The list names track 2 only, so that comes first in the table; track 1, which has no
        // line, follows in row 1.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("2"));  // the list's order
        QVERIFY(!Box(dialog, "txtRipper")->isEnabled());
        QVERIFY(!(table->item(0, 2)->flags() & Qt::ItemIsEditable));  // no author in an M3U

        // A time that does not read is refused before anything is written.
        table->item(0, 3)->setText(QStringLiteral("soon"));
        // The refusal has to come before the first write. A list half changed because of one bad
        // time could not be put right by correcting the cell.
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);
        QCOMPARE(desk.prompter.messages.size(), 1);
        QVERIFY(desk.prompter.messages[0].text.contains(QLatin1String("\"soon\"")));
        QCOMPARE(ReadFile(list), QByteArray("#keep\ngame.nsf::NSF,2,Second,1:00,,\n"));

        // Replaces the refused time in the same cell. Track 2 keeps its line with the new time in
        // place, while track 1 gets a new line at the end.
        table->item(0, 3)->setText(QStringLiteral("2:00"));
        table->item(1, 1)->setText(QStringLiteral("First"));
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);
        // The count still stands at the one message of the refused save, so the second save went
        // through without a word.
        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(ReadFile(list), QByteArray("#keep\ngame.nsf::NSF,2,Second,2:00,,\n"
                                            "game.nsf::NSF,1,First,,,\n"));
        QCOMPARE(ReadFile(path), nsf);
    }

    // The header and the M3U list are saved together: a list that cannot
    // be written keeps the header as it was, and the dialog stays open.
    void m3uThatCannotBeWrittenKeepsTheHeader()
    {
        // Both files get an edit, the title for the header and a track name for the list, so a
        // save that wrote the header first and then failed on the list would be noticed.
        InfoDesk desk;
        const QString path = desk.Add(QStringLiteral("game.nsf"), Fields("Game"));
        const QByteArray nsf = ReadFile(path);
        const QString list = desk.dir.path() + QStringLiteral("/game.m3u");
        QVERIFY(WriteFile(list, "game.nsf::NSF,1,One,,,\n"));
        // Readable, so the dialog can show its tracks, but not writable, so the save fails on the
        // list.
        QVERIFY(QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QPointer<frmInfo> dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        Retype(Box(dialog, "txtTitle"), QStringLiteral("Changed"));
        Child<QTableWidget>(dialog, "tblTracks")->item(0, 1)->setText(QStringLiteral("Uno"));
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);
        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(desk.prompter.messages[0].text, QStringLiteral("Failed to save file..."));
        QCOMPARE(desk.prompter.messages[0].details,
                 QStringLiteral("its M3U list (game.m3u): permission denied"));
        QCOMPARE(ReadFile(path), nsf);
        QCOMPARE(ReadFile(list), QByteArray("game.nsf::NSF,1,One,,,\n"));
        // Unlike a save that fails on a damaged NSF file, this one keeps the row and the dialog,
        // so the edits are not lost.
        QCOMPARE(desk.window.fileList().Count(), 1);
        QVERIFY(desk.ShownInfo());
    }

    // The list is one byte over 4 MiB, the smallest size that is refused. The dialog still opens
    // and tells why there are no names from the list.
    void m3uTooLargeIsTold()
    {
        InfoDesk desk;
        desk.Add(QStringLiteral("game.nsf"), Fields("Game"));
        QVERIFY(WriteFile(desk.dir.path() + QStringLiteral("/game.m3u"),
                          QByteArray(4 * 1024 * 1024 + 1, '#')));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QCOMPARE(LabelText(dialog, "lblNotWritable"),
                 QStringLiteral("game.m3u is larger than 4 MiB: not read"));
    }

    // A refused keystroke is no edit.
    void refusedKeyLeavesSaveDisabled()
    {
        // The artist box holds the default "Artist" from Fields(), and the typed Cyrillic letter
        // has no byte in the header's encoding. Save must follow changes of the text, not key
        // presses.
        InfoDesk desk;
        desk.Add(QStringLiteral("a.nsf"), Fields("Alpha"));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QLineEdit* artist = Box(dialog, "txtArtist");
        Type(artist, QStringLiteral("\u0416"));
        QCOMPARE(artist->text(), QStringLiteral("Artist"));
        QVERIFY(!Child<QPushButton>(dialog, "cmdSave")->isEnabled());
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots as tests.
// The moc output is included after it because the Q_OBJECT class stands in a source file and not
// in a header.
QTEST_MAIN(TestInfoDialog)
#include "tst_ui_info.moc"
