#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The item imports as the two windows run them: the questions, the file
// choice through the dialog seam, the import and its notices. The windows
// only add their refresh, their progress bar and the customer picker.
namespace quorvel::integration {

// Texts of the questions and notices.
inline const QString kOrderUnderEditNotice = QStringLiteral("Existe um pedido em \"Edição\".\rPor favor, finalizar o "
                                                            "mesmo antes de criar um novo pedido");
inline const QString kImportSuccess = QStringLiteral("Arquivo importado com sucesso!");
QString orderFormatQuestion();
QString customerCodeFormatQuestion();

// Which reader the format question chose ("&Excel" or "&Texto").
enum class ItemFileKind {
    None,
    Workbook,
    Text
};
ItemFileKind askFormat(const QString &question);

// "Imp. Arq" of the order window: bar codes and quantities from a text file
// or a workbook go into the working order. Refused while a stored order is
// under edit. The order window refreshes ("Atualizar pedidos") afterwards,
// whatever happened.
struct OrderItemImportResult
{
    bool refused = false; // an order is under edit
    ItemFileKind kind = ItemFileKind::None;
    QString file;    // empty when no file was chosen
    int entries = 0; // statements that ran
};
OrderItemImportResult importOrderItems(const QSqlDatabase &db);

// The readers of the order window, each with its own file choice.
OrderItemImportResult importOrderItemsFromText(const QSqlDatabase &db);
OrderItemImportResult importOrderItemsFromWorkbook(const QSqlDatabase &db);

// Progress of the utilities window: (position, maximum).
using Progress = std::function<void(int, int)>;

// "Importar códigos de cliente": the format, then the customer (the picker
// gives its CLIENTE_ID or nothing), then the reader of that kind.
struct CustomerCodeImportResult
{
    ItemFileKind kind = ItemFileKind::None;
    QString customerId;
    QString file;
    bool complete = false; // read to its end: the success notice was shown
    int entries = 0;
};
CustomerCodeImportResult importCustomerCodes(const QSqlDatabase &db, const std::function<std::optional<QString>()> &pickCustomer,
                                             const Progress &progress = {});
CustomerCodeImportResult importCustomerCodesText(const QSqlDatabase &db, const QString &customerId, const Progress &progress = {});
CustomerCodeImportResult importCustomerCodesWorkbook(const QSqlDatabase &db, const QString &customerId, const Progress &progress = {});

// "Exportar dicionários": asks, writes the dictionary into `folder` (the
// program's "Arquivos" by default), then offers to open the folder.
struct DictionaryExportResult
{
    bool written = false;
    QString path;
    int lines = 0;
};
DictionaryExportResult exportDictionary(const QSqlDatabase &db, const Progress &progress = {},
                                        const std::function<void(const QString &folder)> &openFolder = {},
                                        const QString &folder = QString());

} // namespace quorvel::integration
