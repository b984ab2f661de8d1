#include "dialogs/frmsettings.h"

#include "ui/twips.h"

#include "common/prompter.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace chiplore {

namespace {

struct Replacement {
    const char* item;
    QString AppSettings::*field;
};

// The drop-down's items and the settings they edit. The unknown title comes
// before the unknown artist here, unlike in the settings record.
const Replacement Replacements[frmSettings::ReplacementCount] = {
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "Konami VRCVI"), &AppSettings::Vrc6Text},
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "Konami VRCVII"), &AppSettings::Vrc7Text},
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "FDS Sound"), &AppSettings::FdsText},
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "MMC5 Audio"), &AppSettings::Mmc5Text},
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "Namco 106"), &AppSettings::Namco106Text},
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "Sunsoft FME - 7"), &AppSettings::SunsoftText},
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "Unknown Title"), &AppSettings::UnknownTitle},
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "Unknown Artist"), &AppSettings::UnknownArtist},
    {QT_TRANSLATE_NOOP("chiplore::frmSettings", "Unknown Copyright"),
     &AppSettings::UnknownCopyright},
};

// The items of the header text drop-down, in order.
const HeaderEncoding EncodingItems[] = {HeaderEncoding::Windows1252, HeaderEncoding::ShiftJis,
                                        HeaderEncoding::Utf8, HeaderEncoding::Auto};

const char* const InfoLines[] = {
    QT_TRANSLATE_NOOP("chiplore::frmSettings", "%T = Title"),
    QT_TRANSLATE_NOOP("chiplore::frmSettings", "%A = Artist"),
    QT_TRANSLATE_NOOP("chiplore::frmSettings", "%C = Copyright Holder"),
    QT_TRANSLATE_NOOP("chiplore::frmSettings", "%S = Number Of Songs"),
    QT_TRANSLATE_NOOP("chiplore::frmSettings", "%F = Extra Sound Chip Features"),
};

