/*
 * Puts ItemImport's file imports and dictionary export behind the dialogs of the order and
 * utilities windows. askFormat maps a three-button question onto a file kind, chooseFile picks the
 * file, the ItemImport call does the work, and PopUpMessage reports the outcome. Each result
 * carries the chosen kind, file and entry count back to the window. A cancelled dialog returns the
 * result with only what had been set up to then. Progress callbacks are reset once a run that
 * picked a file ends.
 */
#include "integration/ItemImportActions.h"

#include "base/Dialogs.h"
#include "integration/ItemImport.h"

#include <QDir>

namespace quorvel::integration {

namespace {

// Shared by the text-file pickers of both windows.
const QString kTextFilter = QStringLiteral("Texto (*txt)");

QString lineError(int line)
{
    return QStringLiteral("Erro na linha: %1!").arg(line);
}

} // namespace

QString orderFormatQuestion()
{
    return QStringLiteral("Deseja importar arquivo em qual formato?\rModelos.\r"
                          "Excel: coluna\"A\"= codigo barras, coluna\"B\"= quantidade.\r"
                          "Arquivo Texto: codigo barras e quantidade, separados por  \";\" ou "
                          "\"=\" ou \":\".");
}

QString customerCodeFormatQuestion()
{
    return QStringLiteral("Deseja importar arquivo em qual formato?\rModelos.\r"
                          "Excel: coluna\"A\"= código interno, coluna\"B\"= código de barras.\r"
                          "Arquivo Texto: código interno e código de barras, separados por  \";\" "
                          "ou \"=\" ou \":\".");
}

ItemFileKind askFormat(const QString &question)
{
    // The Retry button stands for a workbook and All for a text file. Cancel, or any other answer,
    // gives None.
    switch (PopUpMessage(question, mtConfirmation, mbCancel | mbRetry | mbAll, mrRetry)) {
    case mrRetry:
        return ItemFileKind::Workbook;
    case mrAll:
        return ItemFileKind::Text;
    default:
        return ItemFileKind::None;
    }
}

// ------------------------------------------------------------ order window

OrderItemImportResult importOrderItemsFromText(const QSqlDatabase &db)
{
    OrderItemImportResult out;
    out.kind = ItemFileKind::Text;
    // An empty name means the user cancelled. The result keeps kind Text with no entries, and no
    // message is shown.
    out.file = chooseFile({QStringLiteral("Abrir"), kTextFilter, QString(), false});
    if (out.file.isEmpty())
        return out;
    const ItemFileResult r = importQuantitiesFromText(db, out.file);
    out.entries = r.entries;
    // An open error takes precedence, so the stop line is only reported for a file that was read.
    if (!r.error.isEmpty())
        PopUpMessage(r.error, mtError, mbClose, mrClose);
    else if (r.stoppedAtLine > 0)
        // The lines before it stay in the order.
        PopUpMessage(lineError(r.stoppedAtLine), mtError, mbClose, mrClose);
    return out;
}

OrderItemImportResult importOrderItemsFromWorkbook(const QSqlDatabase &db)
{
    OrderItemImportResult out;
    out.kind = ItemFileKind::Workbook;
    out.file = chooseFile({QStringLiteral("Abrir"), QStringLiteral("Arquivo Excel (*.xlsx*)"), QString(), false});
    if (out.file.isEmpty())
        return out;
    const ItemFileResult r = importQuantitiesFromWorkbook(db, out.file);
    out.entries = r.entries;
    // Only a generic notice is shown; the detail in r.error is not displayed.
    if (!r.error.isEmpty())
        PopUpMessage(QStringLiteral("erro"), mtCustom, mbOK, mrOk);
    return out;
}

OrderItemImportResult importOrderItems(const QSqlDatabase &db)
{
    OrderItemImportResult out;
    // Checked before the format question, so an order under edit refuses with no other dialog.
    // refused lets the window tell this case apart from a cancel.
    if (hasOrderUnderEdit(db)) {
        PopUpMessage(kOrderUnderEditNotice, mtWarning, mbClose, mrClose);
        out.refused = true;
        return out;
    }
    switch (askFormat(orderFormatQuestion())) {
    case ItemFileKind::Workbook:
        // The helper's result replaces out, so refused stays false on these paths.
        return importOrderItemsFromWorkbook(db);
    case ItemFileKind::Text:
        return importOrderItemsFromText(db);
    case ItemFileKind::None:
        break;
    }
    return out;
}

// ------------------------------------------------------------ utilities window

CustomerCodeImportResult importCustomerCodesText(const QSqlDatabase &db, const QString &customerId, const Progress &progress)
{
    CustomerCodeImportResult out;
    out.kind = ItemFileKind::Text;
    out.customerId = customerId;
    out.file = chooseFile({QStringLiteral("Abrir"), kTextFilter, QString(), false});
    if (out.file.isEmpty())
        return out;
    const ItemFileResult r = importCustomerCodesFromText(db, customerId, out.file, progress);
    out.entries = r.entries;
    if (!r.error.isEmpty())
        PopUpMessage(r.error, mtError, mbClose, mrClose);
    else if (r.stoppedAtLine > 0)
        PopUpMessage(lineError(r.stoppedAtLine), mtError, mbClose, mrClose);
    else if (r.complete) {
        out.complete = true;
        PopUpMessage(kImportSuccess, mtInformation, mbClose, mrClose);
    }
    // (0, 0) tells the window the run is over. It is sent on every path after a file was chosen.
    if (progress)
        progress(0, 0);
    return out;
}

CustomerCodeImportResult importCustomerCodesWorkbook(const QSqlDatabase &db, const QString &customerId, const Progress &progress)
{
    CustomerCodeImportResult out;
    out.kind = ItemFileKind::Workbook;
    out.customerId = customerId;
    // "*.xls*" matches both .xls and .xlsx files.
    out.file = chooseFile({QStringLiteral("Abrir"), QStringLiteral("Arquivo Excel (*.xls*)"), QString(), false});
    if (out.file.isEmpty())
        return out;
    const ItemFileResult r = importCustomerCodesFromWorkbook(db, customerId, out.file, progress);
    out.entries = r.entries;
    if (!r.error.isEmpty()) {
        PopUpMessage(QStringLiteral("Erro ao importar"), mtError, mbAbort, mrAbort);
    } else if (r.complete) {
        out.complete = true;
        PopUpMessage(kImportSuccess, mtInformation, mbClose, mrClose);
    }
    if (progress)
        progress(0, 0);
    return out;
}

CustomerCodeImportResult importCustomerCodes(const QSqlDatabase &db, const std::function<std::optional<QString>()> &pickCustomer,
                                             const Progress &progress)
{
    CustomerCodeImportResult out;
    // The format is asked before the customer. Cancelling it returns with kind None, while
    // cancelling the customer returns with kind set.
    const ItemFileKind kind = askFormat(customerCodeFormatQuestion());
    if (kind == ItemFileKind::None)
        return out;
    out.kind = kind;
    // A missing picker counts as no customer, and an empty customer id also stops the import.
    const std::optional<QString> customer = pickCustomer ? pickCustomer() : std::nullopt;
    if (!customer || customer->isEmpty())
        return out;
    return kind == ItemFileKind::Workbook ? importCustomerCodesWorkbook(db, *customer, progress)
                                          : importCustomerCodesText(db, *customer, progress);
}

DictionaryExportResult exportDictionary(const QSqlDatabase &db, const Progress &progress,
                                        const std::function<void(const QString &)> &openFolder, const QString &folderIn)
{
    DictionaryExportResult out;
    // An empty folderIn falls back to the Arquivos folder. The folder is created before the
    // question, so it exists even when the user answers No.
    const QString folder = folderIn.isEmpty() ? dictionaryFolder() : folderIn;
    QDir().mkpath(folder);
    if (PopUpMessage(QStringLiteral("Deseja gerar o arquivo?"), mtConfirmation, mbYes | mbNo, mrYes) != mrYes)
        return out;
    if (progress)
        progress(0, 100);
    // Maps the export's whole percentage onto (percent, 100).
    const DictionaryResult r = exportProductDictionary(db, folder, [&](int percent) {
        if (progress)
            progress(percent, 100);
    });
    out.path = r.path;
    out.lines = r.lines;
    if (!r.ok) {
        // Every failure shows the same message naming the dictionary file; the reason kept in
        // r.error is not shown.
        PopUpMessage(QStringLiteral("Erro ao gerar arquivo \"") + kDictionaryFileName + QStringLiteral("\""), mtError, mbClose, mrClose);
        if (progress)
            progress(0, 100);
        return out;
    }
    out.written = true;
    // The prompt shows the file's path, but openFolder gets the folder. It is called only when the
    // user answers Yes and a callback was given.
    if (PopUpMessage(QDir::toNativeSeparators(r.path) + QStringLiteral("\rDeseja abrir a pasta que foi gerado o arquivo?"), mtConfirmation,
                     mbYes | mbNo, mrYes)
            == mrYes
        && openFolder)
        openFolder(folder);
    if (progress)
        progress(0, 100);
    return out;
}

} // namespace quorvel::integration
