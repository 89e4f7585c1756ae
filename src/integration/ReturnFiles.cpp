/*
 * Builds the return files that answer an imported order and writes them into a folder: the order
 * return in layouts 0, 1 and 2, and the invoice return in layout 0. Each builder assembles
 * fixed-width text records from OrderReturnData and joinLines turns them into ANSI bytes with CRLF
 * endings. A builder that meets unusable data sets error instead of content. checkedTarget vets
 * the name and folder before any write. prepareReturnFile writes into a ".quorvel" subfolder and
 * returns the target path, which publishReturnFile then receives with the prepared path and
 * renames over in one step.
 */
#include "integration/ReturnFiles.h"

#include "integration/AnsiText.h"
#include "integration/TextFormat.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorvel::integration {

namespace {

const QChar kZero = QLatin1Char('0');

// The column's default text: a whole number without decimals, a fraction
// with the decimal comma.
QString asText(Money value)
{
    return value.toShortCommaString();
}

// Money in the "0.00" pattern with the decimal comma.
QString money(Money value)
{
    return value.toCommaString(2);
}

// Rounds to whole units, half away from zero: 2.5 becomes 3 and -2.5 becomes -3.
qint64 whole(Money value)
{
    return value.toInt64(Rounding::HalfAwayFromZero);
}

QString num(qint64 value)
{
    return QString::number(value);
}

// Scales a count to Money's raw units, so 4 becomes the amount 4 and can be multiplied by a price.
Money wholeMoney(qint64 value)
{
    return Money::fromRaw(value * Money::Scale);
}

// value <= limit, for a small non-negative limit.
bool atMost(const DecimalText &value, int limit)
{
    if (value.negative || value.isZero())
        return true;
    // More than nine digits is above any small limit, and skipping toInt here keeps it from
    // overflowing int.
    if (value.whole.size() > 9)
        return false;
    const int w = value.whole.toInt();
    // With limit 11: 10.9 passes, 11 passes, and 11.5 fails because its whole part equals the
    // limit and it has a fraction.
    return w < limit || (w == limit && value.fraction.isEmpty());
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

QByteArray joinLines(const QStringList &lines)
{
    // Every line, the last one included, ends in CRLF.
    QByteArray out;
    for (const QString &line : lines) {
        out += toAnsi(line);
        out += "\r\n";
    }
    return out;
}

QString withExtension(const QString &name, const QString &extension)
{
    return safeFileName(name) + QLatin1Char('.') + safeFileName(extension);
}

// Layout 0 names: the CNPJ without its punctuation, padded, then the
// customer's order number.
QString standardName(const OrderReturnData &order)
{
    QString cnpj = order.cnpj;
    // Dots, dashes and slashes are stripped, so the name holds the bare CNPJ digits padded to 14,
    // then the customer order padded to 10.
    cnpj.remove(QLatin1Char('.')).remove(QLatin1Char('-')).remove(QLatin1Char('/'));
    return padRight(cnpj, 14) + padLeft(order.customerOrder, 10);
}

QStringList standardLines(const OrderReturnData &order)
{
    QStringList lines;
    // The header keeps the CNPJ as stored, punctuation included, in 18 columns; only the file name
    // strips it.
    lines << QLatin1Char('1') + padRight(order.cnpj, 18) + padLeft(order.customerOrder, 10);
    for (const ReturnItem &item : order.items) {
        // A cancelled order ("I") answers each item with ten zeros.
        const QString quantity = order.cancelled() ? QStringLiteral("0000000000") : padLeft(asText(item.quantityReturned), 10);
        lines << QLatin1Char('2') + padRight(item.barCode, 15) + quantity;
    }
    for (const ReturnRemainder &r : order.remainders)
        lines << QLatin1Char('2') + padRight(r.barCode, 15) + QStringLiteral("0000000000");
    lines << QStringLiteral("3FIM");
    return lines;
}

ReturnFile vetorFarmaFile(const OrderReturnData &order, const QString &baseName, const QDateTime &now)
{
    ReturnFile file;
    // The base name and the customer order are joined with no separator.
    file.fileName = baseName + order.customerOrder;
    const bool fromStock = order.answeredFromStock();
    int sequence = 0;
    // The counter is raised before it is formatted, so the first record is 0001, the next 0002,
    // and so on across every record type.
    auto seq = [&sequence] { return padLeft(num(++sequence), 4); };

    QStringList lines;
    lines << seq() + QStringLiteral("01") + padRight(order.customerId, 14) + now.toString(QStringLiteral("ddMMyyyy"))
                 + now.toString(QStringLiteral("HHmm")) + padLeft(order.customerOrder, 6) + padLeft(order.integrationType, 1)
                 + padLeft(order.orderId, 10);

    Money gross;
    Money net;
    for (const ReturnItem &item : order.items) {
        const QString id = padLeft(item.productId, 13);
        if (order.cancelled()) {
            lines << seq() + QStringLiteral("02") + id + padLeft(money(0), 13) + QStringLiteral("0000") + padLeft(money(0), 13);
            continue;
        }
        // An order answered from stock reports the available quantity, the smaller of stock and
        // ordered, at the net price. Only positive quantities add to the totals.
        if (fromStock) {
            const qint64 available = item.available();
            lines << seq() + QStringLiteral("02") + id + padLeft(money(item.netPrice), 13) + padLeft(lastFour(num(available)), 4)
                         + padLeft(money(item.discount), 9);
            if (available > 0) {
                gross += wholeMoney(available) * item.salePrice;
                net += wholeMoney(available) * item.netPrice;
            }
        } else {
            // Otherwise the returned price, quantity and discount are written, and the totals use
            // the returned quantity.
            lines << seq() + QStringLiteral("02") + id + padLeft(money(item.netPriceReturned), 13)
                         + padLeft(lastFour(asText(item.quantityReturned)), 4) + padLeft(money(item.discountReturned), 9);
            if (item.quantityReturned > Money(0)) {
                gross += item.quantityReturned * item.salePrice;
                net += item.quantityReturned * item.netPrice;
            }
        }
    }
    for (const ReturnRemainder &r : order.remainders) {
        // Remainders carry their bar code in the product column, with zero price and quantity.
        lines << seq() + QStringLiteral("02") + padLeft(r.barCode, 13) + padLeft(money(0), 13) + QStringLiteral("0000")
                     + padLeft(money(0), 13);
    }
    // A cancelled order has no gross total by nature and is reported with
    // no discount; any other order without one has nothing to report yet.
    if (gross.isZero() && !order.cancelled()) {
        file.error = QStringLiteral("Pedido %1: total bruto zero, percentual de desconto indefinido").arg(order.orderId);
        return file;
    }
    // (net / gross * 100 - 100) * -1, computed in one division.
    const Money discount = gross.isZero() ? Money() : (gross - net) * Money(100) / gross;
    lines << seq() + QStringLiteral("03") + padLeft(order.customerId, 10) + padLeft(money(gross), 10) + padLeft(money(discount), 10)
                 + QStringLiteral("0000");
    file.content = joinLines(lines);
    return file;
}

ReturnFile santaCruzFile(const OrderReturnData &order, const QString &baseName, const QDateTime &now)
{
    ReturnFile file;
    // The base name and the customer id are joined with no separator.
    file.fileName = baseName + order.customerId;
    const auto customerOrder = parseDecimal(order.customerOrder);
    const auto distributorOrder = parseDecimal(order.distributorOrder);
    // A blank first term counts as 0, so it yields the short-term flag below.
    const auto firstTerm = order.firstTerm.trimmed().isEmpty() ? parseDecimal(u"0") : parseDecimal(order.firstTerm);
    if (!customerOrder || !distributorOrder || !firstTerm) {
        file.error = QStringLiteral("Pedido %1: número do pedido (\"%2\"), da distribuidora (\"%3\") ou prazo (\"%4\") não numérico")
                         .arg(order.orderId, order.customerOrder, order.distributorOrder, order.firstTerm);
        return file;
    }
    // The header flag is '1' when the first term is at most 11 (for example 0 or 10) and '0' above
    // it (for example 30).
    const bool shortTerm = atMost(*firstTerm, 11);

    QStringList lines;
    lines << QLatin1Char('1') + padRight(order.customerId, 6) + padRight(customerOrder->toShortText(), 12)
                 + now.toString(QStringLiteral("ddMMyyyy")) + (shortTerm ? QLatin1Char('1') : QLatin1Char('0'))
                 + now.toString(QStringLiteral("HHmmss")) + padRight(distributorOrder->toShortText(), 12) + QStringLiteral("50")
                 + blanks(18) + padLeft(order.integrationType, 1) + blanks(1);

    const bool fromStock = order.answeredFromStock();
    qint64 requested = 0;
    qint64 available = 0;
    const QString tail = blanks(32) + blanks(13);
    // requested sums the ordered whole quantities and available sums item.available(), for every
    // item whether the order is cancelled, from stock or returned.
    for (const ReturnItem &item : order.items) {
        const QString id = padLeft(item.productId, 14);
        const qint64 ordered = whole(item.quantity);
        requested += ordered;
        available += item.available();
        // Example from stock: ordered 10 and stock 4 give 4 served and 6 missing. When cancelled,
        // 0 is served and all 10 are missing.
        if (order.cancelled())
            lines << QLatin1Char('2') + id + QStringLiteral("00000") + padLeft(num(ordered), 5) + tail;
        else if (fromStock)
            lines << QLatin1Char('2') + id + padLeft(num(item.available()), 5) + padLeft(num(ordered - item.available()), 5) + tail;
        else
            lines << QLatin1Char('2') + id + padLeft(asText(item.quantityReturned), 5)
                         + padLeft(num(ordered - whole(item.quantityReturned)), 5) + tail;
    }
    for (const ReturnRemainder &r : order.remainders) {
        // Remainders count as requested but never as available.
        requested += whole(r.quantity);
        lines << QLatin1Char('2') + padLeft(r.barCode, 14) + QStringLiteral("00000") + padLeft(asText(r.quantity), 5) + tail;
    }
    // Example: items requesting 10 with 4 available, plus a remainder of 3, give 13 requested, 4
    // available and 9 missing.
    lines << QLatin1Char('3') + padRight(order.customerOrder, 12) + padLeft(num(requested), 5) + padLeft(num(available), 5)
                 + padLeft(num(requested - available), 5) + padLeft(money(0), 14) + blanks(28);
    file.content = joinLines(lines);
    return file;
}

} // namespace

// Example: stock 7.6 rounds to 8 and ordered 5 gives 5. Stock 3 against ordered 5 gives 3.
qint64 ReturnItem::available() const
{
    const qint64 inStock = whole(stock);
    const qint64 ordered = whole(quantity);
    return inStock <= ordered ? inStock : ordered;
}

ReturnFile buildOrderReturnFile(const OrderReturnData &order, int layout, const QString &baseName, const QString &extension,
                                const QDateTime &now)
{
    ReturnFile file;
    switch (layout) {
    case 0:
        file.fileName = standardName(order);
        file.content = joinLines(standardLines(order));
        break;
    case 1:
        file = vetorFarmaFile(order, baseName, now);
        break;
    case 2:
        file = santaCruzFile(order, baseName, now);
        break;
    default:
        file.error = QStringLiteral("Layout de integração desconhecido: %1").arg(layout);
        return file;
    }
    // A failed build keeps its error and drops any content. The name still gets its extension.
    if (!file.ok())
        file.content.clear();
    file.fileName = withExtension(file.fileName, extension);
    return file;
}

ReturnFile buildInvoiceReturnFile(const OrderReturnData &order, const QString &extension)
{
    ReturnFile file;
    // The name is the same as the layout 0 order return.
    file.fileName = withExtension(standardName(order), extension);
    QStringList lines;
    lines << QLatin1Char('1') + padRight(order.cnpj, 18) + padLeft(order.customerOrder, 10) + padLeft(order.invoiceNumber, 10);
    const QString zeros = QStringLiteral("0000000000");
    for (const ReturnItem &item : order.items) {
        if (order.cancelled())
            lines << QLatin1Char('2') + padRight(item.barCode, 15) + zeros + zeros;
        else
            lines << QLatin1Char('2') + padRight(item.barCode, 15) + padLeft(asText(item.quantityReturned), 10)
                         + padLeft(asText(item.netPriceReturned), 10);
    }
    for (const ReturnRemainder &r : order.remainders)
        lines << QLatin1Char('2') + padRight(r.barCode, 15) + zeros + zeros;
    lines << QStringLiteral("3FIM");
    file.content = joinLines(lines);
    return file;
}

namespace {

// Returns the full path, or an empty string with error set when it is given. A file that carries
// an error never gets past the first check.
QString checkedTarget(const QString &folder, const ReturnFile &file, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QString();
    };
    if (!file.ok())
        return fail(file.error);
    const QString name = file.fileName.trimmed();
    // Rejects blank names, "." and "..", and any name that safeFileName would change, so the name
    // is used exactly as given.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || file.fileName != safeFileName(file.fileName))
        return fail(QStringLiteral("Nome de arquivo inválido: \"%1\"").arg(file.fileName));
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return fail(QStringLiteral("Pasta não encontrada: \"%1\"").arg(folder));
    return dir.filePath(file.fileName);
}

} // namespace

