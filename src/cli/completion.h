#pragma once

#include <QByteArray>

namespace chiplore::cli {

// The completion script for a shell ("bash" or "zsh"), made from the
// parser's option tables so that it offers what the parser takes; empty
// for a shell it has no script for.
QByteArray CompletionScript(const QByteArray& shell);

}  // namespace chiplore::cli
