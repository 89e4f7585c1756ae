#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel::integration {

class Workbook;

// Item lists that the user picks: bar codes with quantities for the order
// being built, or the customer's own product codes with their bar codes.
// Both come as two fields per text line or per workbook row.

struct ItemEntry
{
    int line = 0; // line or row number, from 1
    QString first;
    QString second;
};

struct TextItemList
{
    QList<ItemEntry> entries;
    // The line that gave fewer than two fields; reading stopped there and
    // the entries before it are kept. 0 when the whole file was read.
    int stoppedAtLine = 0;
};

// One entry per line; "=", ":" and tab count as ";", which cuts the line
// into fields; fields 1 and 2 are used. Empty lines (blanks only, too) are
// skipped. The file is in the ANSI code page.
TextItemList readTextItems(QByteArrayView content);

// Order window: row 1 always once A2 holds something, then on while column
// A is filled. A2 empty gives nothing.
QList<ItemEntry> orderWorkbookEntries(const Workbook &book);
// Utilities window: rows 1 to the selected cell's row, whatever they hold.
QList<ItemEntry> customerCodeWorkbookEntries(const Workbook &book);

// Only the digits of a bar code.
QString cleanBarCode(const QString &text);
// Quantity: every "." removed; a number with the decimal comma rounded to a
// whole number (halves away from zero), zero giving an empty text; then
// only the digits are kept, so a sign disappears.
QString cleanQuantity(const QString &text);
// The customer's internal code: only its digits, with at least seven of
// them ("12.345" gives "0012345"); nullopt when there is no digit.
std::optional<QString> cleanInternalCode(const QString &text);

struct QuantityEntry
{
    QString barCode;
    QString quantity; // digits only; may be empty
};
// Cleaned entries of the order window; entries without a bar code left out.
QList<QuantityEntry> quantityEntries(const QList<ItemEntry> &entries);

struct CustomerCodeEntry
{
    QString code;    // seven digits or more
    QString barCode; // digits only, not empty
};
// Cleaned entries of the utilities window; an entry whose code has no
// digit, or whose bar code is empty, is left out.
QList<CustomerCodeEntry> customerCodeEntries(const QList<ItemEntry> &entries);

// ------------------------------------------------------------ database

// A stored order is being edited (a PEDIDO with status "A"): the order
// window refuses to import into the working order then.
bool hasOrderUnderEdit(const QSqlDatabase &db);

// The quantity of every product of the entry's bar code, through the working
// order (which records the change time), per entry. An entry whose quantity
// is empty or no valid quantity is skipped, as is any entry whose statement
// fails. Returns the number of entries whose statement ran.
int applyQuantities(const QSqlDatabase &db, const QList<QuantityEntry> &entries);

// Stores the customer's code with its bar code in PRODUTOS_CLIENTE: the
// row of (customer, code) is updated, or inserted when missing. Failures
// skip the entry. `progress` gets the entries done so far.
int storeCustomerCodes(const QSqlDatabase &db, const QString &customerId, const QList<CustomerCodeEntry> &entries,
                       const std::function<void(int)> &progress = {});

// Whole files, as the two windows import them once the user picked one.
struct ItemFileResult
{
    bool complete = false;  // the file was read to its end
    int entries = 0;        // entries that reached the database
    int stoppedAtLine = 0;  // text files: the line without a second field
    QString error;          // the file could not be opened or read
};

// Order window: bar codes and quantities into the working order.
ItemFileResult importQuantitiesFromText(const QSqlDatabase &db, const QString &path);
ItemFileResult importQuantitiesFromWorkbook(const QSqlDatabase &db, const QString &path);
// Utilities window: the customer's codes. `progress` gets (done, total).
ItemFileResult importCustomerCodesFromText(const QSqlDatabase &db, const QString &customerId, const QString &path,
                                           const std::function<void(int, int)> &progress = {});
ItemFileResult importCustomerCodesFromWorkbook(const QSqlDatabase &db, const QString &customerId, const QString &path,
                                               const std::function<void(int, int)> &progress = {});

// The product dictionary for the customer's system.
inline const QString kDictionaryFileName = QStringLiteral("Dicionarios de produtos modelo 2.TXT");

// Lines "PRODUTO_ID;CODIGO_BARRA;EMBALAGEM_PADRAO;SIM", one per distinct
// combination, ordered by product id and bar code, ANSI, CR LF.
struct DictionaryResult
{
    bool ok = false;
    QString path;
    int lines = 0;
    QString error;
};
// Writes into `folder` (created when missing), replacing an earlier file.
// `progress` gets the whole percentage written whenever it changes.
DictionaryResult exportProductDictionary(const QSqlDatabase &db, const QString &folder,
                                         const std::function<void(int)> &progress = {});
// The folder "Arquivos" under the program folder.
QString dictionaryFolder();

} // namespace quorvel::integration
