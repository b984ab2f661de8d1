#include "dialogs/frmsettings.h"

#include "app/twips.h"

#include "common/prompter.h"
#include "filelist/filelist.h"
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

frmSettings* frmSettings::Open(QWidget* mainWindow, AppSettings& settings, FileList& list, Prompter& prompter)
{
    auto* dialog = new frmSettings(mainWindow, settings, list, prompter);
    dialog->show();
    return dialog;
}

frmSettings::frmSettings(QWidget* mainWindow, AppSettings& settings, FileList& list, Prompter& prompter)
    : QDialog(mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_mainWindow(mainWindow),
      m_settings(settings),
      m_list(list),
      m_prompter(prompter)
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
    setFixedSize(twips.px(6180), twips.px(4275));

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
    setTabOrder(chkConfirm, cmdOk);
    setTabOrder(cmdOk, cmdCancel);

    connect(cmdOk, &QPushButton::clicked, this, &frmSettings::cmdOk_Click);
    // Esc reaches reject() through QDialog as well.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSettings::Load()
{
    if (m_mainWindow) {
        m_mainWindow->setEnabled(false);
        // Disabling the main window disables its child windows too; this
        // dialog is the one window that takes input now.
        setEnabled(true);
    }

    QStringList lines;
    for (const char* line : InfoLines)
        lines.append(QString::fromLatin1(line));
    lblInfo->setText(lines.join(QLatin1Char('\n')));

    chkConfirm->setChecked(m_settings.ConfirmRename);
    txtFormat->setText(m_settings.Format);

    cmbReplace->clear();
    for (const Replacement& replacement : Replacements)
        cmbReplace->addItem(QString::fromLatin1(replacement.item));
    for (int i = 0; i < ReplacementCount; ++i)
        ReplacementTexts[std::size_t(i)] = m_settings.*Replacements[i].field;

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
        const int maxHeight = within->height() - widget->y() - 2;
        widget->resize(std::max(widget->width(), std::min(hint.width(), maxWidth)),
                       std::max(widget->height(), std::min(hint.height(), maxHeight)));
    };
    grow(lblInfo, Frame1);
    grow(chkConfirm, Frame5);

    const int gap = txtReplace->x() - (cmbReplace->x() + cmbReplace->width());
    const int wanted = std::min(cmbReplace->sizeHint().width(), cmbReplace->width() + txtReplace->width() / 3);
    if (wanted > cmbReplace->width()) {
        const int shift = wanted - cmbReplace->width();
        cmbReplace->resize(wanted, cmbReplace->height());
        txtReplace->setGeometry(cmbReplace->x() + wanted + gap, txtReplace->y(), txtReplace->width() - shift,
                                txtReplace->height());
    }
}

void frmSettings::cmbReplace_Click()
{
    const int index = cmbReplace->currentIndex();
    if (index >= 0 && index < ReplacementCount)
        txtReplace->setText(ReplacementTexts[std::size_t(index)]);
}

void frmSettings::txtReplace_Change()
{
    const int index = cmbReplace->currentIndex();
    if (index >= 0 && index < ReplacementCount)
        ReplacementTexts[std::size_t(index)] = txtReplace->text();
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
        m_prompter.ShowError(QStringLiteral("Warning"),
                             QStringLiteral("One or more charachters were invalid and have been removed..."));
    }

    // The texts go in unchecked: the name builder drops those characters
    // from every name it builds.
    for (int i = 0; i < ReplacementCount; ++i)
        m_settings.*Replacements[i].field = ReplacementTexts[std::size_t(i)];
    m_settings.Format = cleaned;
    m_list.RefreshPreviews();
    m_settings.ConfirmRename = chkConfirm->isChecked();
    accept();
}

void frmSettings::done(int result)
{
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
    QDialog::done(result);
}

}  // namespace chiplore
