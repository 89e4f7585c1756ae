/*
 * Turns item lists that the user picks into database writes, and writes the product dictionary.
 * Text files are cut into two-field entries by readTextItems and workbooks by the two row walkers;
 * quantityEntries or customerCodeEntries then clean the fields, and applyQuantities or
 * storeCustomerCodes write them. The import functions chain these steps for one whole file. Each
 * returns an ItemFileResult with the entries written, the line where reading stopped and any open
 * error. exportProductDictionary reads every distinct product row into memory before it opens the
 * output file.
 */
#include "integration/ItemImport.h"

#include "base/Log.h"
#include "base/Money.h"
#include "base/ProgramFolder.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "integration/AnsiText.h"
#include "integration/TextFormat.h"
#include "integration/Workbook.h"
#include "order/WorkingOrder.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace quorvel::integration {

TextItemList readTextItems(QByteArrayView content)
{
    TextItemList out;
    int number = 0;
    // The counter also advances on blank lines, so stoppedAtLine and ItemEntry::line match the
    // line numbers the user sees in the file.
    for (QString line : ansiLines(content)) {
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        // Every separator becomes ";" before splitting, so "789=12", "789:12" and "789\t12" all
        // give the fields "789" and "12". Fields after the second are ignored.
        line.replace(QLatin1Char('='), QLatin1Char(';')).replace(QLatin1Char(':'), QLatin1Char(';')).replace(QLatin1Char('\t'), QLatin1Char(';'));
        const QStringList fields = line.split(QLatin1Char(';'));
        // "123;" has nothing after its only separator: no second field.
        if (fields.size() < 2 || (fields.size() == 2 && fields[1].isEmpty())) {
            // A line such as "789" or "789;" ends the read. Later lines are never looked at, even
            // valid ones, and the entries already collected are kept.
            out.stoppedAtLine = number;
            break;
        }
        out.entries.append({number, fields[0], fields[1]});
    }
    return out;
}

QList<ItemEntry> orderWorkbookEntries(const Workbook &book)
{
    QList<ItemEntry> out;
    // A2 gates the whole sheet, so a sheet with only row 1 filled gives nothing. Row 1 is always
    // appended before the loop tests anything, even when A1 is empty.
    if (book.cell(2, 1).isEmpty())
        return out;
    int row = 1;
    do {
        out.append({row, book.cell(row, 1), book.cell(row, 2)});
        ++row;
    } while (row <= Workbook::MaxRows && !book.cell(row, 1).isEmpty());
    return out;
}

QList<ItemEntry> customerCodeWorkbookEntries(const Workbook &book)
{
    QList<ItemEntry> out;
    // Every row up to activeRow is taken, empty or not. Rows without a usable code or bar code are
    // dropped later by customerCodeEntries.
    for (int row = 1; row <= book.activeRow(); ++row)
        out.append({row, book.cell(row, 1), book.cell(row, 2)});
    return out;
}

QString cleanBarCode(const QString &text)
{
    return digitsOnly(text);
}

QString cleanQuantity(const QString &text)
{
    QString quantity = text;
    // Dots are taken as thousands separators before the comma decimal is parsed: "1.234,6" becomes
    // "1234,6" and rounds to "1235". When parsing fails, the text goes straight to digitsOnly, so
    // "12 un" gives "12".
    quantity.remove(QLatin1Char('.'));
    if (const auto number = parseDecimal(quantity, QLatin1Char(','))) {
        const QString whole = number->roundedWhole();
        quantity = whole == QLatin1String("0") ? QString() : whole;
    }
    return digitsOnly(quantity);
}

std::optional<QString> cleanInternalCode(const QString &text)
{
    const QString digits = digitsOnly(text);
    if (digits.isEmpty())
        return std::nullopt;
    qsizetype lead = 0;
    // Strips leading zeros but always keeps the last digit. "0000" keeps "0" and pads to
    // "0000000"; "00012345678" becomes "12345678", which is longer than seven and is not cut.
    while (lead < digits.size() - 1 && digits[lead] == QLatin1Char('0'))
        ++lead;
    return padLeft(digits.mid(lead), 7);
}

QList<QuantityEntry> quantityEntries(const QList<ItemEntry> &entries)
{
    QList<QuantityEntry> out;
    for (const ItemEntry &e : entries) {
        const QString barCode = cleanBarCode(e.first);
        // An entry with no digit in its bar code is dropped here. An empty quantity is still kept,
        // and applyQuantities skips it later.
        if (!barCode.isEmpty())
            out.append({barCode, cleanQuantity(e.second)});
    }
    return out;
}

