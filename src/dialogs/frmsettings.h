#pragma once

#include "dialogs/ownerdialog.h"

#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace chiplore {

struct AppSettings;
class FileList;
class Prompter;

// Edits the naming format, the replacement texts, the confirmation switch
// and how header texts are read; only Ok applies them.
class frmSettings final : public OwnerDialog {
    Q_OBJECT

public:
    // Opens the dialog, disabling the main window until it closes.
    static frmSettings* Open(QWidget* mainWindow, AppSettings& settings, FileList& list,
                             Prompter& prompter);

    // The drop-down's items, in the order of m_replacementTexts.
    static constexpr int ReplacementCount = 9;

signals:
    // Ok has brought the edits into the settings, before the previews are
    // made anew.
    void applied();

private slots:
    void cmbReplace_Click();
    void txtReplace_Change();
    void cmdOk_Click();

private:
    frmSettings(QWidget* mainWindow, AppSettings& settings, FileList& list, Prompter& prompter);
    void BuildControls();
    void FitTexts();
    void Load();

    AppSettings& m_settings;
    FileList& m_list;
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
