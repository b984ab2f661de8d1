#pragma once

#include "dialogs/ownerdialog.h"
#include "nsf/nsfheader.h"
#include "settings/appsettings.h"

#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace chiplore {

class Prompter;

// Edits the naming format, the replacement texts, the confirmation switch,
// what a batch does with a name in use, plain-ASCII names and how header
// texts are read; only Ok applies them. Under the format, the name one
// listed file would get follows every edit.
class frmSettings final : public OwnerDialog {
    Q_OBJECT

public:
    // Opens the dialog on a copy of the settings, disabling the main window
    // until it closes. The preview shows the name the file at previewPath
    // would get (empty: no file is listed). Ok hands the edited settings
    // over (applied) and closes the dialog (accepted); the caller applies
    // them.
    static frmSettings* Open(QWidget* mainWindow, const AppSettings& settings, Prompter& prompter,
                             const QByteArray& previewPath = QByteArray());

    // The drop-down's items, in the order of m_replacementTexts.
    static constexpr int ReplacementCount = 9;

signals:
    // Ok: the settings as edited, before the dialog closes.
    void applied(const chiplore::AppSettings& edited);

private slots:
    void cmbReplace_Click();
    void txtReplace_Change();
    void cmdOk_Click();
    // The preview and the format's warning, from what the boxes hold now.
    void UpdatePreview();
    // Reads the previewed file's header again, as the chosen reading reads it.
    void ReadPreviewHeader();

private:
    frmSettings(QWidget* mainWindow, const AppSettings& settings, Prompter& prompter,
                const QByteArray& previewPath);
    void BuildControls();
    void FitTexts();
    void Load();

    AppSettings m_settings;  // the working copy Ok hands over
    Prompter& m_prompter;

    // The working copy of the nine replacement texts, by drop-down item.
    std::array<QString, ReplacementCount> m_replacementTexts;
    // The file the preview is built for (empty: none listed), and its header.
    QByteArray m_previewPath;
    NsfHeader m_previewHeader;
    bool m_previewRead = false;

    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtFormat = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblPreview = nullptr;
    QLabel* lblFormatWarning = nullptr;
    QGroupBox* Frame6 = nullptr;
    QComboBox* cmbReplace = nullptr;
    QLineEdit* txtReplace = nullptr;
    QGroupBox* Frame5 = nullptr;
    QCheckBox* chkConfirm = nullptr;
    QWidget* Frame8 = nullptr;  // the name-in-use label and drop-down, side by side
    QComboBox* cmbNameInUse = nullptr;
    QCheckBox* chkPlainAscii = nullptr;
    QGroupBox* Frame7 = nullptr;
    QComboBox* cmbEncoding = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace chiplore
