#pragma once

#include "nsf/nsfheader.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace chiplore {

struct AppSettings;

// The texts of the extra sound chips the header flags, in bit order, joined
// without separators; empty when none of the six chip bits is set.
QString ChipText(const NsfHeader& header, const AppSettings& settings);

// The file name (without folder) the naming format gives this header: its
// five codes and, beside them, the fields of nametemplate.h. Always
// ends in ".nsf" in some letter case (".nsfe" for an NSFe file) and never
// holds any of \ / : * ? < > | " nor a control character (U+0000 to U+001F,
// U+007F).
QString BuildNewName(const NsfHeader& header, const AppSettings& settings);

// The field names a naming format's "%{...}" knows (see nametemplate.h):
// title, artist, copyright, year, company, ripper, songs, chips, kind and
// folder.
bool IsNewNameField(QStringView name);

// A field's own text for a header: empty when it is unknown (a text that is
// empty, "?" or "<?>"); songs in decimal, chips as ChipNames gives them,
// kind "nsf", "nsf2" or "nsfe", folder the name of the file's folder.
QString NewNameField(const NsfHeader& header, QStringView name);

// Each "%{" of a naming format that makes no field, as written ("%{foo}").
QStringList UnknownNameFields(const QString& format);

// A name with the extension its kind of file takes, as BuildNewName ends
// its names: ".nsf" added unless it ends so; for an NSFe file that ".nsf"
// becomes ".nsfe".
QString WithExtension(const QString& name, FileKind kind);

// The name with " (number)" put before its ending (".nsf" or ".nsfe" in
// any letter case; at the very end when it has neither): "Name (2).nsf".
QString NumberedName(const QString& name, int number);
QByteArray NumberedName(const QByteArray& name, int number);
// The number n (2 or more) for which numbered is NumberedName(name, n),
// else 0.
int DuplicateNumber(QByteArrayView name, QByteArrayView numbered);
// Where the ending of a name begins: before ".nsfe" or ".nsf" (any letter
// case) at its end, else its size.
qsizetype NameEndingAt(QByteArrayView name);

// True when the name's last four characters are ".nsf" in any letter case.
bool HasNsfExtension(const QString& name);

// True for the nine characters and the control characters no new name may
// hold.
bool IsRemovedNameChar(QChar ch);

// True for U+0000 to U+001F and U+007F.
bool IsControlChar(QChar ch);

}  // namespace chiplore
