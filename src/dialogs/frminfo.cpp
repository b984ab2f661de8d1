#include "dialogs/frminfo.h"

#include "ui/twips.h"

#include "common/filesystem.h"
#include "common/headercodec.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "filelist/filelist.h"
#include "nsf/headertext.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextOption>
#include <QValidator>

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
        const_cast<HeaderTextValidator*>(validator)->SetEncoding(WriteEncoding(header, i),
                                                                 header.Reading);
    }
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

frmInfo::frmInfo(QWidget* mainWindow, FileList& list, int row, const AppSettings& settings,
                 Prompter& prompter, FileSystem& fs)
    : OwnerDialog(mainWindow, Sizing::Resizable), m_list(list), m_row(row), m_settings(settings),
      m_prompter(prompter), m_fs(fs)
{
    setObjectName(QStringLiteral("frmInfo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("File information"));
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
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        place(label, 240, top, width, 255);
    };
    auto valueLabel = [this, &place](QLabel* label, const char* name, int top, int height) {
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

    caption("Label1", "Filename:", 120, 1335);
    lblFilename = new FilenameLabel(this);
    lblFilename->setWordWrap(true);
    valueLabel(lblFilename, "lblFilename", 120, 615);

    caption("Label2", "Title:", 1080, 1335);
    txtTitle = textBox("txtTitle", 1080);
    caption("Label5", "Artist:", 1440, 1335);
    txtArtist = textBox("txtArtist", 1440);
    caption("Label4", "Copyright:", 1800, 1455);
    txtCopyright = textBox("txtCopyright", 1800);

    caption("Label3", "Songs:", 2520, 1335);
    lblSongs = new QLabel(this);
    valueLabel(lblSongs, "lblSongs", 2520, 255);
    caption("Label6", "Sound Chip:", 2880, 1335);
    lblSpecials = new QLabel(this);
    valueLabel(lblSpecials, "lblSpecials", 2880, 255);

    int lineNumber = 0;
    for (int top : {840, 2280, 3360}) {
        auto* line = new EtchedLine(this);
        line->setObjectName(QStringLiteral("Line%1").arg(++lineNumber));
        line->setGeometry(px(120), px(top), px(4440) - px(120), 2);
    }

    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    place(cmdSave, 2040, 3600, 1095, 375);
    cmdSave->setEnabled(false);
    connect(cmdSave, &QPushButton::clicked, this, &frmInfo::cmdSave_Click);

    // Close is both the default button (Enter) and the cancel button: Esc
    // rejects the dialog, which closes it the same way.
    cmdOk = new QPushButton(QStringLiteral("Close"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    place(cmdOk, 3240, 3600, 1095, 375);
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &QWidget::close);

    setTabOrder(txtTitle, txtArtist);
    setTabOrder(txtArtist, txtCopyright);
    setTabOrder(txtCopyright, cmdSave);
    setTabOrder(cmdSave, cmdOk);
    txtTitle->setFocus();
    FitTexts(px(60));
    CentreOnScreen();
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

frmInfo* frmInfo::Open(QWidget* mainWindow, FileList& list, int row, const AppSettings& settings,
                       Prompter& prompter, FileSystem& fs)
{
    if (row < 0 || row >= list.Count())
        return nullptr;
    auto* dialog = new frmInfo(mainWindow, list, row, settings, prompter, fs);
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
    header.FilePath = m_list.PathAt(m_row);
    header.Reading = m_settings.TextEncoding;
    if (!ReadHeader(header, m_fs)) {
        m_prompter.ShowError(QStringLiteral("Error"), QStringLiteral("Unable to show info..."));
        EnableMainWindow();
        return false;
    }

    lblFilename->setText(DisplayName(FileNameOf(header.FilePath)));
    // Each box holds what its field can hold in the encoding it is written
    // in: a longer text is cut after its last whole character that fits.
    m_encodings = header.Encodings;
    QLineEdit* const boxes[3] = {txtTitle, txtArtist, txtCopyright};
    const QString* const texts[3] = {&header.Title, &header.Artist, &header.Copyright};
    SetBoxEncodings(boxes, header);
    for (int i = 0; i < 3; ++i) {
        const FieldEncoding encoding = WriteEncoding(header, i);
        boxes[i]->setText(HeaderCodec::Fit(*texts[i], encoding, MaxHeaderTextLength));
        if (encoding != FieldEncoding::Windows1252)
            boxes[i]->setToolTip(QStringLiteral("Written as %1, at most %2 bytes")
                                     .arg(FieldEncodingCaption(encoding))
                                     .arg(MaxHeaderTextLength));
    }
    lblSongs->setText(QString::number(header.Songs));
    lblSpecials->setText(header.ExtraChips == 0
                             ? QStringLiteral("Standard")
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
    header.FilePath = m_list.PathAt(m_row);
    header.Reading = m_settings.TextEncoding;
    header.Encodings = m_encodings;  // each text goes back as it was read

    QLineEdit* const boxes[3] = {txtTitle, txtArtist, txtCopyright};
    QString* const fields[3] = {&header.Title, &header.Artist, &header.Copyright};
    for (int i = 0; i < 3; ++i) {
        const QString cleaned = CleanedHeaderText(boxes[i]->text());
        if (cleaned != boxes[i]->text())
            boxes[i]->setText(cleaned);
        *fields[i] = boxes[i]->text();
    }

    if (!WriteHeader(header, m_fs)) {
        m_prompter.ShowError(QStringLiteral("Error"), QStringLiteral("Failed to save file..."));
        m_list.RemoveRows(m_row, 1);
        EnableMainWindow();
        close();
        return;
    }

    if (ReadHeader(header, m_fs)) {
        m_list.SetPreview(m_row, header);
        m_encodings = header.Encodings;
        SetBoxEncodings(boxes, header);
    }
    cmdSave->setEnabled(false);
}

}  // namespace chiplore
