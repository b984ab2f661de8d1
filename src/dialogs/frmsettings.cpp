#include "dialogs/frmsettings.h"

namespace chiplore {

frmSettings* frmSettings::Open(QWidget*, AppSettings&, FileList&, Prompter&)
{
    return nullptr;
}

}  // namespace chiplore
