#include "dialogs/frminfo.h"

#include <QAction>

#include "rename/changeset.h"

#include "ui/twips.h"

#include "common/filesystem.h"
#include "common/headercodec.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "nsf/filecheck.h"
#include "nsf/headertext.h"
#include "nsf/m3u.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextOption>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace chiplore {

namespace {

// Refuses every character that has no bytes in the encoding the field is
// written in, and a text of more bytes than the field holds before its
// final zero byte, so the boxes never show a text the file could not hold.
// A zero character is refused too: the reader would give it back as a
// blank.
// Under Automatic, a text whose bytes would read back as another text is
// refused as well.
class HeaderTextValidator final : public QValidator {
public:
    using QValidator::QValidator;
    void SetEncoding(FieldEncoding encoding, HeaderEncoding reading)
    {
        m_encoding = encoding;
        m_reading = reading;
    }

    State validate(QString& input, int&) const override
    {
        QByteArray bytes;
        if (HeaderCodec::Encode(input, m_encoding, MaxHeaderTextLength, bytes)
            != HeaderTextError::None)
            return Invalid;
        if (m_reading == HeaderEncoding::Auto
            && !HeaderCodec::ReadsBack(input, m_encoding, m_reading))
            return Invalid;
        return Acceptable;
    }

private:
    FieldEncoding m_encoding = FieldEncoding::Windows1252;
    HeaderEncoding m_reading = HeaderEncoding::Windows1252;
};

// Sets each box's validator to the encoding its field is written in.
void SetBoxEncodings(QLineEdit* const boxes[3], const NsfHeader& header)
{
    for (int i = 0; i < 3; ++i) {
        auto* validator = static_cast<const HeaderTextValidator*>(boxes[i]->validator());
        if (validator)
            const_cast<HeaderTextValidator*>(validator)->SetEncoding(WriteEncoding(header, i),
                                                                     header.Reading);
    }
}

// The track table's columns.
enum TrackColumn { NumberColumn, TitleColumn, AuthorColumn, LengthColumn, FadeColumn, FoundColumn };

// The places of the track panel, in twips from its left edge (the
// dialog's old right edge) and from the top.
constexpr int PanelWidth = 5400;
constexpr int PanelInner = 5160;

QString TimeCell(const MetaTime& time)
{
    return time.ms < 0 ? QString() : QString::fromLatin1(FormatM3uTime(time.ms));
}

// A text as a chunk keeps it: without trailing blanks.
QString ChunkText(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// A label that wraps a long file name anywhere when it has no blank to
// break at, so the end of the name stays readable.
class FilenameLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.drawText(QRectF(contentsRect()), text(), option);
    }
};

// An etched horizontal line: a 2-pixel line in the grey-text colour with a
// 1-pixel line in the highlight-text colour over its lower half.
class EtchedLine final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, width(), 2, palette().color(QPalette::Disabled, QPalette::Text));
        painter.fillRect(0, 1, width(), 1,
                         palette().color(QPalette::Active, QPalette::HighlightedText));
    }
};

}  // namespace

