// The three dialogs laid out with real fonts: no two visible labels, boxes
// or buttons overlap, a control lying on a frame lies inside its border and
// below its title, and no caption is cut off (its text, measured by the
// font, fits its widget). Each dialog is rendered offscreen at several
// fonts, the platform's default among them.

#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "dialogs/frmabout.h"
#include "dialogs/frminfo.h"
#include "dialogs/frmsettings.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QtTest>

#include <memory>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// The class and object name go into one arg() call, which fills both places in a single pass, so a
// percent sign in a name isn't taken for a later place. The position is relative to the widget's
// parent, so a control on a frame doesn't show dialog coordinates here.
QString Describe(const QWidget* widget)
{
    return QStringLiteral("%1 %2 (%3,%4 %5x%6)")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(widget->x())
        .arg(widget->y())
        .arg(widget->width())
        .arg(widget->height());
}

// Group boxes count as controls, so frames take part in the overlap check. Plain container widgets
// don't, or whatever lies on them would be reported as overlapping.
bool IsControl(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QLineEdit*>(widget)
           || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractButton*>(widget)
           || qobject_cast<const QGroupBox*>(widget);
}

// Measuring has to wrap as the label does: without the wrap flags a long wrapped text would be
// measured as one wide line and reported as cut off.
int TextFlags(const QLabel* label)
{
    int flags = int(label->alignment());
    if (label->wordWrap())
        flags |= Qt::TextWordWrap | Qt::TextWrapAnywhere;
    return flags;
}

// Where a label's text is drawn, by its font and alignment, in its own
// coordinates.
QRect TextRect(const QLabel* label)
{
    return label->fontMetrics().boundingRect(label->contentsRect(), TextFlags(label),
                                             label->text());
}

// The controls of a dialog that show, each with its place in the dialog.
QList<QPair<QWidget*, QRect>> Controls(QDialog* dialog)
{
    QList<QPair<QWidget*, QRect>> controls;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // findChildren() goes down through nested widgets, including those that live in a window
        // of their own, such as an open popup. Their place says nothing about this dialog's
        // layout, so they are left out. isVisibleTo() drops controls that were hidden explicitly.
        if (!IsControl(widget) || !widget->isVisibleTo(dialog) || widget->window() != dialog)
            continue;
        // A label shows where its text is; every other control shows whole.
        const auto* label = qobject_cast<const QLabel*>(widget);
        if (label && label->text().isEmpty())
            continue;
        const QRect local = label ? TextRect(label) : widget->rect();
        // The local rectangle is moved into dialog coordinates, since controls with different
        // parents can only be compared in a common system. A label's rectangle may be smaller than
        // its widget, so two labels whose blank parts overlap are no fault.
        controls.append({widget, QRect(widget->mapTo(dialog, local.topLeft()), local.size())});
    }
    return controls;
}

// The part of a frame a control may lie on: inside its border, below its
// title.
QRect FrameInside(QGroupBox* frame, QDialog* dialog)
{
    // The option is filled by hand with what the style needs to place the contents. The title and
    // the font metrics from initFrom() decide how much room is kept at the top, so the result
    // follows the font under test.
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    option.features = frame->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    const QRect contents = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                          QStyle::SC_GroupBoxContents, frame);
    return QRect(frame->mapTo(dialog, contents.topLeft()), contents.size());
}