const QScreen* ScreenOf(const QWidget* widget)
{
    const QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

frmSettings* frmSettings::Open(QWidget* mainWindow, const AppSettings& settings, Prompter& prompter,
                               const QByteArray& previewPath)
{
    auto* dialog = new frmSettings(mainWindow, settings, prompter, previewPath);
    dialog->show();
    return dialog;
}

frmSettings::frmSettings(QWidget* mainWindow, const AppSettings& settings, Prompter& prompter,
                         const QByteArray& previewPath)
    : OwnerDialog(mainWindow, Sizing::Fixed), m_settings(settings), m_prompter(prompter),
      m_previewPath(previewPath)
{
    setObjectName(QStringLiteral("frmSettings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Settings"));
    BuildControls();
    Load();
    FitTexts();

    const QRect screen = ScreenOf(m_mainWindow)->availableGeometry();
    move(screen.center() - rect().center());
}

void frmSettings::BuildControls()
{
    const Twips twips(m_mainWindow);
    setFixedSize(twips.px(6180), twips.px(6135));

    Frame1 = new QGroupBox(tr("Rename Format"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    twips.place(Frame1, 120, 120, 4695, 2415);

    txtFormat = new QLineEdit(Frame1);
    txtFormat->setObjectName(QStringLiteral("txtFormat"));
    // Both boxes stop at the longest text the settings keep.
    txtFormat->setMaxLength(MaxTextLength);
    twips.place(txtFormat, 240, 360, 4215, 285);
    txtFormat->setToolTip(
        tr("Beside the codes: %{title} %{artist} %{copyright} %{year} %{company} %{ripper}\n"
           "%{songs} %{chips} %{kind} %{folder}; %{songs.2} pads with zeros, %{title.lower},\n"
           "%{title.upper} and %{title.title} set the letter case, and %{' ('artist')'} puts\n"
           "the quoted texts around a field only when it is known."));

    // The name the previewed file would get, and what in the format is not
    // understood; both follow each keystroke.
    lblPreview = new QLabel(Frame1);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setTextFormat(Qt::PlainText);
    twips.place(lblPreview, 240, 690, 4215, 255);

    lblFormatWarning = new QLabel(Frame1);
    lblFormatWarning->setObjectName(QStringLiteral("lblFormatWarning"));
    lblFormatWarning->setTextFormat(Qt::PlainText);
    lblFormatWarning->setForegroundRole(QPalette::BrightText);
    lblFormatWarning->setStyleSheet(QStringLiteral("color: #b00000"));
    twips.place(lblFormatWarning, 240, 945, 4215, 255);

    lblInfo = new QLabel(Frame1);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    twips.place(lblInfo, 360, 1200, 2535, 975);

    Frame6 = new QGroupBox(tr("Replacements"), this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    twips.place(Frame6, 120, 2640, 4695, 855);

    // These two lie on the frame's area but belong to the dialog, so their
    // places are the dialog's; made after the frame, they lie above it.
    cmbReplace = new QComboBox(this);
    cmbReplace->setObjectName(QStringLiteral("cmbReplace"));
    cmbReplace->setEditable(false);
    twips.place(cmbReplace, 360, 2880, 1935, 315);

    txtReplace = new QLineEdit(this);
    txtReplace->setObjectName(QStringLiteral("txtReplace"));
    txtReplace->setMaxLength(MaxTextLength);
    twips.place(txtReplace, 2400, 2880, 2175, 285);

    Frame5 = new QGroupBox(this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    twips.place(Frame5, 120, 3600, 4695, 1395);

    chkConfirm = new QCheckBox(tr("Manually confirm each renaming"), Frame5);
    chkConfirm->setObjectName(QStringLiteral("chkConfirm"));
    twips.place(chkConfirm, 360, 360, 3975, 255);

    Frame8 = new QWidget(Frame5);
    Frame8->setObjectName(QStringLiteral("Frame8"));
    auto* row = new QHBoxLayout(Frame8);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* Label10 = new QLabel(tr("When a name is in use:"), Frame8);
    Label10->setObjectName(QStringLiteral("Label10"));
    cmbNameInUse = new QComboBox(Frame8);
    cmbNameInUse->setObjectName(QStringLiteral("cmbNameInUse"));
    cmbNameInUse->setEditable(false);
    cmbNameInUse->addItem(tr("skip it"));
    cmbNameInUse->addItem(tr("number it"));
    Label10->setBuddy(cmbNameInUse);
    row->addWidget(Label10);
    row->addWidget(cmbNameInUse);
    row->addStretch(1);
    twips.place(Frame8, 240, 660, 4335, 315);

    chkPlainAscii = new QCheckBox(tr("Names in plain ASCII"), Frame5);
    chkPlainAscii->setObjectName(QStringLiteral("chkPlainAscii"));
    twips.place(chkPlainAscii, 360, 1020, 3975, 255);

    // How header texts are read, in a frame of its own below the others.
    Frame7 = new QGroupBox(tr("Header text"), this);
    Frame7->setObjectName(QStringLiteral("Frame7"));
    twips.place(Frame7, 120, 5100, 4695, 855);

    cmbEncoding = new QComboBox(Frame7);
    cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
    cmbEncoding->setEditable(false);
    cmbEncoding->setAccessibleName(tr("Header text"));
    for (HeaderEncoding encoding : EncodingItems)
        cmbEncoding->addItem(HeaderEncodingCaption(encoding));
    twips.place(cmbEncoding, 240, 240, 2655, 315);

    cmdOk = new QPushButton(tr("Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    twips.place(cmdOk, 5040, 240, 975, 375);

    cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    twips.place(cmdCancel, 5040, 720, 975, 375);

    setTabOrder(txtFormat, cmbReplace);
    setTabOrder(cmbReplace, txtReplace);
    setTabOrder(txtReplace, chkConfirm);
    setTabOrder(chkConfirm, cmbNameInUse);
    setTabOrder(cmbNameInUse, chkPlainAscii);
    setTabOrder(chkPlainAscii, cmbEncoding);
    setTabOrder(cmbEncoding, cmdOk);
    setTabOrder(cmdOk, cmdCancel);

    connect(cmdOk, &QPushButton::clicked, this, &frmSettings::cmdOk_Click);
    // Esc reaches reject() through QDialog as well.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSettings::Load()
{
    DisableMainWindow();

    QStringList lines;
    for (const char* line : InfoLines)
        lines.append(tr(line));
    lblInfo->setText(lines.join(QLatin1Char('\n')));

    chkConfirm->setChecked(m_settings.ConfirmRename);
    cmbNameInUse->setCurrentIndex(m_settings.NumberDuplicates ? 1 : 0);
    chkPlainAscii->setChecked(m_settings.PlainAsciiNames);
    cmbEncoding->setCurrentIndex(
        int(std::find(std::begin(EncodingItems), std::end(EncodingItems), m_settings.TextEncoding)
            - std::begin(EncodingItems)));
    txtFormat->setText(m_settings.Format);

    cmbReplace->clear();
    for (const Replacement& replacement : Replacements)
        cmbReplace->addItem(tr(replacement.item));
    for (int i = 0; i < ReplacementCount; ++i)
        m_replacementTexts[std::size_t(i)] = m_settings.*Replacements[i].field;

    // Adding the first item selected it before the texts were there; select
    // nothing, then the first item, so the drop-down's handler fills the box.
    cmbReplace->setCurrentIndex(-1);
    connect(cmbReplace, &QComboBox::currentIndexChanged, this, &frmSettings::cmbReplace_Click);
    connect(txtReplace, &QLineEdit::textChanged, this, &frmSettings::txtReplace_Change);
    cmbReplace->setCurrentIndex(0);

    ReadPreviewHeader();
    // After the working copy follows the box, so the preview sees the edit.
    connect(txtFormat, &QLineEdit::textChanged, this, &frmSettings::UpdatePreview);
    connect(txtReplace, &QLineEdit::textChanged, this, &frmSettings::UpdatePreview);
    connect(chkPlainAscii, &QCheckBox::toggled, this, &frmSettings::UpdatePreview);
    connect(cmbEncoding, &QComboBox::currentIndexChanged, this, [this] {
        ReadPreviewHeader();
        UpdatePreview();
    });
    UpdatePreview();
}

void frmSettings::ReadPreviewHeader()
{
    m_previewRead = false;
    if (m_previewPath.isEmpty())
        return;
    m_previewHeader = NsfHeader();
    m_previewHeader.FilePath = m_previewPath;
    const int encoding = cmbEncoding->currentIndex();
    m_previewHeader.Reading = encoding >= 0 && encoding < int(std::size(EncodingItems))
                                  ? EncodingItems[encoding]
                                  : m_settings.TextEncoding;
    m_previewRead = ReadHeader(m_previewHeader);
}

void frmSettings::UpdatePreview()
{
    // The settings as Ok would make them.
    AppSettings edited = m_settings;
    edited.Format = txtFormat->text();
    edited.Format.removeIf(IsRemovedNameChar);
    for (int i = 0; i < ReplacementCount; ++i) {
        QString text = m_replacementTexts[std::size_t(i)];
        text.removeIf(IsControlChar);
        edited.*Replacements[i].field = text;
    }
    edited.PlainAsciiNames = chkPlainAscii->isChecked();

    QString preview;
    if (m_previewRead) {
        preview = BuildNewName(m_previewHeader, edited);
        const QString shown = lblPreview->fontMetrics().elidedText(
            tr("Preview: %1").arg(preview), Qt::ElideMiddle, lblPreview->width());
        lblPreview->setText(shown);
    } else {
        lblPreview->setText(m_previewPath.isEmpty() ? tr("Preview: no file is listed")
                                                    : tr("Preview: the file does not read"));
    }
    lblPreview->setToolTip(preview);

    QStringList warnings;
    for (const QString& unknown : UnknownNameFields(edited.Format))
        warnings.append(tr("unknown field %1").arg(unknown));
    const QString warning = warnings.join(QStringLiteral("; "));
    lblFormatWarning->setText(lblFormatWarning->fontMetrics().elidedText(
        warning, Qt::ElideRight, lblFormatWarning->width()));
    lblFormatWarning->setToolTip(warning);
}

void frmSettings::FitTexts()
{
    // The places are drawn for a narrow system font. With a wider one a text
    // would be cut off, so a control grows into the free room beside and
    // below it; the drop-down takes room from the text box next to it.
    auto grow = [](QWidget* widget, const QWidget* within) {
        const QSize hint = widget->sizeHint();
        const int maxWidth = within->width() - widget->x() - 8;
        widget->resize(std::max(widget->width(), std::min(hint.width(), maxWidth)),
                       std::max(widget->height(), hint.height()));
    };
    grow(txtFormat, Frame1);
    grow(lblPreview, Frame1);
    grow(lblFormatWarning, Frame1);
    grow(lblInfo, Frame1);
    grow(chkConfirm, Frame5);
    grow(Frame8, Frame5);
    grow(chkPlainAscii, Frame5);
    grow(cmbEncoding, Frame7);

    const int gap = txtReplace->x() - (cmbReplace->x() + cmbReplace->width());
    const int wanted =
        std::min(cmbReplace->sizeHint().width(), cmbReplace->width() + txtReplace->width() / 3);
    if (wanted > cmbReplace->width()) {
        const int shift = wanted - cmbReplace->width();
        cmbReplace->resize(wanted, cmbReplace->height());
        txtReplace->setGeometry(cmbReplace->x() + wanted + gap, txtReplace->y(),
                                txtReplace->width() - shift, txtReplace->height());
    }
    for (QWidget* box : {static_cast<QWidget*>(cmbReplace), static_cast<QWidget*>(txtReplace)})
        box->resize(box->width(), std::max(box->height(), box->sizeHint().height()));

    // From the top down, each frame holds what lies on it inside its border
    // and below its title, and moves down by what the frames above grew.
    const Twips twips(m_mainWindow);
    const int margin = twips.px(120);
    auto inside = [](const QGroupBox* frame) { return frame->contentsRect().top(); };
    auto fit = [&](QGroupBox* frame, int top, const QList<QWidget*>& on, bool onDialog) {
        const int shift = std::max(0, top - frame->y());
        frame->move(frame->x(), frame->y() + shift);
        int bottom = 0;  // on the frame, controls stand below one another
        for (QWidget* each : on) {
            // A control lying on the frame belongs to the dialog; its place
            // counts from the frame's top.
            int y = onDialog ? each->y() + shift - frame->y() : each->y();
            y = std::max({y, inside(frame), onDialog ? 0 : bottom});
            each->move(each->x(), onDialog ? frame->y() + y : y);
            bottom = std::max(bottom, y + each->height());
        }
        frame->resize(frame->width(), std::max(frame->height(), bottom + margin / 2 + 1));
        return frame->y() + frame->height();
    };
    const int spacing = Frame6->y() - (Frame1->y() + Frame1->height());
    int bottom =
        fit(Frame1, Frame1->y(), {txtFormat, lblPreview, lblFormatWarning, lblInfo}, false);
    bottom = fit(Frame6, bottom + spacing, {cmbReplace, txtReplace}, true);
    bottom = fit(Frame5, bottom + spacing, {chkConfirm, Frame8, chkPlainAscii}, false);
    bottom = fit(Frame7, bottom + spacing, {cmbEncoding}, false);
    setFixedSize(width(), std::max(height(), bottom + margin));
}

void frmSettings::cmbReplace_Click()
{
    const int index = cmbReplace->currentIndex();
    if (index >= 0 && index < ReplacementCount)
        txtReplace->setText(m_replacementTexts[std::size_t(index)]);
}

void frmSettings::txtReplace_Change()
{
    const int index = cmbReplace->currentIndex();
    if (index >= 0 && index < ReplacementCount)
        m_replacementTexts[std::size_t(index)] = txtReplace->text();
}

void frmSettings::cmdOk_Click()
{
    const QString format = txtFormat->text();
    if (format.isEmpty() || !format.contains(QLatin1Char('%'))) {
        m_prompter.ShowError(tr("Error"), tr("Not a valid format..."));
        return;
    }

    // The format may not bring in a character that no file name can hold;
    // "%" is never one of them, so the cleaned format still holds its code.
    QString cleaned;
    cleaned.reserve(format.size());
    for (const QChar ch : format) {
        if (!IsRemovedNameChar(ch))
            cleaned.append(ch);
    }
    txtFormat->setText(cleaned);
    if (cleaned.size() != format.size()) {
        m_prompter.ShowError(tr("Warning"),
                             tr("One or more charachters were invalid and have been removed..."));
    }

    // The texts lose their control characters only: the name builder drops
    // the nine from every name it builds.
    for (int i = 0; i < ReplacementCount; ++i) {
        QString text = m_replacementTexts[std::size_t(i)];
        text.removeIf(IsControlChar);
        m_settings.*Replacements[i].field = text;
    }
    m_settings.Format = cleaned;
    m_settings.ConfirmRename = chkConfirm->isChecked();
    m_settings.NumberDuplicates = cmbNameInUse->currentIndex() == 1;
    m_settings.PlainAsciiNames = chkPlainAscii->isChecked();
    // A new reading changes the texts, and so the previews.
    const int encoding = cmbEncoding->currentIndex();
    if (encoding >= 0 && encoding < int(std::size(EncodingItems)))
        m_settings.TextEncoding = EncodingItems[encoding];
    // The caller rebuilds the previews once the dialog is gone (accepted) and
    // the main window takes input again, so that its Stop can end a long
    // refresh.
    emit applied(m_settings);
    accept();
}

}  // namespace chiplore