frmInfo::frmInfo(QWidget* mainWindow, const QByteArray& path, const AppSettings& settings,
                 Prompter& prompter, FileSystem& fs)
    : OwnerDialog(mainWindow, Sizing::Resizable), m_path(path), m_settings(settings),
      m_prompter(prompter), m_fs(fs)
{
    setObjectName(QStringLiteral("frmInfo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("File information"));
    askUnsaved = [this](const QString& fileName) {
        QMessageBox box(QMessageBox::Question, tr("File information"),
                        tr("Save the changes to %1?").arg(fileName), QMessageBox::NoButton, this);
        QPushButton* save = box.addButton(tr("Save"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == save)
            return Unsaved::Save;
        return box.clickedButton() == discard ? Unsaved::Discard : Unsaved::Cancel;
    };
    BuildLayout();
}

void frmInfo::BuildLayout()
{
    const Twips twips(m_mainWindow);
    auto px = [&twips](int length) { return twips.px(length); };
    auto place = [&twips](QWidget* widget, int left, int top, int width, int height) {
        twips.place(widget, left, top, width, height);
    };

    setFixedSize(px(4620), px(4110));

    auto caption = [this, &place](const char* name, const char* text, int top, int width) {
        auto* label = new QLabel(tr(text), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        place(label, 240, top, width, 255);
    };
    auto valueLabel = [&place](QLabel* label, const char* name, int top, int height) {
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(label, 1320, top, 3015, height);
    };
    auto textBox = [this, &place](const char* name, int top) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(MaxHeaderTextLength);
        box->setValidator(new HeaderTextValidator(box));
        place(box, 1320, top, 3015, 285);
        connect(box, &QLineEdit::textChanged, this, &frmInfo::TextBox_Change);
        return box;
    };

    caption("Label1", QT_TR_NOOP("Filename:"), 120, 1335);
    lblFilename = new FilenameLabel(this);
    lblFilename->setWordWrap(true);
    valueLabel(lblFilename, "lblFilename", 120, 615);

    caption("Label2", QT_TR_NOOP("Title:"), 1080, 1335);
    txtTitle = textBox("txtTitle", 1080);
    caption("Label5", QT_TR_NOOP("Artist:"), 1440, 1335);
    txtArtist = textBox("txtArtist", 1440);
    caption("Label4", QT_TR_NOOP("Copyright:"), 1800, 1455);
    txtCopyright = textBox("txtCopyright", 1800);

    caption("Label3", QT_TR_NOOP("Songs:"), 2520, 1335);
    lblSongs = new QLabel(this);
    valueLabel(lblSongs, "lblSongs", 2520, 255);
    caption("Label6", QT_TR_NOOP("Sound Chip:"), 2880, 1335);
    lblSpecials = new QLabel(this);
    valueLabel(lblSpecials, "lblSpecials", 2880, 255);

    int lineNumber = 0;
    for (int top : {840, 2280, 3360}) {
        auto* line = new EtchedLine(this);
        line->setObjectName(QStringLiteral("Line%1").arg(++lineNumber));
        line->setGeometry(px(120), px(top), px(4440) - px(120), 2);
    }

    cmdSave = new QPushButton(tr("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    place(cmdSave, 2040, 3600, 1095, 375);
    cmdSave->setEnabled(false);
    connect(cmdSave, &QPushButton::clicked, this, &frmInfo::cmdSave_Click);

    // Close is both the default button (Enter) and the cancel button: Esc
    // rejects the dialog, which closes it the same way.
    cmdOk = new QPushButton(tr("Close"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    place(cmdOk, 3240, 3600, 1095, 375);
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &QWidget::close);

    // The files before and after in the list, beside the buttons: small
    // buttons with arrows, named in their tooltips and to screen readers.
    auto stepButton = [this, &place](const char* name, const char* text, int left,
                                     QStyle::StandardPixmap arrow, const char* themeIcon,
                                     QKeySequence key, int step) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(
            QIcon::fromTheme(QString::fromLatin1(themeIcon), style()->standardIcon(arrow)));
        button->setAccessibleName(tr(text));
        button->setToolTip(tr("%1 (%2)").arg(tr(text), key.toString(QKeySequence::NativeText)));
        button->setAutoDefault(false);
        place(button, left, 3600, 375, 375);
        connect(button, &QPushButton::clicked, this, [this, step] { Step(step); });
        // The key acts at once, where a button's own key would press it
        // for a moment first.
        auto* action = new QAction(button);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, step] { Step(step); });
        addAction(action);
        m_stepActions.append(action);
        return button;
    };
    cmdPrevious = stepButton("cmdPrevious", QT_TR_NOOP("Previous file"), 240, QStyle::SP_ArrowUp,
                             "go-up", QKeySequence(Qt::ALT | Qt::Key_Up), -1);
    cmdNext = stepButton("cmdNext", QT_TR_NOOP("Next file"), 660, QStyle::SP_ArrowDown, "go-down",
                         QKeySequence(Qt::ALT | Qt::Key_Down), +1);
    SetNeighbours(false, false);

    // A plain NSF file without an M3U list: its tracks get titles in a new
    // list beside it.
    cmdAddTitles = new QPushButton(tr("Add track titles\u2026"), this);
    cmdAddTitles->setObjectName(QStringLiteral("cmdAddTitles"));
    cmdAddTitles->setAutoDefault(false);
    cmdAddTitles->hide();
    connect(cmdAddTitles, &QPushButton::clicked, this, &frmInfo::AddTrackTitles);

    // The fields and the two buttons first, as they always were; what was
    // added comes after Close.
    setTabOrder(txtTitle, txtArtist);
    setTabOrder(txtArtist, txtCopyright);
    setTabOrder(txtCopyright, cmdSave);
    setTabOrder(cmdSave, cmdOk);
    setTabOrder(cmdOk, cmdAddTitles);
    setTabOrder(cmdAddTitles, cmdPrevious);
    setTabOrder(cmdPrevious, cmdNext);
    txtTitle->setFocus();
    FitTexts(px(60));
    // At the right end of the song count's row, which holds a short number.
    const int addWidth = std::max(
        {px(1695), cmdAddTitles->sizeHint().width(),
         cmdAddTitles->fontMetrics().horizontalAdvance(cmdAddTitles->text())
             + 2 * style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, cmdAddTitles) + 2});
    const int addHeight = std::min(px(345), cmdAddTitles->sizeHint().height());
    cmdAddTitles->setGeometry(lblSongs->x() + lblSongs->width() - addWidth,
                              lblSongs->y() + (lblSongs->height() - addHeight) / 2, addWidth,
                              addHeight);
    m_fixedSize = size();
    CentreOnScreen();
}

void frmInfo::SetNeighbours(bool previous, bool next)
{
    cmdPrevious->setEnabled(previous);
    cmdNext->setEnabled(next);
    m_stepActions[0]->setEnabled(previous);
    m_stepActions[1]->setEnabled(next);
}

void frmInfo::Step(int step)
{
    if (cmdSave->isEnabled()) {
        switch (askUnsaved(DisplayName(FileNameOf(m_path)))) {
        case Unsaved::Save:
            cmdSave_Click();
            // A save that failed keeps the file and its edits on screen.
            if (cmdSave->isEnabled() || !isVisible())
                return;
            break;
        case Unsaved::Discard: break;
        case Unsaved::Cancel: return;
        }
    }
    emit stepChosen(step);
}

void frmInfo::SetResizable(bool resizable)
{
    if (windowFlags().testFlag(Qt::WindowMaximizeButtonHint) == resizable)
        return;
    // New flags take the window off the screen; it comes back where it was.
    const bool shown = isVisible();
    const QPoint at = pos();
    setWindowFlag(Qt::WindowMaximizeButtonHint, resizable);
    if (shown) {
        move(at);
        show();
    }
}

void frmInfo::ClearFile()
{
    for (QObject* widget : std::as_const(m_panel))
        delete widget;
    m_panel.clear();
    txtRipper = nullptr;
    tblTracks = nullptr;
    lblNotWritable = nullptr;
    m_createM3u = false;
    cmdAddTitles->hide();
    for (QLineEdit* box : {txtTitle, txtArtist, txtCopyright}) {
        if (!box->validator())
            box->setValidator(new HeaderTextValidator(box));
        box->setMaxLength(MaxHeaderTextLength);
        box->setReadOnly(false);
        box->setToolTip(QString());
    }
    m_meta = FileMetadata();
    m_shownTexts = {};
    setMinimumSize(m_fixedSize);
    setMaximumSize(m_fixedSize);
    resize(m_fixedSize);
}

bool frmInfo::ShowFile(const QByteArray& path)
{
    NsfHeader probe;
    probe.FilePath = path;
    probe.Reading = m_settings.TextEncoding;
    if (!ReadHeader(probe, m_fs)) {
        m_prompter.ShowError(tr("Error"), tr("Unable to show info..."));
        return false;
    }
    const bool maximised = isMaximized();
    const QSize before = size();
    if (maximised)
        showNormal();
    ClearFile();
    m_path = path;
    if (!Load()) {
        // Gone between the two reads: nothing is left to show.
        close();
        return false;
    }
    SetResizable(tblTracks != nullptr);
    if (tblTracks) {
        if (maximised)
            showMaximized();
        else
            resize(before.expandedTo(size()));
    }
    return true;
}

void frmInfo::AddTrackTitles()
{
    m_createM3u = true;
    cmdAddTitles->hide();
    AddTrackPanel();
    FillTrackPanel();
    for (QObject* widget : std::as_const(m_panel)) {
        if (widget->isWidgetType())
            static_cast<QWidget*>(widget)->show();
    }
    FitTracks();
    tblTracks->setFocus(Qt::OtherFocusReason);
    tblTracks->setCurrentCell(0, TitleColumn);
}

void frmInfo::resizeEvent(QResizeEvent* event)
{
    OwnerDialog::resizeEvent(event);
    if (tblTracks && !m_panel.isEmpty())
        LayOutTrackPanel();
}

void frmInfo::LayOutTrackPanel()
{
    // What the dialog has beyond its first size goes to the table: its
    // width to the ripper's box, the table and the note under it (the
    // title taking most of it, the author a third), its height to the
    // table, the note staying at the bottom.
    const int wider = std::max(0, width() - m_panelSize.width());
    const int higher = std::max(0, height() - m_panelSize.height());
    txtRipper->setGeometry(m_ripperPlace.adjusted(0, 0, wider, 0));
    tblTracks->setGeometry(m_tablePlace.adjusted(0, 0, wider, higher));
    lblNotWritable->setGeometry(m_notePlace.translated(0, higher).adjusted(0, 0, wider, 0));
    tblTracks->setColumnWidth(AuthorColumn, m_authorWidth + wider / 3);
}

void frmInfo::FitTracks()
{
    // Every track shows when the screen has room for it; else the table
    // scrolls.
    const QScreen* current = m_mainWindow ? m_mainWindow->screen() : screen();
    if (!current || !tblTracks)
        return;
    const int wanted = tblTracks->horizontalHeader()->sizeHint().height()
                       + tblTracks->rowCount() * tblTracks->verticalHeader()->defaultSectionSize()
                       + 2 * tblTracks->frameWidth();
    const int room = current->availableGeometry().height() * 4 / 5;
    const int height = std::min(room, this->height() + wanted - tblTracks->height());
    // Wide enough for the longest title, the other columns as they are.
    const QFontMetrics metrics = tblTracks->fontMetrics();
    const int padding = 2 * metrics.averageCharWidth();
    int longest = metrics.horizontalAdvance(tr("Title"));
    for (int row = 0; row < tblTracks->rowCount(); ++row) {
        if (const QTableWidgetItem* item = tblTracks->item(row, TitleColumn))
            longest = std::max(longest, metrics.horizontalAdvance(item->text()));
    }
    int others = 2 * tblTracks->frameWidth() + tblTracks->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < tblTracks->columnCount(); ++column) {
        if (column != TitleColumn)
            others += tblTracks->columnWidth(column);
    }
    const int across = current->availableGeometry().width() * 4 / 5;
    const int width =
        std::min(across, this->width() + others + longest + padding - tblTracks->width());
    resize(std::max(width, this->width()), std::max(height, this->height()));
}

void frmInfo::FitTexts(int gap)
{
    // The places are drawn for a narrow system font. With a wider one the
    // captions would run into the values beside them: the values, and what
    // lines up with them, move right by what the widest caption lacks, and
    // the dialog widens by as much. Every text stands as high as its font.
    QList<QLabel*> captions;
    for (const char* name : {"Label1", "Label2", "Label5", "Label4", "Label3", "Label6"}) {
        if (auto* caption = findChild<QLabel*>(QLatin1String(name)))
            captions.append(caption);
    }
    const QList<QWidget*> values = {lblFilename,  txtTitle, txtArtist,
                                    txtCopyright, lblSongs, lblSpecials};
    int needed = 0;
    for (QLabel* caption : captions)
        needed = std::max(
            needed, caption->x() + caption->fontMetrics().boundingRect(caption->text()).width()
                        + caption->fontMetrics().horizontalAdvance(QLatin1Char(' ')) / 2 + gap);
    const int right = std::max(0, needed - txtTitle->x());
    for (QWidget* value : values)
        value->move(value->x() + right, value->y());
    for (QWidget* button : {static_cast<QWidget*>(cmdSave), static_cast<QWidget*>(cmdOk)})
        button->move(button->x() + right, button->y());
    for (const char* name : {"Line1", "Line2", "Line3"}) {
        if (auto* line = findChild<QWidget*>(QLatin1String(name)))
            line->resize(line->width() + right, line->height());
    }
    const int lineHeight = fontMetrics().height();
    for (QLabel* caption : captions)
        caption->resize(std::max(caption->width(), caption->sizeHint().width()),
                        std::max(caption->height(), lineHeight));
    // A box needs room for its frame around the text; the boxes stand one
    // line apart, so they grow no higher than that.
    for (QLabel* label : {lblFilename, lblSongs, lblSpecials})
        label->resize(label->width(), std::max(label->height(), lineHeight));
    for (QLineEdit* box : {txtTitle, txtArtist, txtCopyright})
        box->resize(box->width(), std::max(box->height(), lineHeight + 4));
    setFixedSize(width() + right, height());
}

void frmInfo::CentreOnScreen()
{
    const QScreen* current = m_mainWindow ? m_mainWindow->screen() : screen();
    if (!current)
        return;
    // Before the window is shown its frame is not known yet; the frame is
    // what must sit in the centre.
    QRect frame = frameGeometry();
    frame.moveCenter(current->availableGeometry().center());
    move(frame.topLeft());
}

void frmInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        CentreOnScreen();
    }
}