// Why a control's caption does not fit it, or nothing.
QString CutOff(QWidget* widget)
{
    const QFontMetrics metrics = widget->fontMetrics();
    QStyle* style = widget->style();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty())
            return {};
        // A wrapped text that lacks room grows downwards rather than sideways, so height has to be
        // compared as well as width.
        const QRect room = label->contentsRect();
        const QRect needed = TextRect(label);
        if (needed.width() > room.width() || needed.height() > room.height())
            return QStringLiteral("text needs %1x%2").arg(needed.width()).arg(needed.height());
        return {};
    }
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        // The indicator and the gap after it take width from the caption: with an indicator of 13,
        // a gap of 6 and a text of 80, the box must be at least 99 wide.
        const int needed = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check)
                           + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check)
                           + metrics.horizontalAdvance(check->text());
        if (needed > check->width() || metrics.height() > check->height())
            return QStringLiteral("text needs %1 wide").arg(needed);
        return {};
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // The style's margin is counted on both sides of the text, so a text of 60 with a margin
        // of 4 needs a button 68 wide.
        const int needed = metrics.horizontalAdvance(button->text())
                           + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        if (needed > button->width() || metrics.height() > button->height())
            return QStringLiteral("text needs %1 wide").arg(needed);
        return {};
    }
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        if (frame->title().isEmpty())
            return {};
        // Two average characters are kept free beside the title, for the frame's corners: a title
        // of 70 with an average of 7 needs a frame 84 wide.
        if (metrics.horizontalAdvance(frame->title()) + 2 * metrics.averageCharWidth()
            > frame->width())
            return QStringLiteral("title does not fit");
        return {};
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        // The edit field is what remains of the box after its border and arrow, so item texts are
        // compared with that and not with the widget's width.
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, combo);
        // The whole list is checked, not just the current item, because the user may choose
        // another one. The first item that is too wide ends the search.
        for (int i = 0; i < combo->count(); ++i) {
            if (metrics.horizontalAdvance(combo->itemText(i)) > field.width())
                return QStringLiteral("item \"%1\" is wider than %2")
                    .arg(combo->itemText(i))
                    .arg(field.width());
        }
        // Two pixels of tolerance: a font 17 high passes in a field 15 high and fails in one of
        // 14.
        if (metrics.height() > field.height() + 2)
            return QStringLiteral("text higher than the box");
        return {};
    }
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        // Only height counts, since a line edit scrolls text that is too long. Two pixels are set
        // aside for the border, so a font 17 high needs a box of at least 19.
        if (metrics.height() > box->height() - 2)
            return QStringLiteral("text higher than the box");
    }
    return {};
}

// Compares the controls pairwise and returns one line per fault, so a failing run lists them
// together instead of stopping at the first. An empty list means the layout passed.
QStringList LayoutFaults(QDialog* dialog)
{
    QStringList faults;
    const QList<QPair<QWidget*, QRect>> controls = Controls(dialog);
    const QRect inside = dialog->rect();
    for (int i = 0; i < controls.size(); ++i) {
        const auto& [widget, place] = controls[i];
        if (!inside.contains(place))
            faults << Describe(widget) + QStringLiteral(" reaches out of the dialog");
        const QString cut = CutOff(widget);
        if (!cut.isEmpty())
            faults << Describe(widget) + QStringLiteral(": caption cut off, ") + cut;
        // Starting at i + 1 takes a pair once and never compares a control with itself.
        for (int j = i + 1; j < controls.size(); ++j) {
            const auto& [other, otherPlace] = controls[j];
            // Controls that merely touch don't intersect: one at x 0 with width 10 covers 0 to 9,
            // and its neighbour may start at 10.
            if (!place.intersects(otherPlace))
                continue;
            auto* frame = qobject_cast<QGroupBox*>(widget);
            QWidget* onIt = other;
            QRect onItPlace = otherPlace;
            // The frame can be either one of the pair. If both are group boxes, the earlier one is
            // taken as the frame and the later one as lying on it.
            if (!frame) {
                frame = qobject_cast<QGroupBox*>(other);
                onIt = widget;
                onItPlace = place;
            }
            // A control may lie on a frame, inside its border and below its title.
            if (frame && FrameInside(frame, dialog).contains(onItPlace))
                continue;
            // A child of the frame that isn't wholly inside has run into the border or title,
            // which gets its own message. A control that isn't the frame's child falls through to
            // the plain overlap below.
            if (frame && frame->isAncestorOf(onIt)) {
                faults << Describe(onIt) + QStringLiteral(" crosses the border or title of ")
                              + Describe(frame);
                continue;
            }
            faults << Describe(widget) + QStringLiteral(" overlaps ") + Describe(other);
        }
    }
    return faults;
}

}  // namespace

// Qt Test runs init() and cleanup() around each data row, so a row gets its own settings, files
// and main window, and nothing carries over from the dialog before.
class TestLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<ConfigSandbox> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettingsStore> m_store;
    ScriptedPrompter m_prompter;
    std::unique_ptr<frmMain> m_window;
    // QApplication::setFont() acts on the whole program, so the font found at the start is kept
    // for cleanup() to put back. Otherwise a "default font" row would run with the font of the row
    // before it.
    QFont m_defaultFont;