QString prepareReturnFile(const QString &folder, const ReturnFile &file, QString *prepared, QString *error)
{
    const QString target = checkedTarget(folder, file, error);
    if (target.isEmpty())
        return QString();
    QDir dir(folder);
    // The staging folder lives inside the target folder, so the later rename stays on one file
    // system.
    const QString staging = QStringLiteral(".quorvel");
    if (!dir.exists(staging) && !dir.mkdir(staging)) {
        if (error)
            *error = QStringLiteral("Não foi possível criar \"%1\"").arg(dir.filePath(staging));
        return QString();
    }
    // writeReturnFile checks the name again against the staging folder. prepared is set only on
    // success and must point to a string.
    const QString written = writeReturnFile(dir.filePath(staging), file, error);
    if (written.isEmpty())
        return QString();
    *prepared = written;
    return target;
}

bool publishReturnFile(const QString &prepared, const QString &published, QString *error)
{
    // An already-moved file counts as published, so calling this again after it succeeded still
    // returns true.
    if (!QFile::exists(prepared))
        return true;
    // rename() replaces the target in one step; QFile::rename would refuse
    // an existing one.
    if (std::rename(QFile::encodeName(prepared).constData(), QFile::encodeName(published).constData()) == 0)
        return true;
    if (error)
        *error = QStringLiteral("Não foi possível publicar \"%1\": %2").arg(published, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

QString writeReturnFile(const QString &folder, const ReturnFile &file, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QString();
    };
    const QString path = checkedTarget(folder, file, error);
    if (path.isEmpty())
        return QString();
    // QSaveFile writes to a temporary file and replaces path only on commit. cancelWriting
    // discards that file, so a short write leaves any earlier file of that name as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Não foi possível criar \"%1\": %2").arg(path, out.errorString()));
    if (out.write(file.content) != file.content.size()) {
        out.cancelWriting();
        return fail(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(path, out.errorString()));
    }
    if (!out.commit())
        return fail(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(path, out.errorString()));
    return path;
}

} // namespace quorvel::integration
