#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

namespace chiplore {

// Hands an address to the desktop; false when nothing opened it.
using UrlOpener = std::function<bool(const QUrl&)>;
bool DesktopUrlOpener(const QUrl& url);

// The product name, its version and the maker's two links.
class frmAbout final : public QDialog {
    Q_OBJECT

public:
    // Opens the dialog, disabling the main window until it closes.
    static frmAbout* Open(QWidget* mainWindow, UrlOpener opener = DesktopUrlOpener);

private:
    frmAbout() = default;
};

}  // namespace chiplore