frmInfo* frmInfo::Open(QWidget* mainWindow, const QByteArray& path, const AppSettings& settings,
                       Prompter& prompter, FileSystem& fs, TrackFindings findings,
                       StagedTracks staged)
{
    auto* dialog = new frmInfo(mainWindow, path, settings, prompter, fs);
    dialog->m_findings = std::move(findings);
    dialog->m_staged = std::move(staged);
    if (!dialog->Load()) {
        delete dialog;
        return nullptr;
    }
    dialog->show();
    return dialog;
}

bool frmInfo::Load()
{
    DisableMainWindow();

    NsfHeader header;
    header.FilePath = m_path;
    header.Reading = m_settings.TextEncoding;
    if (!ReadHeader(header, m_fs)) {
        m_prompter.ShowError(tr("Error"), tr("Unable to show info..."));
        EnableMainWindow();
        return false;
    }

    m_meta = ReadMetadata(header.FilePath, m_fs, header.Reading);
    // An NSFe or NSF2 file keeps its texts in chunks, as UTF-8 of any
    // length: the header's limits do not bind them.
    const bool chunked = header.Kind != FileKind::Nsf && m_meta.Read;
    if (chunked) {
        for (QLineEdit* box : {txtTitle, txtArtist, txtCopyright}) {
            box->setValidator(nullptr);
            box->setMaxLength(32767);
        }
    }
    const int length = chunked ? 32767 : MaxHeaderTextLength;
    lblFilename->setText(DisplayName(FileNameOf(header.FilePath)));
    // Each box holds what its field can hold in the encoding it is written
    // in: a longer text is cut after its last whole character that fits.
    // Chunk texts are UTF-8 of any length.
    m_encodings = header.Encodings;
    m_readBytes = header.TextBytes;
    QLineEdit* const boxes[3] = {txtTitle, txtArtist, txtCopyright};
    const QString* const texts[3] = {&header.Title, &header.Artist, &header.Copyright};
    if (!chunked)
        SetBoxEncodings(boxes, header);
    for (int i = 0; i < 3; ++i) {
        if (chunked) {
            boxes[i]->setText(texts[i]->left(length));
            continue;
        }
        const FieldEncoding encoding = WriteEncoding(header, i);
        boxes[i]->setText(HeaderCodec::Fit(*texts[i], encoding, length));
        m_shownTexts[i] = boxes[i]->text();
        if (encoding != FieldEncoding::Windows1252)
            boxes[i]->setToolTip(tr("Written as %1, at most %2 bytes")
                                     .arg(FieldEncodingCaption(encoding))
                                     .arg(length));
    }
    const bool found = m_findings && !m_findings(m_path).isEmpty();
    if (m_meta.Read
        && (chunked || !m_meta.M3uPath.isEmpty() || !m_meta.M3uProblem.isEmpty() || found)) {
        AddTrackPanel();
        FillTrackPanel();
        FitTracks();
        if (chunked && !m_meta.Writable) {
            for (QLineEdit* box : {txtTitle, txtArtist, txtCopyright, txtRipper})
                box->setReadOnly(true);
        }
    } else if (m_meta.Read && header.Kind == FileKind::Nsf && !m_meta.Tracks.isEmpty()) {
        cmdAddTitles->show();
    }
    lblSongs->setText(QString::number(header.Songs));
    lblSpecials->setText(header.ExtraChips == 0
                             ? tr("Standard")
                             : SoundChipNames(header.ExtraChips).join(QString()));
    // Filling the boxes enabled Save; nothing has been edited yet.
    cmdSave->setEnabled(false);
    return true;
}