private slots:
    void initTestCase() { m_defaultFont = QApplication::font(); }

    void init()
    {
        // The sandbox comes first, so that it is in place before the settings store and the window
        // are created.
        m_config = std::make_unique<ConfigSandbox>();
        m_dir = std::make_unique<QTemporaryDir>();
        const QString path = MakeNsfFile(m_dir->path(), QStringLiteral("lost_disk_side_b.nsf"),
                                         {"Moth Garden", "<?>", "1987 Quillon", 21, 0x04});
        m_store = std::make_unique<QSettingsStore>();
        m_window = std::make_unique<frmMain>(m_prompter, *m_store, RealFileSystem());
        m_window->show();
        // An NSFe file, whose information has the ripper and track panel too.
        const QString nsfe = m_dir->path() + QStringLiteral("/moth_garden.nsfe");
        QVERIFY(WriteFile(
            nsfe, MakeNsfeWith(3, {ChunkBytes("auth", NulTexts({"Moth Garden", "", "", "Quill"})),
                                   ChunkBytes("tlbl", NulTexts({"A", "B", "C"}))})));
        m_window->AddPaths({QFile::encodeName(path), QFile::encodeName(nsfe)});
        // The test picks its files by position, 0 for the first and 1 for the NSFe file, so both
        // must have been accepted. If this fails, Qt Test doesn't run the test function for that
        // row.
        QCOMPARE(m_window->fileList().Count(), 2);
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(): the window goes before the store it was given
        // and the folder holding its files, and the sandbox goes last.
        m_window.reset();
        m_store.reset();
        m_dir.reset();
        m_config.reset();
        QApplication::setFont(m_defaultFont);
    }

    void dialogsReadAtEveryFont_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        // Four dialogs at four fonts make 16 rows. An empty family with 0 points stands for
        // leaving the application font alone.
        for (const char* dialog : {"about", "settings", "info", "info with tracks"}) {
            QTest::addRow("%s, default font", dialog) << dialog << QString() << 0;
            for (int points : {9, 10, 11})
                QTest::addRow("%s, DejaVu Sans %d", dialog, points)
                    << dialog << "DejaVu Sans" << points;
        }
    }
    void dialogsReadAtEveryFont()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, family);
        QFETCH(int, points);
        if (!family.isEmpty()) {
            // Qt would quietly substitute another font for a missing family, and the row would
            // then measure something other than its name says.
            if (!QFontDatabase::families().contains(family))
                QSKIP(qPrintable(
                    family + QStringLiteral(" is not installed (package fonts-dejavu-core)")));
            // Set before the dialog is opened, so that it is built and laid out with this font
            // from the start.
            QApplication::setFont(QFont(family, points));
        }
        QDialog* shown = nullptr;
        if (dialog == QLatin1String("about"))
            shown = frmAbout::Open(m_window.get(), nullptr);
        else if (dialog == QLatin1String("settings"))
            shown = frmSettings::Open(
                m_window.get(), m_window->settings(), m_prompter,
                m_window->fileList().Count() > 0 ? m_window->fileList().PathAt(0) : QByteArray());
        else
            shown =
                frmInfo::Open(m_window.get(),
                              m_window->fileList().PathAt(dialog == QLatin1String("info") ? 0 : 1),
                              m_window->settings(), m_prompter, RealFileSystem());
        QVERIFY(shown);
        // Sizes and positions are read only once the window is on screen, when its layout has been
        // applied.
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // What the user sees is what the widgets draw.
        QVERIFY(!shown->grab().isNull());
        const QStringList faults = LayoutFaults(shown);
        // Closed before the verdict, because QVERIFY2 leaves the function on failure and the
        // dialog would stay open into cleanup(). The faults are plain strings by now and don't
        // need the widgets.
        shown->close();
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("font ") + QApplication::font().toString()
                            + QStringLiteral(":\n  ") + faults.join(QStringLiteral("\n  "))));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_ui_layout.moc"
