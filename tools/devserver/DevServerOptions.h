#pragma once

#include "UpdatesService.h"
#include "demodata/DemoData.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::devserver {

// How an operation fails when an operator asks for it.
enum class FaultKind {
    Status500, // HTTP 500 with an error text
    Status404, // HTTP 404
    NullBody,  // HTTP 200 with the body "null"
    Garbage,   // HTTP 200 with a body that is not JSON
    Slow,      // the normal answer after `slowSeconds`
    Drop,      // the connection is closed without an answer (Qt's HTTP client
               // resends once by itself on such a connection: one failed
               // attempt of the program takes two drops)
    Drip,      // the normal answer, its body sent one byte every `dripMs`
    Silent,    // the request is taken and never answered (until the server stops)
};

// `count` requests of `operation` fail with `kind`, then the operation
// answers normally again. Operation names: the TSMExemplo method names
// ("Login", "BuscaAtualizacao"...), "tarvo/login" and "tarvo/endereco" for
// the address directory, "*" for every operation. Compared without regard
// to case.
struct FaultRule
{
    QString operation;
    FaultKind kind = FaultKind::Status500;
    int count = 1;
};

// How one table of a "BuscaAtualizacao" answer is spoiled when an operator
// asks for it.
enum class TableFaultKind {
    Compac,     // "Compac" is not a packed text: it does not unpack
    FieldClass, // a column is described with a "fieldclass" outside the known list
    Kind,       // the first column that is not text is described as text
                // (the values still fit: a kind mismatch)
    Structure,  // the dataset's "Structure" is empty
    Long,       // the table's last row carries, in its first text column that
                // is not a key (else its first text column), a text one
                // character longer than the local column holds
    WrongTable, // the dataset inside names PEDIDO (the element still names the table)
    NoIndex,    // the dataset has no "Index"
    ExtraColumn, // the dataset carries a column the request did not ask for
                 // (PRODUTOS: the working order's QUANTIDADE; else COLUNA_EXTRA)
    Deep,       // a field name nested 200,000 arrays deep
    Bomb,       // "Compac" (about 250 KB) unpacks to 256 MiB of blanks
};

// The next `count` "BuscaAtualizacao" answers that include `table` carry it
// spoiled with `kind`; the other tables of those answers are normal.
struct TableFaultRule
{
    QString table;
    TableFaultKind kind = TableFaultKind::Compac;
    int count = 1;
};

struct DevServerOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0: a free port
    demo::Scale scale = demo::Scale::Small;
    quint32 seed = 1;
    int statusStepSeconds = 30; // an accepted order moves one status on per step
    QList<FaultRule> faults;
    QList<TableFaultRule> tableFaults;
    int badAddressCount = 0; // the directory's next N address answers do not decode
    int changePercent = 0;      // rows of `changeTables` changed once...
    int changeAfterSeconds = 0; // ...this long after the start
    QStringList changeTables = {QStringLiteral("ESTOQUE"), QStringLiteral("TABELA_PRECO_ITEM")};
    int exitAfterSeconds = 0;     // 0: run until stopped
    int tokenLifetimeSeconds = 0; // 0: tokens never expire
    int slowSeconds = 10;         // delay of a "slow" fault
    int dripMs = 200;             // pause between the bytes of a "drip" answer

    // Credentials the server and the directory accept. The defaults are the
    // demo values of the installation settings.
    QString directoryUser = QStringLiteral("quorveldiretorio");
    QString directoryPassword = QStringLiteral("tarvox");
    QString apiUser = QStringLiteral("quorvelapiclient");
    QString apiPassword = QStringLiteral("s3nh4-api-quorvel-demo-24");

    // Program update, runtime files and banners (see UpdatesService.h).
    UpdateOptions updates;
};

// "500", "404", "null", "garbage", "slow", "drop", "drip", "silent".
bool parseFaultKind(const QString &text, FaultKind *kind);
// "OPERATION:KIND:COUNT".
bool parseFaultRule(const QString &text, FaultRule *rule);

// "compac", "fieldclass", "kind", "structure", "long", "wrongtable",
// "noindex", "extracolumn", "deep", "bomb".
bool parseTableFaultKind(const QString &text, TableFaultKind *kind);
// "TABLE:KIND:COUNT", TABLE one of the synchronised tables.
bool parseTableFaultRule(const QString &text, TableFaultRule *rule);

// Reads the command line (without the program name):
//   --port N --scale small|large --seed S --status-step-seconds N
//   --fail OPERATION:KIND:COUNT (repeatable)
//   --bad-table TABLE:KIND:COUNT (repeatable) --bad-address COUNT
//   --change-percent P --change-after-seconds N --change-tables T1,T2
//   --exit-after-seconds N --token-lifetime-seconds N --slow-seconds N
//   --drip-ms N
//   --directory-user U --directory-password P --api-user U --api-password P
//   and the update options of UpdatesService.h
// Returns false with a message for an unknown option or a bad value.
bool parseArguments(const QStringList &arguments, DevServerOptions *options, QString *error);

QString usageText();

} // namespace quorvel::devserver