void frmInfo::TextBox_Change()
{
    cmdSave->setEnabled(true);
}

void frmInfo::cmdSave_Click()
{
    NsfHeader header;
    header.FilePath = m_path;
    header.Reading = m_settings.TextEncoding;
    header.Encodings = m_encodings;  // each text goes back as it was read
    if (m_meta.Read && m_meta.Kind != FileKind::Nsf) {
        if (!SaveMetadata(true))
            return;
        if (ReadHeader(header, m_fs))
            emit headerSaved(header);
        cmdSave->setEnabled(false);
        return;
    }

    QLineEdit* const boxes[3] = {txtTitle, txtArtist, txtCopyright};
    QString* const fields[3] = {&header.Title, &header.Artist, &header.Copyright};
    for (int i = 0; i < 3; ++i) {
        const QString cleaned = CleanedHeaderText(boxes[i]->text());
        if (cleaned != boxes[i]->text())
            boxes[i]->setText(cleaned);
        *fields[i] = boxes[i]->text();
    }

    // A field whose bytes did not read in its encoding (shown with U+FFFD)
    // and that was not edited goes back as the bytes it was read from.
    const QByteArray block = EncodeTextFields(header);
    QByteArray written[3];
    const QByteArray* writes[3] = {};
    for (int i = 0; i < 3; ++i) {
        const bool lossy = m_shownTexts[i].contains(QChar::ReplacementCharacter);
        written[i] = lossy && boxes[i]->text() == m_shownTexts[i]
                         ? QByteArray(m_readBytes.data() + i * NsfLayout::TextFieldSize,
                                      NsfLayout::TextFieldSize)
                         : block.mid(i * NsfLayout::TextFieldSize, NsfLayout::TextFieldSize);
        writes[i] = &written[i];
    }
    // The header and the M3U list beside the file are one save: neither
    // changes unless both can.
    MetadataEdit edit;
    for (int i = 0; i < 3; ++i)
        edit.headerFields[std::size_t(i)] = *writes[i];
    if (tblTracks && !CollectTrackEdits(edit))
        return;
    edit.createM3u = m_createM3u;
    QString reason;
    QByteArray failedFile;
    const bool saved = Write(header.FilePath, edit, reason, &failedFile);
    if (!saved) {
        m_prompter.ShowErrorWithDetails(tr("Error"), tr("Failed to save file..."), reason);
        if (failedFile == header.FilePath) {
            emit fileLost();
            EnableMainWindow();
            close();
        }
        return;
    }
    if (tblTracks) {
        m_meta = ReadMetadata(m_meta.FilePath, m_fs, m_settings.TextEncoding);
        // Once the list is made, later saves write into it.
        m_createM3u = m_createM3u && m_meta.M3uPath.isEmpty();
        FillTrackPanel();
    }
    if (ReadHeader(header, m_fs)) {
        emit headerSaved(header);
        m_encodings = header.Encodings;
        m_readBytes = header.TextBytes;
        SetBoxEncodings(boxes, header);
    }
    cmdSave->setEnabled(false);
}

