/*
 * Reads the few options the program answers on its own: version and help texts, and the target
 * file of the support bundle. Both scans start after the program name and skip null entries, so a
 * caller can pass argc and argv as main received them.
 */
#include "base/CommandLine.h"

#include <cstring>

namespace quorvel {

QString versionText()
{
    // QUORVEL_VERSION is a string literal supplied to the compiler and joined to the text at
    // compile time.
    return QStringLiteral("Quorvel " QUORVEL_VERSION "\n");
}

QString helpText()
{
    return QStringLiteral(
        "Uso: quorvel [--help | --version | --support-bundle ARQUIVO]\n"
        "\n"
        "Emissão de pedidos para distribuidoras, sobre o banco de dados local da instalação.\n"
        "\n"
        "  -h, --help                 mostra esta ajuda e sai\n"
        "  -v, --version              mostra a versão e sai\n"
        "  --support-bundle ARQUIVO   grava em ARQUIVO (.tar.gz) os logs, as versões e as contagens\n"
        "                             de linhas do banco, sem senhas, para o suporte, e sai\n"
        "\n"
        "Pasta do programa (banco de dados, Config.ini, db/config.txt, banners, pastas de integração):\n"
        "  QUORVEL_HOME, quando definida; senão, instalado por pacote, a pasta de dados do usuário\n"
        "  ($XDG_DATA_HOME/Quorvel, normalmente ~/.local/share/Quorvel), criada na primeira execução\n"
        "  a partir de /etc/quorvel; senão, a pasta do executável.\n");
}

std::optional<QString> supportBundleArgument(int argc, const char *const *argv)
{
    // sizeof kOption - 1 is the option length without its terminator, 16.
    static const char kOption[] = "--support-bundle";
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!arg || std::strncmp(arg, kOption, sizeof kOption - 1) != 0)
            continue;
        const char *rest = arg + sizeof kOption - 1;
        // "--support-bundle=out.tar.gz" gives "out.tar.gz"; "--support-bundle=" gives an empty
        // text.
        if (*rest == '=')
            return QString::fromLocal8Bit(rest + 1);
        // A longer word with the same start, such as "--support-bundlex", is not this option, so
        // the search goes on.
        if (*rest != '\0')
            continue;
        // The next argument is taken as the file whatever it looks like, even "--help"; with none
        // left the result is an empty text.
        return i + 1 < argc && argv[i + 1] ? QString::fromLocal8Bit(argv[i + 1]) : QString();
    }
    return std::nullopt;
}

std::optional<QString> commandLineAnswer(int argc, const char *const *argv)
{
    // Scans left to right, so in "-h --version" the help text wins.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!arg)
            continue;
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0)
            return versionText();
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return helpText();
    }
    return std::nullopt;
}

} // namespace quorvel
