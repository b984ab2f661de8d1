/*
 * Builds shell completion scripts as text, one generator for bash and one for zsh, with the
 * requested shell's name choosing between them. Both walk the same command and option tables and
 * write one case branch per command, then set those branches into a fixed script body. The word
 * lists for commands and encodings are shared, so the two shells offer the same ones. Nothing is
 * kept between calls.
 */
#include "completion.h"

#include "common/headercodec.h"
#include "options.h"

namespace chiplore::cli {

namespace {

QByteArray CommandWords()
{
    QByteArray words;
    for (Command command : Commands())
        words += QByteArray(CommandNameOf(command)) + ' ';
    // The loop leaves a space after each name, so "help" joins on as a separate word; it is added
    // by hand and gets its own branch in both scripts.
    return words + "help";
}

QByteArray EncodingWords()
{
    QByteArray words;
    for (HeaderEncoding encoding : {HeaderEncoding::Windows1252, HeaderEncoding::ShiftJis,
                                    HeaderEncoding::Utf8, HeaderEncoding::Auto})
        words += (words.isEmpty() ? "" : " ") + HeaderEncodingName(encoding).toLatin1();
    return words;
}

// Each branch sets $flags and $values for the command typed. The script then looks for $prev in
// $values with spaces around both, so only a whole option name matches: after --encoding it offers
// the encodings, after another value option file names. A flag in $prev falls through to the
// ordinary choice between options and files.
QByteArray BashScript()
{
    QByteArray cases;
    for (Command command : Commands()) {
        QByteArray flags, values;
        for (const OptionName& option : CommandOptions(command)) {
            QByteArray& list = option.takesValue ? values : flags;
            list += (list.isEmpty() ? "" : " ") + QByteArray(option.name);
        }
        cases += "    " + QByteArray(CommandNameOf(command)) + ") flags=\"" + flags
                 + "\"; values=\"" + values + "\" ;;\n";
    }
    return "# bash completion for chiplore-cli (made from its option table at build time)\n"
           "_chiplore_cli()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local flags values\n"
           "    COMPREPLY=()\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        COMPREPLY=($(compgen -W \""
           + CommandWords()
           + " --help --version\" -- \"$cur\"))\n"
             "        return\n"
             "    fi\n"
             "    case ${COMP_WORDS[1]} in\n"
             "    help) [ \"$COMP_CWORD\" -eq 2 ] && COMPREPLY=($(compgen -W \""
           + CommandWords()
           + "\" -- \"$cur\"))\n"
             "        return ;;\n"
           + cases
           + "    *) return ;;\n"
             "    esac\n"
             "    case \" $values \" in\n"
             "    *\" $prev \"*)\n"
             "        if [ \"$prev\" = --encoding ]; then\n"
             "            COMPREPLY=($(compgen -W \""
           + EncodingWords()
           + "\" -- \"$cur\"))\n"
             "        else\n"
             "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
             "        fi\n"
             "        return ;;\n"
             "    esac\n"
             "    if [[ $cur == -* ]]; then\n"
             "        COMPREPLY=($(compgen -W \"$flags $values\" -- \"$cur\"))\n"
             "    else\n"
             "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
             "    fi\n"
             "}\n"
             "complete -o filenames -o bashdefault -F _chiplore_cli chiplore-cli\n";
}

QByteArray ZshScript()
{
    QByteArray cases;
    for (Command command : Commands()) {
        // With -S, _arguments stops offering options after a bare "--".
        cases += "    " + QByteArray(CommandNameOf(command)) + ")\n        _arguments -S";
        for (const OptionName& option : CommandOptions(command)) {
            const QByteArray name(option.name);
            // A bare name is a flag; the ":message:action" suffix makes _arguments expect a value
            // and says how to complete it.
            if (!option.takesValue)
                cases += " '" + name + "'";
            else if (name == "--encoding")
                cases += " '" + name + ":encoding:(" + EncodingWords() + ")'";
            else
                cases += " '" + name + ":value:_files'";
        }
        cases += " '*:file:_files' ;;\n";
    }
    // Shifting words and lowering CURRENT together makes the command words[1], as _arguments
    // expects. For "chiplore-cli help x", CURRENT goes from 3 to 2, hence the test for 2 under
    // help.
    return "#compdef chiplore-cli\n"
           "# zsh completion for chiplore-cli (made from its option table at build time)\n"
           "_chiplore_cli()\n"
           "{\n"
           "    if (( CURRENT == 2 )); then\n"
           "        compadd -- "
           + CommandWords()
           + " --help --version\n"
             "        return\n"
             "    fi\n"
             "    shift words\n"
             "    (( CURRENT-- ))\n"
             "    case $words[1] in\n"
             "    help) (( CURRENT == 2 )) && compadd -- "
           + CommandWords() + " ;;\n" + cases
           + "    esac\n"
             "}\n"
             "_chiplore_cli \"$@\"\n";
}

}  // namespace

QByteArray CompletionScript(const QByteArray& shell)
{
    if (shell == "bash")
        return BashScript();
    if (shell == "zsh")
        return ZshScript();
    // The match is exact and case-sensitive, so "Bash" also ends here.
    return QByteArray();
}

}  // namespace chiplore::cli