void frmInfo::AddTrackPanel()
{
    const Twips twips(m_mainWindow);
    const int left = m_fixedSize.width();
    auto px = [&twips](int length) { return twips.px(length); };
    auto place = [&](QWidget* widget, int x, int top, int w, int h) {
        widget->setGeometry(left + px(x), px(top), px(x + w) - px(x), px(top + h) - px(top));
    };

    auto* ripperCaption = new QLabel(tr("Ripper:"), this);
    ripperCaption->setObjectName(QStringLiteral("lblRipperCaption"));
    ripperCaption->setTextFormat(Qt::PlainText);
    place(ripperCaption, 0, 120, 900, 255);
    txtRipper = new QLineEdit(this);
    txtRipper->setObjectName(QStringLiteral("txtRipper"));
    const int captionRoom =
        std::max(px(960), ripperCaption->sizeHint().width() + fontMetrics().averageCharWidth());
    txtRipper->setGeometry(left + captionRoom, px(120), px(PanelInner) - captionRoom,
                           std::max(px(285), fontMetrics().height() + 4));
    ripperCaption->resize(std::max(ripperCaption->width(), ripperCaption->sizeHint().width()),
                          std::max(ripperCaption->height(), fontMetrics().height()));
    // An NSF file has no place for a ripper.
    txtRipper->setEnabled(m_meta.Kind != FileKind::Nsf);
    connect(txtRipper, &QLineEdit::textChanged, this, &frmInfo::TextBox_Change);

    auto* tracksCaption = new QLabel(tr("Tracks:"), this);
    tracksCaption->setObjectName(QStringLiteral("lblTracksCaption"));
    tracksCaption->setTextFormat(Qt::PlainText);
    place(tracksCaption, 0, 540, 1335, 255);
    tracksCaption->resize(tracksCaption->sizeHint().width(),
                          std::max(tracksCaption->height(), fontMetrics().height()));

    tblTracks = new QTableWidget(0, 6, this);
    tblTracks->setObjectName(QStringLiteral("tblTracks"));
    tblTracks->setHorizontalHeaderLabels(
        {QStringLiteral("#"), tr("Title"), tr("Author"), tr("Length"), tr("Fade"), tr("Found")});
    tblTracks->verticalHeader()->setVisible(false);
    tblTracks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tblTracks->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblTracks->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    const int top = tracksCaption->y() + tracksCaption->height() + px(60);
    tblTracks->setGeometry(left, top, px(PanelInner), px(3480) - top);
    QHeaderView* columns = tblTracks->horizontalHeader();
    columns->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("0:00:00.000"));
    tblTracks->setColumnWidth(NumberColumn,
                              fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    tblTracks->setColumnWidth(AuthorColumn, px(1200));
    tblTracks->setColumnWidth(LengthColumn, digits);
    tblTracks->setColumnWidth(FadeColumn, digits);
    // The tracks selected go to "Export audio…" (the table's menu, or
    // Ctrl+Shift+E in the dialog).
    auto* exportTracks = new QAction(tr("Export audio\u2026"), this);
    exportTracks->setObjectName(QStringLiteral("actionExportTracks"));
    exportTracks->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    exportTracks->setShortcutContext(Qt::WindowShortcut);
    addAction(exportTracks);
    tblTracks->setContextMenuPolicy(Qt::ActionsContextMenu);
    tblTracks->addAction(exportTracks);
    connect(exportTracks, &QAction::triggered, this, [this] {
        QList<int> rows;
        for (const QModelIndex& index : tblTracks->selectionModel()->selectedRows())
            rows.append(index.row());
        if (rows.isEmpty() && tblTracks->currentRow() >= 0)
            rows.append(tblTracks->currentRow());
        std::sort(rows.begin(), rows.end());
        QList<int> tracks;
        for (int row : std::as_const(rows))
            if (row < m_meta.Tracks.size())
                tracks.append(m_meta.Tracks[row].number);
        if (!tracks.isEmpty())
            emit exportChosen(tracks);
    });
    // The number, which is never edited, plays its track on a double-click.
    connect(tblTracks, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == NumberColumn && row >= 0 && row < m_meta.Tracks.size())
            emit trackChosen(m_meta.Tracks[row].number);
    });
    connect(tblTracks, &QTableWidget::itemChanged, this, [this] {
        if (!m_filling)
            cmdSave->setEnabled(true);
    });

    lblNotWritable = new QLabel(this);
    lblNotWritable->setObjectName(QStringLiteral("lblNotWritable"));
    lblNotWritable->setTextFormat(Qt::PlainText);
    lblNotWritable->setWordWrap(true);
    lblNotWritable->setGeometry(left, px(3600), px(PanelInner), px(375));

    setTabOrder(txtCopyright, txtRipper);
    setTabOrder(txtRipper, tblTracks);
    setTabOrder(tblTracks, cmdSave);
    m_panel = {ripperCaption, txtRipper, tracksCaption, tblTracks, lblNotWritable, exportTracks};
    // The dialog can grow from here; the table takes the room.
    m_panelSize = QSize(left + px(PanelWidth), m_fixedSize.height());
    m_ripperPlace = txtRipper->geometry();
    m_tablePlace = tblTracks->geometry();
    m_notePlace = lblNotWritable->geometry();
    m_authorWidth = tblTracks->columnWidth(AuthorColumn);
    setMinimumSize(m_panelSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(m_panelSize);
    SetResizable(true);
}

