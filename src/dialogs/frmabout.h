#pragma once

#include "dialogs/ownerdialog.h"

#include <QUrl>

#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace chiplore {

// Hands an address to the desktop; false when nothing opened it.
using UrlOpener = std::function<bool(const QUrl&)>;
bool DesktopUrlOpener(const QUrl& url);

// The product name, its version and the maker's two links.
class frmAbout final : public OwnerDialog {
    Q_OBJECT

public:
    // Opens the dialog, disabling the main window until it closes.
    static frmAbout* Open(QWidget* mainWindow, UrlOpener opener = DesktopUrlOpener);

    // The mail link's target: a new message to the maker about the program.
    static QUrl MailUrl();
    static QUrl HomepageUrl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void Label10_Click();
    void Label9_Click();

private:
    frmAbout(QWidget* mainWindow, UrlOpener opener);
    void BuildControls();

    UrlOpener m_opener;

    QGroupBox* Frame1 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label12 = nullptr;
    QPushButton* Command1 = nullptr;
};

}  // namespace chiplore
