// Writes chiplore-cli's completion script for a shell into a file; the
// build runs it, so the scripts follow the option table.

#include "completion.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: chiplore-completion bash|zsh OUTPUT\n", stderr);
        return 2;
    }
    const QByteArray script = chiplore::cli::CompletionScript(argv[1]);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (script.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(script) != script.size() || !out.flush()) {
        std::fprintf(stderr, "chiplore-completion: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