void frmInfo::FillTrackPanel()
{
    m_filling = true;
    txtRipper->setText(m_meta.Ripper.text);
    const bool chunked = m_meta.Kind != FileKind::Nsf;
    const bool editable =
        chunked ? m_meta.Writable
                : (!m_meta.M3uPath.isEmpty() || m_createM3u) && m_meta.M3uNotWritable.isEmpty();
    tblTracks->setRowCount(int(m_meta.Tracks.size()));
    const QMap<int, QString> findings = m_findings ? m_findings(m_path) : QMap<int, QString>();
    // What the list's Save changes will write: a staged length where the
    // file has none (one the file has keeps it), and its fade with it.
    m_shownStaged.clear();
    if (m_staged) {
        for (const TrackEdit& edit : m_staged(m_path)) {
            for (const TrackMeta& track : std::as_const(m_meta.Tracks)) {
                if (track.number == edit.number && track.duration.ms < 0 && edit.durationMs
                    && *edit.durationMs >= 0)
                    m_shownStaged.insert(edit.number, edit);
            }
        }
    }
    for (int row = 0; row < m_meta.Tracks.size(); ++row) {
        const TrackMeta& track = m_meta.Tracks[row];
        const QString cells[5] = {QString::number(track.number), track.title.text,
                                  track.author.text, TimeCell(track.duration),
                                  TimeCell(track.fade)};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (const std::optional<qint32> staged = StagedTime(track, column)) {
                item->setText(QString::fromLatin1(FormatM3uTime(*staged)));
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
                const QString was = cells[column];
                item->setToolTip(was.isEmpty() ? tr("Staged: not saved yet")
                                               : tr("Staged: not saved yet (was %1)").arg(was));
            }
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // An M3U list has no place for a track's author.
            const bool cellEditable =
                editable && column != NumberColumn && (chunked || column != AuthorColumn);
            if (cellEditable)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            if (column == NumberColumn)
                item->setToolTip(tr("Double-click to play"));
            if (column == NumberColumn && track.soundEffect) {
                item->setToolTip(tr("A sound effect; double-click to play"));
                QFont font = item->font();
                font.setItalic(true);
                item->setFont(font);
            }
            tblTracks->setItem(row, column, item);
        }
        // What listening found, never edited.
        auto* found = new QTableWidgetItem(findings.value(track.number));
        found->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        found->setToolTip(found->text());
        tblTracks->setItem(row, FoundColumn, found);
    }
    tblTracks->setColumnHidden(FoundColumn, findings.isEmpty());
    if (!findings.isEmpty())
        WidenForFindings();
    // Why the file is not written, or else what of it did not read.
    QString note;
    if (chunked && !m_meta.Writable)
        note = DisplayName(FileNameOf(m_meta.FilePath)) + QStringLiteral(" ") + m_meta.NotWritable;
    else if (!chunked && !m_meta.M3uNotWritable.isEmpty())
        note = m_meta.M3uNotWritable;
    else if (!m_meta.Problems.isEmpty())
        note = m_meta.Problems.size() == 1 ? m_meta.Problems.first()
                                           : tr("%1 (and %2 more)")
                                                 .arg(m_meta.Problems.first())
                                                 .arg(m_meta.Problems.size() - 1);
    lblNotWritable->setText(note);
    // Every rule of its form the file breaks, after what did not read.
    lblNotWritable->setToolTip(
        (m_meta.Problems + ProblemLines(m_meta.FilePath, m_fs)).join(QLatin1Char('\n')));
    m_filling = false;
}

