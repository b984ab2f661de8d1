#pragma once

#include "dialogs/ownerdialog.h"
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

// Edits the naming format, the replacement texts, the confirmation switch
// and how header texts are read; only Ok applies them.
class frmSettings final : public OwnerDialog {
    Q_OBJECT

public:
    // Opens the dialog on a copy of the settings, disabling the main window
    // until it closes. Ok hands the edited settings over (applied) and
    // closes the dialog (accepted); the caller applies them.
    static frmSettings* Open(QWidget* mainWindow, const AppSettings& settings, Prompter& prompter);

    // The drop-down's items, in the order of m_replacementTexts.
    static constexpr int ReplacementCount = 9;

signals:
    // Ok: the settings as edited, before the dialog closes.
    void applied(const chiplore::AppSettings& edited);

private slots:
    void cmbReplace_Click();
    void txtReplace_Change();
    void cmdOk_Click();

private:
    frmSettings(QWidget* mainWindow, const AppSettings& settings, Prompter& prompter);
    void BuildControls();
    void FitTexts();
    void Load();

    AppSettings m_settings;  // the working copy Ok hands over
    Prompter& m_prompter;

    // The working copy of the nine replacement texts, by drop-down item.
    std::array<QString, ReplacementCount> m_replacementTexts;

    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtFormat = nullptr;
    QLabel* lblInfo = nullptr;
    QGroupBox* Frame6 = nullptr;
    QComboBox* cmbReplace = nullptr;
    QLineEdit* txtReplace = nullptr;
    QGroupBox* Frame5 = nullptr;
    QCheckBox* chkConfirm = nullptr;
    QGroupBox* Frame7 = nullptr;
    QComboBox* cmbEncoding = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace chiplore
