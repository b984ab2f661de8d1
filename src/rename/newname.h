#pragma once

#include "nsf/nsfheader.h"

#include <QString>

namespace chiplore {

struct AppSettings;

// The texts of the extra sound chips the header flags, in bit order, joined
// without separators; empty when none of the six chip bits is set.
QString ChipText(const NsfHeader& header, const AppSettings& settings);

// The file name (without folder) the naming format gives this header. Always
// ends in ".nsf" in some letter case (".nsfe" for an NSFe file) and never
// holds any of \ / : * ? < > | " nor a control character (U+0000 to U+001F,
// U+007F).
QString BuildNewName(const NsfHeader& header, const AppSettings& settings);

// A name with the extension its kind of file takes, as BuildNewName ends
// its names: ".nsf" added unless it ends so; for an NSFe file that ".nsf"
// becomes ".nsfe".
QString WithExtension(const QString& name, FileKind kind);

// True when the name's last four characters are ".nsf" in any letter case.
bool HasNsfExtension(const QString& name);

// True for the nine characters and the control characters no new name may
// hold.
bool IsRemovedNameChar(QChar ch);

// True for U+0000 to U+001F and U+007F.
bool IsControlChar(QChar ch);

}  // namespace chiplore