std::optional<qint32> frmInfo::StagedTime(const TrackMeta& track, int column) const
{
    const auto staged = m_shownStaged.constFind(track.number);
    if (staged == m_shownStaged.constEnd())
        return std::nullopt;
    if (column == LengthColumn)
        return staged->durationMs;
    if (column == FadeColumn && staged->fadeMs && *staged->fadeMs >= 0)
        return staged->fadeMs;
    return std::nullopt;
}

void frmInfo::WidenForFindings()
{
    // The findings show whole beside the other columns: the panel widens
    // by what the table lacks for them, the title keeping some room.
    tblTracks->resizeColumnToContents(FoundColumn);
    int needed = 2 * tblTracks->frameWidth() + tblTracks->verticalScrollBar()->sizeHint().width()
                 + Twips(m_mainWindow).px(1500);
    for (int column = 0; column < tblTracks->columnCount(); ++column) {
        if (column != TitleColumn && !tblTracks->isColumnHidden(column))
            needed += tblTracks->columnWidth(column);
    }
    const int lack = needed - tblTracks->width();
    if (lack <= 0)
        return;
    for (QWidget* widget : {static_cast<QWidget*>(tblTracks), static_cast<QWidget*>(txtRipper),
                            static_cast<QWidget*>(lblNotWritable)})
        widget->resize(widget->width() + lack, widget->height());
    const int width = this->width() + lack;
    if (maximumWidth() < width)
        setMaximumWidth(width);
    setMinimumWidth(width);
    resize(width, height());
    // The room a larger dialog gives is measured from here.
    m_panelSize.setWidth(m_panelSize.width() + lack);
    m_ripperPlace.setWidth(m_ripperPlace.width() + lack);
    m_tablePlace.setWidth(m_tablePlace.width() + lack);
    m_notePlace.setWidth(m_notePlace.width() + lack);
}

