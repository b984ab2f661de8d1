#include "dialogs/frmabout.h"

#include <QDesktopServices>

namespace chiplore {

bool DesktopUrlOpener(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

frmAbout* frmAbout::Open(QWidget*, UrlOpener)
{
    return nullptr;
}

}  // namespace chiplore
