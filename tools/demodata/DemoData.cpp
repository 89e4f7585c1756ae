/*
 * Cuts a generated demo data set down to what one user would receive and writes it into a local
 * database; it also holds the lookups and the CNPJ and EAN-13 checks that the generator and tests
 * share. forUser first builds sets from the user's customers (their cities, states, price tables
 * and visible promotions) and then keeps each table's rows through a per-table row test.
 * loadIntoDatabase runs forUser, reloads every table except PARAMETROS in its own transaction, and
 * finishes by writing the single settings row. Every table and column name is looked up in the
 * schema before any SQL is built.
 */
#include "DemoData.h"

#include "base/Clock.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SchemaNames.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace quorvel::demo {

QVariant Table::value(qsizetype row, const QString &columnName) const
{
    const int c = column(columnName);
    return c < 0 ? QVariant() : rows.at(row).at(c);
}

// Linear search by name that returns the first match. The pointer points into `tables`, so it
// stays valid only while that list is not resized. The non-const overload lets the generator edit
// a table in place.
const Table *DataSet::table(const QString &name) const
{
    for (const Table &t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

Table *DataSet::table(const QString &name)
{
    for (Table &t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Exact match on the id, first user in list order; nullptr when no user has it.
const User *DataSet::user(const QString &id) const
{
    for (const User &u : users)
        if (u.id == id)
            return &u;
    return nullptr;
}

namespace {
// Keeps only digit characters, so the formatted CNPJ "12.345.678/0001-95" and "12345678000195"
// both reduce to the same 14 digits.
QString digitsOf(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}
} // namespace

const User *DataSet::userByCnpj(const QString &cnpj) const
{
    const QString wanted = digitsOf(cnpj);
    // Input without digits matches nobody, even a user whose stored CNPJ also has no digits.
    if (wanted.isEmpty())
        return nullptr;
    // Users are searched in list order and each stored CNPJ is compared digits to digits, so
    // formatting on either side does not matter.
    for (const User &u : users)
        for (const QString &c : u.cnpjs)
            if (digitsOf(c) == wanted)
                return &u;
    return nullptr;
}

// Exact, case-sensitive match; on false `*scale` is left untouched, so callers keep their default.
bool parseScale(const QString &text, Scale *scale)
{
    if (text == QLatin1String("small")) {
        *scale = Scale::Small;
        return true;
    }
    if (text == QLatin1String("large")) {
        *scale = Scale::Large;
        return true;
    }
    return false;
}

// Slices the 14 digits as 2, 3, 3, 4 and 2 with separators between them. Any other length is
// returned unchanged, so callers can pass partial input without a check.
QString formatCnpj(const QString &digits)
{
    if (digits.size() != 14)
        return digits;
    return digits.left(2) + u'.' + digits.mid(2, 3) + u'.' + digits.mid(5, 3) + u'/' + digits.mid(8, 4) + u'-' + digits.right(2);
}

bool isValidCnpj(const QString &text)
{
    const QString d = digitsOf(text);
    // A CNPJ made of one repeated digit such as 00000000000000 would pass the checksum below,
    // since every sum is 0 and gives check digit 0, so it is rejected here.
    if (d.size() != 14 || d == QString(14, d.at(0)))
        return false;
    // Accepts only the bare 14 digits or the exact formatted form; "12.345.678/000195" has 14
    // digits but fails because it differs from formatCnpj's output.
    if (text.size() != 14 && text != formatCnpj(d))
        return false;
    static const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    // Round 0 weighs the first 12 digits and checks digit 12; round 1 weighs 13 and checks digit
    // 13. For 11222333000181 the first sum is 102, 102 % 11 = 3, so the digit must be 11 - 3 = 8.
    // The second sum is 120, remainder 10, giving 1. A remainder below 2 gives check digit 0.
    for (int round = 0; round < 2; ++round) {
        const int n = 12 + round;
        const int *w = round == 0 ? w1 : w2;
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += (d.at(i).unicode() - u'0') * w[i];
        const int r = sum % 11;
        if (d.at(n).unicode() - u'0' != (r < 2 ? 0 : 11 - r))
            return false;
    }
    return true;
}

bool isValidEan13(const QString &code)
{
    if (code.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        // QChar::isDigit also accepts digits of other scripts, whose code points lie above '9', so
        // the second test keeps only ASCII digits.
        if (!code.at(i).isDigit() || code.at(i).unicode() > u'9')
            return false;
        // Even positions weigh 1 and odd ones 3. For 7891234567895 the first 12 digits sum to 135,
        // so the check digit is (10 - 5) % 10 = 5. The outer % 10 turns a sum ending in 0 into
        // check digit 0 rather than 10.
        if (i < 12)
            sum += (code.at(i).unicode() - u'0') * (i % 2 ? 3 : 1);
    }
    return code.at(12).unicode() - u'0' == (10 - sum % 10) % 10;
}

const QStringList &synchronisedTables()
{
    // Built once on the first call by splitting the list on commas; later calls return the same
    // list.
    static const QStringList list = QStringLiteral(
        "PARAMETROS,BLOQUEIOS_GERAIS,CATEGORIA,CLIENTES,ESTADOS,FABRICANTE,GRUPO_PRODUTO,GRUPO_PRODUTO_PRAZO,"
        "PRODUTOS_BLO_CLIENTE,PRODUTOS_ST,TABELA_PRECO,TABELA_PRECO_CLIENTE,TABELA_PRECO_ITEM,TABELA_PROMOCIONAL,"
        "TABELA_PROMOCIONAL_CLIENTE,TABELA_PROMOCIONAL_ITEM,TABELA_PROMOCIONAL_ITEM_BRINDE,TABELA_PROMOCIONAL_TABELA,"
        "TITULOS,VENDAS_PENDENTES,PRODUTOS,ESTOQUE,DESC_ADICIONAL_ITEM,DESC_ADICIONAL_ITEM_BLOQUEIO,DESC_ADICIONAL")
                                          .split(u',');
    return list;
}

namespace {

using RowTest = std::function<bool(const Table &, const QVariantList &)>;

// A table without the column keeps none of its rows, because the test is false whenever the column
// index is negative.
RowTest columnIn(const QString &column, const QSet<QString> &values)
{
    return [column, values](const Table &t, const QVariantList &row) {
        const int c = t.column(column);
        return c >= 0 && values.contains(row.at(c).toString());
    };
}

// A null table or a missing column yields an empty set. An empty test takes the column's value
// from every row.
QSet<QString> columnValues(const Table *t, const QString &column, const RowTest &test = {})
{
    QSet<QString> out;
    if (!t)
        return out;
    const int c = t->column(column);
    if (c < 0)
        return out;
    for (const QVariantList &row : t->rows)
        if (!test || test(*t, row))
            out.insert(row.at(c).toString());
    return out;
}

} // namespace

// Every output table keeps its name and columns. A table named in `tests` keeps only rows passing
// its test; any other table (the product master, stock, reference tables) is copied whole.
DataSet forUser(const DataSet &data, const QString &userId)
{
    DataSet out;
    out.today = data.today;
    const User *user = data.user(userId);
    if (user)
        out.users = {*user};

    // The customer ids of the user, or an empty set for an unknown user, which makes every
    // customer-based test below fail.
    const QSet<QString> customers(user ? QSet<QString>(user->customerIds.begin(), user->customerIds.end()) : QSet<QString>());
    const RowTest ofCustomers = columnIn(QStringLiteral("CLIENTE_ID"), customers);
    // Cities and states of the user's customers only, so blocks and tax rows of regions the user
    // does not serve are dropped.
    const QSet<QString> cities = columnValues(data.table(QStringLiteral("CLIENTES")), QStringLiteral("CIDADE_ID"), ofCustomers);
    const QSet<QString> states = columnValues(data.table(QStringLiteral("CLIENTES")), QStringLiteral("UF"), ofCustomers);
    const QSet<QString> priceTables = columnValues(data.table(QStringLiteral("TABELA_PRECO_CLIENTE")), QStringLiteral("TABELA_ID"), ofCustomers);
    // Promotions meant for everyone (no customer list) or for one of the
    // user's customers.
    const QSet<QString> listed = columnValues(data.table(QStringLiteral("TABELA_PROMOCIONAL_CLIENTE")), QStringLiteral("TABELA_ID"));
    const QSet<QString> listedForUser =
        columnValues(data.table(QStringLiteral("TABELA_PROMOCIONAL_CLIENTE")), QStringLiteral("TABELA_ID"), ofCustomers);
    // With promotion 301 listing customers 1005 and 1010, promotion 302 listing none, and a user
    // serving 1010, both are kept. A promotion listing only other customers' ids is dropped.
    QSet<QString> promotions;
    for (const QString &id : columnValues(data.table(QStringLiteral("TABELA_PROMOCIONAL")), QStringLiteral("TABELA_ID")))
        if (!listed.contains(id) || listedForUser.contains(id))
            promotions.insert(id);
    const RowTest ofPromotions = columnIn(QStringLiteral("TABELA_ID"), promotions);

    QHash<QString, RowTest> tests;
    // PARAMETROS holds one row per user; only the row whose USUARIO_ID is this user's id survives,
    // which loadSettings later reads as its first row.
    tests.insert(QStringLiteral("PARAMETROS"), columnIn(QStringLiteral("USUARIO_ID"), {userId}));
    // The lambdas capture the sets above by reference; they are only called inside this function,
    // while those sets exist.
    tests.insert(QStringLiteral("BLOQUEIOS_GERAIS"), [&](const Table &t, const QVariantList &row) {
        const QString kind = row.at(t.column(QStringLiteral("TIPO"))).toString();
        const QString code = row.at(t.column(QStringLiteral("CODIGO_ID"))).toString();
        if (row.at(t.column(QStringLiteral("AUTORIZADO"))).toString() == QLatin1String("X"))
            return true;
        if (kind == QLatin1String("CLIENTE"))
            return customers.contains(code);
        if (kind == QLatin1String("CIDADE"))
            return cities.contains(code);
        if (kind == QLatin1String("UF"))
            return states.contains(code);
        return false;
    });
    // Tables tied to customers by CLIENTE_ID share the one customer test.
    for (const char *name : {"CLIENTES", "PRODUTOS_BLO_CLIENTE", "TABELA_PRECO_CLIENTE", "TITULOS", "VENDAS_PENDENTES"})
        tests.insert(QLatin1String(name), ofCustomers);
    tests.insert(QStringLiteral("ESTADOS"), columnIn(QStringLiteral("UF"), states));
    tests.insert(QStringLiteral("PRODUTOS_ST"), columnIn(QStringLiteral("UF"), states));
    for (const char *name : {"TABELA_PRECO", "TABELA_PRECO_ITEM", "GRUPO_PRODUTO_PRAZO"})
        tests.insert(QLatin1String(name), columnIn(QStringLiteral("TABELA_ID"), priceTables));
    for (const char *name : {"TABELA_PROMOCIONAL", "TABELA_PROMOCIONAL_ITEM", "TABELA_PROMOCIONAL_ITEM_BRINDE"})
        tests.insert(QLatin1String(name), ofPromotions);
    // A customer link of a promotion is kept only when both the promotion is visible and the
    // customer is the user's.
    tests.insert(QStringLiteral("TABELA_PROMOCIONAL_CLIENTE"), [&](const Table &t, const QVariantList &row) {
        return ofPromotions(t, row) && ofCustomers(t, row);
    });
    const RowTest promotionOfUser = columnIn(QStringLiteral("TABELA_PROMOCIONAL_ID"), promotions);
    const RowTest tableOfUser = columnIn(QStringLiteral("TABELA_ID"), priceTables);
    // Links between promotions and price tables need both sides visible; this table names the
    // promotion in TABELA_PROMOCIONAL_ID, so the shared TABELA_ID test does not apply.
    tests.insert(QStringLiteral("TABELA_PROMOCIONAL_TABELA"), [&](const Table &t, const QVariantList &row) {
        return promotionOfUser(t, row) && tableOfUser(t, row);
    });

    for (const Table &t : data.tables) {
        Table copy;
        copy.name = t.name;
        copy.columns = t.columns;
        // An unknown user leaves every table with its columns and no rows.
        if (user) {
            const RowTest test = tests.value(t.name);
            if (!test) {
                copy.rows = t.rows;
            } else {
                for (const QVariantList &row : t.rows)
                    if (test(t, row))
                        copy.rows.append(row);
            }
        }
        out.tables.append(std::move(copy));
    }
    return out;
}

namespace {

// The schema's names of `columnNames` in `table`; false with a message for
// a name the schema does not have.
bool schemaColumns(const db::TableName &table, const QStringList &columnNames, QList<db::ColumnName> *out, QString *error)
{
    for (const QString &name : columnNames) {
        const auto column = table.column(name);
        if (!column) {
            *error = QStringLiteral("Coluna desconhecida: %1.%2").arg(table.text(), name);
            return false;
        }
        *out << *column;
    }
    return true;
}

// Replaces all rows of one table inside a single transaction: delete, then insert each row with a
// prepared statement. Any failure rolls back, leaving the table as it was, and prefixes the
// message with the table name.
bool loadTable(QSqlDatabase db, const Table &table, const QDateTime &now, QString *error)
{
    const auto name = db::TableName::find(table.name);
    if (!name) {
        *error = QStringLiteral("Tabela desconhecida: %1").arg(table.name);
        return false;
    }
    QList<db::ColumnName> columns;
    if (!schemaColumns(*name, table.columns, &columns, error))
        return false;
    const auto stampColumn = name->column(u"DATA_ATUALIZACAO");
    // When the schema has DATA_ATUALIZACAO and the data set does not supply it, the column is
    // appended last and filled with `now` for every row.
    const bool stamp = stampColumn && !columns.contains(*stampColumn);
    if (stamp)
        columns << *stampColumn;
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");

    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    // Sets the message, rolls back and returns false, so each failing step below can simply return
    // fail(...).
    auto fail = [&](const QString &what) {
        *error = QStringLiteral("%1: %2").arg(table.name, what);
        db.rollback();
        return false;
    };
    {
        QSqlQuery clear(db);
        if (!clear.exec(QStringLiteral("DELETE FROM ") + name->text()))
            return fail(clear.lastError().text());
    }
    {
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(name->text(), db::joinNames(columns, QStringLiteral(",")), marks.join(u','))))
            return fail(insert.lastError().text());
        // Placeholders are bound by position in table.columns order, which matches the column list
        // built by schemaColumns; the stamp, when added, takes position n, right after them.
        const int n = int(table.columns.size());
        for (const QVariantList &row : table.rows) {
            for (int i = 0; i < n; ++i)
                insert.bindValue(i, row.at(i));
            if (stamp)
                insert.bindValue(n, now);
            if (!insert.exec())
                return fail(insert.lastError().text());
        }
    }
    if (!db.commit())
        return fail(db.lastError().text());
    return true;
}

// Writes the user's settings into the row with ID "1": the first row's values except ID, plus the
// user's authentication code and the load time. The row is updated when it exists, otherwise
// inserted.
bool loadSettings(QSqlDatabase db, const Table &table, const User &user, const QDateTime &now, QString *error)
{
    if (table.rows.isEmpty()) {
        *error = QStringLiteral("Sem parâmetros para o usuário %1").arg(user.id);
        return false;
    }
    const db::TableName settings = db::TableName::known(u"PARAMETROS");
    QStringList names;
    QVariantList values;
    // ID is skipped because the statement below sets or matches it itself.
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        if (table.columns.at(i) == QLatin1String("ID"))
            continue;
        names << table.columns.at(i);
        values << table.rows.first().at(i);
    }
    names << QStringLiteral("AUTENTICACAO") << QStringLiteral("DATA_ATUALIZACAO");
    values << user.authentication << now;
    QList<db::ColumnName> columns;
    if (!schemaColumns(settings, names, &columns, error))
        return false;

    try {
        db::Transaction transaction(db);
        const bool exists = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PARAMETROS WHERE ID='1'")).toInt() > 0;
        QSqlQuery q(db);
        QString sql;
        // joinNames with "=?," plus the trailing "=?" in the template produces "A=?,B=?,...,Z=?",
        // so values bind in column order.
        if (exists) {
            sql = QStringLiteral("UPDATE %1 SET %2=? WHERE ID='1'").arg(settings.text(), db::joinNames(columns, QStringLiteral("=?,")));
        } else {
            QStringList marks;
            // One more placeholder than columns, for the ID column appended after them, which the
            // extra value "1" below fills.
            for (qsizetype i = 0; i <= columns.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2,ID) VALUES (%3)")
                      .arg(settings.text(), db::joinNames(columns, QStringLiteral(",")), marks.join(u','));
            values << QStringLiteral("1");
        }
        // Prepare and exec failures are thrown as DbError and turned into a message prefixed with
        // PARAMETROS by the catch.
        if (!q.prepare(sql))
            throw db::DbError(q.lastError().text());
        for (qsizetype i = 0; i < values.size(); ++i)
            q.bindValue(int(i), values.at(i));
        if (!q.exec())
            throw db::DbError(q.lastError().text());
        transaction.commit();
    } catch (const db::DbError &e) {
        *error = QStringLiteral("PARAMETROS: %1").arg(e.message());
        return false;
    }
    return true;
}

} // namespace

bool loadIntoDatabase(const DataSet &data, QSqlDatabase db, const QString &userId, QString *error)
{
    QString scratch;
    // Lets callers pass a null error pointer; messages then go to `scratch` and are discarded.
    QString &message = error ? *error : scratch;
    const User *user = data.user(userId);
    if (!user) {
        message = QStringLiteral("Usuário desconhecido: %1").arg(userId);
        return false;
    }
    const DataSet mine = forUser(data, userId);
    const QDateTime now = Clock::now();
    // All load steps share one `now` for their stamps. PARAMETROS is skipped here and written last
    // by loadSettings, which updates its row instead of emptying the table.
    for (const Table &t : mine.tables) {
        if (t.name == QLatin1String("PARAMETROS"))
            continue;
        if (!loadTable(db, t, now, &message))
            return false;
    }
    const Table *settings = mine.table(QStringLiteral("PARAMETROS"));
    if (settings && !loadSettings(db, *settings, *user, now, &message))
        return false;
    return true;
}

} // namespace quorvel::demo