bool frmInfo::SaveMetadata(bool headerTexts)
{
    MetadataEdit edit;
    // An NSF2 file's header keeps its texts in the encodings they were read in.
    NsfHeader read;
    read.Encodings = m_meta.HeaderEncodings;
    for (int i = 0; i < 3; ++i)
        edit.headerEncodings[std::size_t(i)] = WriteEncoding(read, i);
    if (headerTexts) {
        const MetaText* old[4] = {&m_meta.Title, &m_meta.Artist, &m_meta.Copyright, &m_meta.Ripper};
        QLineEdit* boxes[4] = {txtTitle, txtArtist, txtCopyright, txtRipper};
        std::optional<QString>* fields[4] = {&edit.title, &edit.artist, &edit.copyright,
                                             &edit.ripper};
        for (int i = 0; i < 4; ++i) {
            if (!boxes[i])
                continue;
            const QString text = ChunkText(boxes[i]->text());
            if (text != boxes[i]->text())
                boxes[i]->setText(text);
            if (text != old[i]->text)
                *fields[i] = text;
        }
    }
    if (tblTracks && !CollectTrackEdits(edit))
        return false;
    if (!edit.HasFileTexts() && edit.tracks.isEmpty())
        return true;
    QString reason;
    const bool saved = Write(m_meta.FilePath, edit, reason);
    if (!saved) {
        m_prompter.ShowErrorWithDetails(tr("Error"), tr("Failed to save file..."), reason);
        return false;
    }
    m_meta = ReadMetadata(m_meta.FilePath, m_fs, m_settings.TextEncoding);
    if (tblTracks)
        FillTrackPanel();
    return true;
}

namespace {

// Keeps a dialog from taking input while its save runs on a thread of its
// own and the event loop goes on: keys, clicks, shortcuts and the close box
// go nowhere. A box the save asks in is a window of its own and takes its
// input.
class InputHold final : public QObject {
public:
    explicit InputHold(QWidget& dialog) : m_dialog(dialog) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::Drop:
        case QEvent::Close: break;
        default: return false;
        }
        // An action or a shortcut is held by the widget it belongs to.
        QObject* owner = watched;
        while (owner && !owner->isWidgetType())
            owner = owner->parent();
        auto* widget = static_cast<QWidget*>(owner);
        if (!widget || (widget != &m_dialog && !m_dialog.isAncestorOf(widget)))
            return false;
        event->ignore();
        return true;
    }

private:
    QWidget& m_dialog;
};

}  // namespace

bool frmInfo::Write(const QByteArray& path, const MetadataEdit& edit, QString& reason,
                    QByteArray* failedFile)
{
    bool saved = false;
    const auto work = [&](Prompter& prompter) {
        ChangeSet changes;
        changes.onNoCopy = [&prompter](const QByteArray& file, const QString& why) {
            return prompter.AskYesNo(
                tr("Save"),
                tr("%1: %2.\n\nSave all the same?").arg(DisplayName(FileNameOf(file)), why),
                QString());
        };
        saved = WriteMetadata(path, edit, m_fs, &reason, &changes, failedFile);
        changes.End();
    };
    if (!runSave) {
        work(m_prompter);
        return saved;
    }
    const InputHold hold(*this);
    runSave(work);
    return saved;
}

bool frmInfo::CollectTrackEdits(MetadataEdit& edit)
{
    {
        for (int row = 0; row < tblTracks->rowCount() && row < m_meta.Tracks.size(); ++row) {
            const TrackMeta& track = m_meta.Tracks[row];
            TrackEdit change;
            change.number = track.number;
            const QString title = ChunkText(tblTracks->item(row, TitleColumn)->text());
            const QString author = ChunkText(tblTracks->item(row, AuthorColumn)->text());
            if (title != track.title.text)
                change.title = title;
            if (author != track.author.text)
                change.author = author;
            const MetaTime* times[2] = {&track.duration, &track.fade};
            std::optional<qint32>* values[2] = {&change.durationMs, &change.fadeMs};
            const int columns[2] = {LengthColumn, FadeColumn};
            for (int t = 0; t < 2; ++t) {
                const QString text = tblTracks->item(row, columns[t])->text().trimmed();
                // A staged time left as shown stays the list's to write.
                const std::optional<qint32> staged = StagedTime(track, columns[t]);
                if (text
                    == (staged ? QString::fromLatin1(FormatM3uTime(*staged)) : TimeCell(*times[t])))
                    continue;
                qint32 ms = -1;
                if (!text.isEmpty() && !ParseM3uTime(text.toLatin1(), ms)) {
                    m_prompter.ShowError(
                        tr("Error"), tr("Track %1: \"%2\" is not a time such as 2:30 or 1:02.500.")
                                         .arg(track.number)
                                         .arg(text));
                    return false;
                }
                *values[t] = ms;
            }
            if (change.title || change.author || change.durationMs || change.fadeMs) {
                edit.tracks.append(change);
            } else if (m_createM3u) {
                // A new list names every track, or those left out would
                // no longer be played.
                change.title = title;
                edit.tracks.append(change);
            }
        }
    }
    // Nothing typed into the table: no list is made.
    if (m_createM3u
        && std::none_of(edit.tracks.cbegin(), edit.tracks.cend(), [](const TrackEdit& track) {
               return (track.title && !track.title->isEmpty()) || track.durationMs || track.fadeMs;
           }))
        edit.tracks.clear();
    return true;
}

}  // namespace chiplore
