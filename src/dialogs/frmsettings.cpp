#include "dialogs/frmsettings.h"

#include "ui/twips.h"

#include "common/prompter.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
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
    {"Konami VRCVI", &AppSettings::Vrc6Text},
    {"Konami VRCVII", &AppSettings::Vrc7Text},
    {"FDS Sound", &AppSettings::FdsText},
    {"MMC5 Audio", &AppSettings::Mmc5Text},
    {"Namco 106", &AppSettings::Namco106Text},
    {"Sunsoft FME - 7", &AppSettings::SunsoftText},
    {"Unknown Title", &AppSettings::UnknownTitle},
    {"Unknown Artist", &AppSettings::UnknownArtist},
    {"Unknown Copyright", &AppSettings::UnknownCopyright},
};

// The items of the header text drop-down, in order.
const HeaderEncoding EncodingItems[] = {HeaderEncoding::Windows1252, HeaderEncoding::ShiftJis,
                                        HeaderEncoding::Utf8, HeaderEncoding::Auto};

const char* const InfoLines[] = {
    "%T = Title",
    "%A = Artist",
    "%C = Copyright Holder",
    "%S = Number Of Songs",
    "%F = Extra Sound Chip Features",
};

const QScreen* ScreenOf(const QWidget* widget)
{
    const QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

frmSettings* frmSettings::Open(QWidget* mainWindow, const AppSettings& settings, Prompter& prompter)
{
    auto* dialog = new frmSettings(mainWindow, settings, prompter);
    dialog->show();
    return dialog;
}

frmSettings::frmSettings(QWidget* mainWindow, const AppSettings& settings, Prompter& prompter)
    : OwnerDialog(mainWindow, Sizing::Fixed), m_settings(settings), m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmSettings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Settings"));
    BuildControls();
    Load();
    FitTexts();

    const QRect screen = ScreenOf(m_mainWindow)->availableGeometry();
    move(screen.center() - rect().center());
}

void frmSettings::BuildControls()
{
    const Twips twips(m_mainWindow);
    setFixedSize(twips.px(6180), twips.px(5235));

    Frame1 = new QGroupBox(QStringLiteral("Rename Format"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    twips.place(Frame1, 120, 120, 4695, 2055);

    txtFormat = new QLineEdit(Frame1);
    txtFormat->setObjectName(QStringLiteral("txtFormat"));
    // Both boxes stop at the longest text the settings keep.
    txtFormat->setMaxLength(MaxTextLength);
    twips.place(txtFormat, 240, 360, 4215, 285);

    lblInfo = new QLabel(Frame1);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    twips.place(lblInfo, 360, 840, 2535, 975);

    Frame6 = new QGroupBox(QStringLiteral("Replacements"), this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    twips.place(Frame6, 120, 2280, 4695, 855);

    // These two lie on the frame's area but belong to the dialog, so their
    // places are the dialog's; made after the frame, they lie above it.
    cmbReplace = new QComboBox(this);
    cmbReplace->setObjectName(QStringLiteral("cmbReplace"));
    cmbReplace->setEditable(false);
    twips.place(cmbReplace, 360, 2520, 1935, 315);

    txtReplace = new QLineEdit(this);
    txtReplace->setObjectName(QStringLiteral("txtReplace"));
    txtReplace->setMaxLength(MaxTextLength);
    twips.place(txtReplace, 2400, 2520, 2175, 285);

    Frame5 = new QGroupBox(this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    twips.place(Frame5, 120, 3240, 4695, 855);

    chkConfirm = new QCheckBox(QStringLiteral("Manually confirm each renaming"), Frame5);
    chkConfirm->setObjectName(QStringLiteral("chkConfirm"));
    twips.place(chkConfirm, 360, 360, 3975, 255);

    // How header texts are read, in a frame of its own below the others.
    Frame7 = new QGroupBox(QStringLiteral("Header text"), this);
    Frame7->setObjectName(QStringLiteral("Frame7"));
    twips.place(Frame7, 120, 4200, 4695, 855);

    cmbEncoding = new QComboBox(Frame7);
    cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
    cmbEncoding->setEditable(false);
    cmbEncoding->setAccessibleName(QStringLiteral("Header text"));
    for (HeaderEncoding encoding : EncodingItems)
        cmbEncoding->addItem(HeaderEncodingCaption(encoding));
    twips.place(cmbEncoding, 240, 240, 2655, 315);

    cmdOk = new QPushButton(QStringLiteral("Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    twips.place(cmdOk, 5040, 240, 975, 375);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    twips.place(cmdCancel, 5040, 720, 975, 375);

    setTabOrder(txtFormat, cmbReplace);
    setTabOrder(cmbReplace, txtReplace);
    setTabOrder(txtReplace, chkConfirm);
    setTabOrder(chkConfirm, cmbEncoding);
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
        lines.append(QString::fromLatin1(line));
    lblInfo->setText(lines.join(QLatin1Char('\n')));

    chkConfirm->setChecked(m_settings.ConfirmRename);
    cmbEncoding->setCurrentIndex(
        int(std::find(std::begin(EncodingItems), std::end(EncodingItems), m_settings.TextEncoding)
            - std::begin(EncodingItems)));
    txtFormat->setText(m_settings.Format);

    cmbReplace->clear();
    for (const Replacement& replacement : Replacements)
        cmbReplace->addItem(QString::fromLatin1(replacement.item));
    for (int i = 0; i < ReplacementCount; ++i)
        m_replacementTexts[std::size_t(i)] = m_settings.*Replacements[i].field;

    // Adding the first item selected it before the texts were there; select
    // nothing, then the first item, so the drop-down's handler fills the box.
    cmbReplace->setCurrentIndex(-1);
    connect(cmbReplace, &QComboBox::currentIndexChanged, this, &frmSettings::cmbReplace_Click);
    connect(txtReplace, &QLineEdit::textChanged, this, &frmSettings::txtReplace_Change);
    cmbReplace->setCurrentIndex(0);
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
    grow(lblInfo, Frame1);
    grow(chkConfirm, Frame5);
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
    int bottom = fit(Frame1, Frame1->y(), {txtFormat, lblInfo}, false);
    bottom = fit(Frame6, bottom + spacing, {cmbReplace, txtReplace}, true);
    bottom = fit(Frame5, bottom + spacing, {chkConfirm}, false);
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
        m_prompter.ShowError(QStringLiteral("Error"), QStringLiteral("Not a valid format..."));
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
        m_prompter.ShowError(
            QStringLiteral("Warning"),
            QStringLiteral("One or more charachters were invalid and have been removed..."));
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
