#pragma once

#include "dialogs/ownerdialog.h"
#include "nsf/nsfheader.h"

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

// Edits the naming format, the replacement texts, the confirmation switch,
// what a batch does with a name in use, plain-ASCII names and how header
// texts are read; only Ok applies them. Under the format, the name one
// listed file would get follows every edit.
class frmSettings final : public OwnerDialog {
    Q_OBJECT

public:
    // Opens the dialog, disabling the main window until it closes. The
    // preview shows the name of previewRow's file, else the first row's.
    static frmSettings* Open(QWidget* mainWindow, AppSettings& settings, FileList& list,
                             Prompter& prompter, int previewRow = -1);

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
    // The preview and the format's warning, from what the boxes hold now.
    void UpdatePreview();
    // Reads the previewed file's header again, as the chosen reading reads it.
    void ReadPreviewHeader();

private:
    frmSettings(QWidget* mainWindow, AppSettings& settings, FileList& list, Prompter& prompter,
                int previewRow);
    void BuildControls();
    void FitTexts();
    void Load();

    AppSettings& m_settings;
    FileList& m_list;
    Prompter& m_prompter;

    // The working copy of the nine replacement texts, by drop-down item.
    std::array<QString, ReplacementCount> m_replacementTexts;
    // The file the preview is built for (-1: none listed), and its header.
    int m_previewRow = -1;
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