QList<CustomerCodeEntry> customerCodeEntries(const QList<ItemEntry> &entries)
{
    QList<CustomerCodeEntry> out;
    for (const ItemEntry &e : entries) {
        const auto code = cleanInternalCode(e.first);
        const QString barCode = cleanBarCode(e.second);
        if (code && !barCode.isEmpty())
            out.append({*code, barCode});
    }
    return out;
}

bool hasOrderUnderEdit(const QSqlDatabase &db)
{
    return order::OrderStore(db).orderUnderEdit().has_value();
}

int applyQuantities(const QSqlDatabase &db, const QList<QuantityEntry> &entries)
{
    int applied = 0;
    order::WorkingOrder working(db);
    for (const QuantityEntry &e : entries) {
        // QUANTIDADE is an INTEGER: an empty or oversized quantity cannot
        // be stored and the product keeps what it had.
        bool ok = false;
        // An empty quantity fails toLongLong. A value such as "3000000000" parses but is above
        // 2147483647, so it is skipped. Negative values cannot arrive, because cleanQuantity keeps
        // digits only.
        const qint64 quantity = e.quantity.toLongLong(&ok);
        if (!ok || quantity > std::numeric_limits<qint32>::max())
            continue;
        try {
            working.setQuantityByBarCode(e.barCode, quantity);
            // The count is per entry whose call did not throw, not per product row changed.
            ++applied;
        } catch (const db::DbError &error) {
            qCWarning(lcIntegration) << "item import: quantity of bar code" << e.barCode << "not written:" << error.message();
        }
    }
    return applied;
}

int storeCustomerCodes(const QSqlDatabase &db, const QString &customerId, const QList<CustomerCodeEntry> &entries,
                       const std::function<void(int)> &progress)
{
    int stored = 0;
    // All writes share one transaction, committed once after the loop.
    db::Transaction tx(db);
    QSqlQuery find(db);
    QSqlQuery update(db);
    QSqlQuery insert(db);
    find.setForwardOnly(true);
    // The three statements are prepared once and bound again for each entry. When any of them
    // fails to prepare, nothing is written and 0 is returned.
    const bool prepared =
        find.prepare(QStringLiteral("select * from produtos_cliente where cliente_id=:cliente_id and produto_id=:produto_id"))
        && update.prepare(QStringLiteral("update produtos_cliente set codigo_barra=:codigo_barra where produto_id=:produto_id and cliente_id=:cliente_id"))
        && insert.prepare(QStringLiteral("insert into produtos_cliente (cliente_id,produto_id,codigo_barra)values(:cliente_id,:produto_id,:codigo_barra)"));
    if (!prepared)
        return 0;
    int done = 0;
    for (const CustomerCodeEntry &e : entries) {
        find.bindValue(QStringLiteral(":cliente_id"), customerId);
        find.bindValue(QStringLiteral(":produto_id"), e.code);
        bool exists = false;
        // A failed lookup skips the write for this entry but still advances progress. finish()
        // releases the select's result before the update or insert runs on the same connection.
        if (find.exec()) {
            exists = find.next();
            find.finish();
            // The existence of a (customer, code) row picks between update and insert, so the same
            // code twice in a file is inserted once and then updated.
            QSqlQuery &write = exists ? update : insert;
            write.bindValue(QStringLiteral(":cliente_id"), customerId);
            write.bindValue(QStringLiteral(":produto_id"), e.code);
            write.bindValue(QStringLiteral(":codigo_barra"), e.barCode);
            if (write.exec())
                ++stored;
        }
        // Progress counts handled entries, failed ones included, so the last call passes
        // entries.size().
        if (progress)
            progress(++done);
    }
    tx.commit();
    return stored;
}

