#pragma once

#include <QString>
#include <QVariant>

namespace quorvel {

// The installation's own files: the company file and Config.ini.
namespace installation {

// First line of \db\config.txt, or a null string when it cannot be read.
// The file is normally ANSI; a file that is valid UTF-8 is read as such.
QString readCompanyName();

// "Quorvel " + company name, or empty when the company file is unreadable.
QString applicationTitle(const QString &companyName);

QString configPath();

// A key of Config.ini and what it reads as when the file does not have it.
struct ConfigKey
{
    QString name;
    QVariant fallback;
};

// Every key of Config.ini the program reads or writes.
namespace config {
// Banco: the embedded database.
inline const ConfigKey DatabasePassword{QStringLiteral("Banco/Senha"), {}};
// Conexao: the directory that gives the server's address, and the server.
inline const ConfigKey DirectoryUrl{QStringLiteral("Conexao/DiretorioUrl"), {}};
inline const ConfigKey DirectoryUser{QStringLiteral("Conexao/DiretorioUsuario"), {}};
inline const ConfigKey DirectoryPassword{QStringLiteral("Conexao/DiretorioSenha"), {}};
inline const ConfigKey ApiUser{QStringLiteral("Conexao/ApiUsuario"), {}};
inline const ConfigKey ApiPassword{QStringLiteral("Conexao/ApiSenha"), {}};
// Atualizacao: the key that signs the program's updates.
inline const ConfigKey UpdatePublicKey{QStringLiteral("Atualizacao/ChavePublica"), {}};
// Suporte: "S" shows the settings and utilities buttons.
inline const ConfigKey ShowSupportButtons{QStringLiteral("Suporte/MostrarConfiguracoes"), {}};
// Catalogo: the web address the product pictures are fetched from.
inline const ConfigKey PictureStore{QStringLiteral("Catalogo/Imagens"), {}};
// Padrao: what the order window opens with.
inline const ConfigKey DefaultCnpj{QStringLiteral("Padrao/CNPJ"), QString()};
inline const ConfigKey DefaultTable{QStringLiteral("Padrao/Tabela"), QString()};
inline const ConfigKey DefaultTermCount{QStringLiteral("Padrao/Qtd_prazo"), QStringLiteral("1")};
inline const ConfigKey DefaultFont{QStringLiteral("Padrao/Font"), QStringLiteral("10")};
// "Padrao/Prazo<n>", n from 1 to 12: 7 days for the first, 0 for the others.
ConfigKey defaultTerm(int n);
// "Padrao/Colunas_<grid>_<font size>": the widths the clerk set by hand.
ConfigKey gridWidths(const QString &grid, int fontSize);
} // namespace config

// A key's value, its fallback when Config.ini does not have it.
QVariant configValue(const ConfigKey &key);
void setConfigValue(const ConfigKey &key, const QVariant &value);
// The same by the key's text, for keys made at run time by the tools.
QVariant configValue(const QString &key, const QVariant &fallback = QVariant());
void setConfigValue(const QString &key, const QVariant &value);
// Config.ini holds the database password and the server credentials: makes
// it readable by its owner alone when it is not already. Returns false when
// the file exists and its permissions could not be narrowed.
bool protectConfig();

QString databasePassword(); // config::DatabasePassword

} // namespace installation
} // namespace quorvel
