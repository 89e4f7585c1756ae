#pragma once

#include "base/Money.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace quorvel::integration {

// What the order and invoice return files say about one imported order, as
// plain values. Empty texts and zero amounts stand for NULL columns: both
// are written alike.
struct ReturnItem
{
    QString productId;   // PEDIDO_ITEM.PRODUTO_ID
    QString barCode;     // PRODUTOS.CODIGO_BARRA
    Money salePrice;     // PRODUTOS.PRECO_VENDA
    Money quantity;      // ordered
    Money quantityReturned;
    Money netPrice;
    Money netPriceReturned;
    Money discount;
    Money discountReturned;
    Money stock; // ESTOQUE.QUANTIDADE

    // The stock when it is at most the ordered quantity, else the ordered
    // quantity; both as whole numbers.
    qint64 available() const;
};

// A line of the order file that could not be put into the order
// (PEDIDO_ITEM_COMPLEMENTO).
struct ReturnRemainder
{
    QString barCode; // bar code, or seven-digit product id
    Money quantity;
};

struct OrderReturnData
{
    QString orderId;          // PEDIDO_ID
    QString customerOrder;    // PEDIDO_CLIENTE
    QString cnpj;             // as stored
    QString status;           // order status letter
    QString integrationType;  // TIPO_PEDIDO_INTEGRACAO
    QString customerId;       // CLIENTE_ID
    QString distributorOrder; // PEDIDO_DISTRIBUIDORA
    QString firstTerm;        // PRAZO1
    QString invoiceNumber;    // NFE
    QList<ReturnItem> items;
    QList<ReturnRemainder> remainders;

    bool cancelled() const { return status == QLatin1String("I"); }
    bool answeredFromStock() const { return integrationType.trimmed() == QLatin1String("1"); }
};

// A file ready to be written: its name (without folder) and its bytes.
struct ReturnFile
{
    QString fileName;
    QByteArray content;
    QString error; // set when no file may be written

    bool ok() const { return error.isEmpty(); }
};

// The order return file in layout 0, 1 or 2. `baseName` is the name that
// layouts 1 and 2 start their file names with (PARAMETROS.NOME_ARQ_RET, or
// the company name when that is empty); `now` gives the dates and times.
// Layout 2 with an order number or distributor number that is not a number,
// and layout 1 with a gross total of 0, give an error and no content.
ReturnFile buildOrderReturnFile(const OrderReturnData &order, int layout, const QString &baseName,
                                const QString &extension, const QDateTime &now);

// The invoice return file (layout 0 only).
ReturnFile buildInvoiceReturnFile(const OrderReturnData &order, const QString &extension);

// Writes the file into `folder` under a temporary name and renames it into
// place, replacing a file of the same name; on failure nothing new is left
// in the folder. Returns the full path, or an empty string with `error` set.
QString writeReturnFile(const QString &folder, const ReturnFile &file, QString *error = nullptr);

} // namespace quorvel::integration