namespace {

std::optional<QByteArray> readWholeFile(const QString &path, ItemFileResult &result)
{
    QFile file(path);
    // The error carries the path and Qt's reason. nullopt tells the caller to return the result as
    // it stands.
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Não foi possível ler \"%1\": %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

ItemFileResult importQuantitiesFromText(const QSqlDatabase &db, const QString &path)
{
    ItemFileResult result;
    const auto content = readWholeFile(path, result);
    if (!content)
        return result;
    const TextItemList list = readTextItems(*content);
    result.entries = applyQuantities(db, quantityEntries(list.entries));
    result.stoppedAtLine = list.stoppedAtLine;
    // complete is false whenever a short line stopped the read, even though the entries before it
    // are already written.
    result.complete = list.stoppedAtLine == 0;
    return result;
}

ItemFileResult importQuantitiesFromWorkbook(const QSqlDatabase &db, const QString &path)
{
    ItemFileResult result;
    const auto book = Workbook::load(path, &result.error);
    if (!book)
        return result;
    result.entries = applyQuantities(db, quantityEntries(orderWorkbookEntries(*book)));
    // A workbook has no stop line, so it counts as complete once it loads.
    result.complete = true;
    return result;
}

ItemFileResult importCustomerCodesFromText(const QSqlDatabase &db, const QString &customerId, const QString &path,
                                           const std::function<void(int, int)> &progress)
{
    ItemFileResult result;
    const auto content = readWholeFile(path, result);
    if (!content)
        return result;
    const TextItemList list = readTextItems(*content);
    const QList<CustomerCodeEntry> entries = customerCodeEntries(list.entries);
    const int total = int(entries.size());
    // Adapts the one-argument progress to (done, total). total is the number of cleaned entries,
    // not the number of file lines.
    result.entries = storeCustomerCodes(db, customerId, entries, [&](int done) {
        if (progress)
            progress(done, total);
    });
    result.stoppedAtLine = list.stoppedAtLine;
    result.complete = list.stoppedAtLine == 0;
    return result;
}

ItemFileResult importCustomerCodesFromWorkbook(const QSqlDatabase &db, const QString &customerId, const QString &path,
                                               const std::function<void(int, int)> &progress)
{
    ItemFileResult result;
    const auto book = Workbook::load(path, &result.error);
    if (!book)
        return result;
    const QList<CustomerCodeEntry> entries = customerCodeEntries(customerCodeWorkbookEntries(*book));
    const int total = int(entries.size());
    result.entries = storeCustomerCodes(db, customerId, entries, [&](int done) {
        if (progress)
            progress(done, total);
    });
    result.complete = true;
    return result;
}

QString dictionaryFolder()
{
    return programPath(QStringLiteral("\\Arquivos"));
}

DictionaryResult exportProductDictionary(const QSqlDatabase &db, const QString &folder, const std::function<void(int)> &progress)
{
    DictionaryResult result;
    // When the folder cannot be created, the function returns before any query runs.
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("Não foi possível criar a pasta \"%1\"").arg(folder);
        return result;
    }
    result.path = QDir(folder).filePath(kDictionaryFileName);

    QList<QByteArray> lines;
    try {
        // The GROUP BY yields one row per distinct product, bar code and package combination.
        QSqlQuery q = db::exec(db, QStringLiteral("select produto_id,codigo_barra,embalagem_padrao from produtos group by "
                                                  "produto_id,codigo_barra,embalagem_padrao"));
        const db::Columns c(q);
        const int produto = c["PRODUTO_ID"], codigoBarra = c["CODIGO_BARRA"], embalagem = c["EMBALAGEM_PADRAO"];
        while (q.next()) {
            const QVariant package = q.value(embalagem);
            // A null package gives an empty third field, as in "123;789;;SIM". Otherwise the value
            // is rounded half away from zero, so 12.5 gives "13".
            const QString packageText =
                package.isNull() ? QString() : QString::number(Money::fromVariant(package).toInt64(Rounding::HalfAwayFromZero));
            lines.append(toAnsi(q.value(produto).toString() + QLatin1Char(';') + q.value(codigoBarra).toString() + QLatin1Char(';') + packageText
                                + QStringLiteral(";SIM\r\n")));
        }
    } catch (const db::DbError &e) {
        result.error = e.message();
        return result;
    }

    QFile file(result.path);
    // Opened only after every line is built, so a failed query leaves any earlier dictionary file
    // untouched. Truncate then replaces it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result.error = file.errorString();
        return result;
    }
    int shown = 0;
    if (progress)
        progress(0);
    for (const QByteArray &line : lines) {
        // A short write stops the export. result.lines keeps the count of lines written so far.
        if (file.write(line) != line.size()) {
            result.error = file.errorString();
            return result;
        }
        ++result.lines;
        // With 3 lines the callback gets 33, 66 and 100. With 300 lines each percentage is sent
        // once. qint64 keeps lines * 100 from overflowing, and lines.size() is never zero inside
        // the loop.
        const int percent = int(qint64(result.lines) * 100 / lines.size());
        if (percent != shown && progress) {
            shown = percent;
            progress(percent);
        }
    }
    // A failure to flush is reported even when every write returned its full size.
    if (!file.flush()) {
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace quorvel::integration
