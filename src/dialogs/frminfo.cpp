#include "dialogs/frminfo.h"

namespace chiplore {

frmInfo* frmInfo::Open(QWidget*, FileList&, int, const AppSettings&, Prompter&, FileSystem&)
{
    return nullptr;
}

}  // namespace chiplore
