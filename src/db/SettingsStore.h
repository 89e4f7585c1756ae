#pragma once

#include "base/Money.h"
#include "db/SettingKeys.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>

namespace quorvel::db {

// One-letter flags of the settings row: "S" is yes; "N", NULL and every
// other text are no. Written back as "S" or "N".
bool flagFromStored(const QVariant &stored);
QString flagToStored(bool on);

// The settings row as read, columns by name (in any case). Texts read NULL
// as empty, numbers as zero and moments as invalid; a column the row does
// not have reads as NULL, and `has` tells it apart.
class SettingsRecord
{
public:
    SettingsRecord() = default;
    explicit SettingsRecord(QSqlRecord record) : m_record(std::move(record)) {}

    bool has(const QString &column) const { return m_record.indexOf(column) >= 0; }
    QVariant value(const QString &column) const;
    QString text(const QString &column) const;
    bool flag(const QString &column) const { return flagFromStored(value(column)); }
    Money number(const QString &column) const { return Money::fromVariant(value(column)); }
    QDateTime moment(const QString &column) const;

    bool has(const setting::Key &key) const { return has(key.name()); }
    QVariant value(const setting::Key &key) const { return value(key.name()); }
    QString text(const setting::Key &key) const { return text(key.name()); }
    bool flag(const setting::Key &key) const { return flag(key.name()); }
    Money number(const setting::Key &key) const { return number(key.name()); }
    QDateTime moment(const setting::Key &key) const { return moment(key.name()); }

private:
    QSqlRecord m_record;
};

// The closed-promotion mode of the order being entered.
struct ClosedPackage
{
    bool closed = false;  // PROMOCAO_FECHADA
    QString paymentType;  // TIPO_PGTO_FECHADA
    QString tableId;      // TABELA_ID_FECHADA
};

// The three closed-package columns exactly as stored (NULL included), to be
// written back after a run that resets them.
struct ClosedPackageSnapshot
{
    QVariant closed;
    QVariant paymentType;
    QVariant tableId;
};

// The file integration with the pharmacy's own system, as the settings
// window edits it.
struct IntegrationFiles
{
    QString ordersFolder;      // DIR_PEDIDOS
    QString returnsFolder;     // DIR_RETORNOS
    QString invoicesFolder;    // DIR_NOTAS
    QString reportsFolder;     // DIR_RELATORIOS
    QString orderFileName;     // NOME_ARQ_PED
    QString returnFileName;    // NOME_ARQ_RET
    QString invoiceFileName;   // NOME_ARQ_NOT
    QString reportFileName;    // NOME_ARQ_REL
    QString orderExtension;    // EXTENCAO_PED
    QString returnExtension;   // EXTENCAO_RET
    QString invoiceExtension;  // EXTENCAO_NOT
    QString reportExtension;   // EXTENCAO_REL
    QString layout;            // LAYOUT_INTEGRACAO: "0", "1", "2" ("-1" written for none)
    QString instalments;       // PARCELAS_LAYOUT
    QString returnState;       // STATUS_RETORNO: "P" order files, "N" invoice files too
    bool integrated = false;   // INTEGRADO
    bool startWithSession = false; // INICIAR_COM_WINDOWS

    bool operator==(const IntegrationFiles &) const = default;
};

// The two refresh moments the worker decides on; invalid when NULL.
struct RefreshMoments
{
    QDateTime full;  // DATA_HORA_ATUALIZACAO
    QDateTime stock; // DATA_HORA_ATUALIZACAO_ESTOQUE
};

// The settings row's ID: the record is one row with this ID, created by
// the schema upgrade and from then on only updated.
inline const QString kSettingsRowId = QStringLiteral("1");

// The only owner of the SQL of PARAMETROS, the single-row settings record.
// Every statement updates without a WHERE clause: the table holds one row.
// Every method throws DbError when the database refuses the statement.
class SettingsStore
{
public:
    explicit SettingsStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // The whole row; nothing when the table is empty.
    std::optional<SettingsRecord> read() const;

    // VERSAO: the program version the database was last upgraded for.
    QString version() const;
    // Records the version on the row (ID "1"), or creates the row with
    // only these two columns when the table is empty.
    void recordVersion(const QString &version);

    // USUARIO_ID as stored; empty without a row.
    QString userId() const;
    // AUTENTICACAO.
    QString authentication() const;
    // What a login answer carries; the values it does not carry stay.
    void storeLogin(const std::optional<QString> &userId, const std::optional<QString> &status,
                    const std::optional<QString> &authentication);

    // TIPO_CONEXAO: "Interna" or "Externa".
    QString connectionKind() const;
    void setConnectionKind(const QString &kind);
    // ENDERECO_CONEXAO, the encoded address the directory delivered.
    void setServerAddress(const QString &address);
    void forgetServerAddress();

    // DATA_HORA_ATUALIZACAO: invalid when never synchronised.
    QDateTime lastFullUpdate() const;
    // Empties it, so that the next synchronisation is a full one.
    void forgetLastFullUpdate();
    std::optional<RefreshMoments> refreshMoments() const;
    // A finished synchronisation: a full one sets both moments to now, a
    // stock refresh only the stock moment.
    void markSynchronised(bool full);
    // DATA_HORA_ABERTURA_ESTOQUE_NOVO: when the back-in-stock list was
    // last announced.
    QDateTime backInStockAnnounced() const;
    void setBackInStockAnnounced(const QDateTime &when);

    ClosedPackage closedPackage() const;
    // Each stored order and each cancel leave the closed mode.
    void resetClosedPackage();
    ClosedPackageSnapshot closedPackageSnapshot() const;
    void restoreClosedPackage(const ClosedPackageSnapshot &snapshot);

    // INTEGRADO; false when the row or the column (a file not yet
    // upgraded) is missing.
    bool integrated() const;
    // Nothing when the table is empty.
    std::optional<IntegrationFiles> integrationFiles() const;
    // The settings window's seventeen columns in one statement.
    void saveIntegrationFiles(const IntegrationFiles &files);

private:
    QVariant column(const char *sql) const;

    QSqlDatabase m_db;
};

} // namespace quorvel::db
