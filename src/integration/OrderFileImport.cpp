/*
 * Moves order files from the pharmacy's folder into an "Importando" work folder and feeds their
 * records to the database. run first resumes the files already in that folder. Then it takes each
 * file of the order folder that ends with a trailer and calls importTaken, which reads from the
 * saved progress offset. importTaken hands each record to header, item and trailer, which share
 * the open order through the m_ members, and it saves the offset after each trailer, so a stopped
 * or killed run resumes after the last closed order. Oversized files go to "Recusados" and
 * replaced taken files to "Backup"; OrderFileWatch tells its caller which files look ready.
 */
#include "integration/OrderFileImport.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "base/Installation.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "integration/AnsiText.h"
#include "integration/TextFormat.h"
#include "order/WorkingOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>

namespace quorvel::integration {

QString nextOrderNumber(const QSqlDatabase &db)
{
    return order::OrderStore(db).nextOrderNumber();
}

QStringList listOrderFiles(const QString &folder, const QString &extension)
{
    const QString ext = extension.trimmed();
    // An empty folder or extension setting lists nothing rather than every file.
    if (folder.isEmpty() || ext.isEmpty())
        return {};
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Without QDir::CaseSensitive the pattern ignores case, as the
    // pharmacy systems' own file names do.
    QStringList out;
    // The pattern "*.ext*" also lets through names with a later dot, so the last dot-separated
    // part must itself start with the extension: for "ped", "A.PED" and "a.ped2" pass but
    // "a.ped.bak" does not, and names ending in "~" are dropped.
    for (const QString &name :
         dir.entryList({QStringLiteral("*.") + ext + QLatin1Char('*')}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString last = name.section(QLatin1Char('.'), -1);
        if (last.startsWith(ext, Qt::CaseInsensitive) && !name.endsWith(QLatin1Char('~')))
            out << name;
    }
    return out;
}

bool orderFileComplete(const ParsedOrderFile &file)
{
    // An empty file is never complete; lines of unknown kind make no records, so blank lines after
    // the trailer do not matter.
    return !file.records.isEmpty() && file.records.last().kind == OrderFileRecord::Kind::Trailer;
}

namespace {

// "Importando" under the order folder holds taken files and its "Progresso" sub-folder their
// progress records; "Recusados" and "Backup" sit directly under the order folder.
const QString kTaken = QStringLiteral("Importando");
const QString kProgress = QStringLiteral("Progresso");
const QString kRefused = QStringLiteral("Recusados");
const QString kBackup = QStringLiteral("Backup");

// For order folder C:/Pedidos and name a.ped this gives C:/Pedidos/Importando/Progresso/a.ped.
QString progressPath(const QString &orderFolder, const QString &name)
{
    return QDir(takenFolder(orderFolder)).filePath(kProgress + QLatin1Char('/') + name);
}

void forgetProgress(const QString &orderFolder, const QString &name)
{
    QFile::remove(progressPath(orderFolder, name));
}

} // namespace

bool writeTakenProgress(const QString &orderFolder, const QString &name, const TakenProgress &p)
{
    // The mkpath result is not checked; if the folder cannot be made, open fails and false is
    // returned.
    QDir(takenFolder(orderFolder)).mkpath(kProgress);
    // QSaveFile replaces the record only on commit, so a write cut short leaves the earlier offset
    // in place.
    QSaveFile file(progressPath(orderFolder, name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The "<offset> <lines>" form that takenProgress reads back.
    file.write(QByteArray::number(p.offset) + ' ' + QByteArray::number(p.lines) + '\n');
    return file.commit();
}

namespace {

// Moves `path` into `folder`/`sub`, replacing a file of the same name.
bool moveInto(const QString &path, const QString &folder, const QString &sub)
{
    QDir dir(folder);
    if (!dir.exists(sub) && !dir.mkpath(sub))
        return false;
    const QString target = dir.filePath(sub + QLatin1Char('/') + QFileInfo(path).fileName());
    // rename does not overwrite, so an older file of that name in the sub-folder is removed first.
    if (QFile::exists(target))
        QFile::remove(target);
    return QFile::rename(path, target);
}

// Takes a file of the order folder into the work folder. A record left by
// an earlier file of the same name goes first.
bool takeFile(const QString &orderFolder, const QString &name)
{
    // Without this, a record left by an earlier file of this name would start the new file's
    // import at the old offset.
    forgetProgress(orderFolder, name);
    QDir dir(orderFolder);
    if (!dir.exists(kTaken) && !dir.mkpath(kTaken))
        return false;
    const QString target = QDir(takenFolder(orderFolder)).filePath(name);
    // A taken file of the same name is not overwritten: false leaves the new file in the order
    // folder.
    if (QFile::exists(target))
        return false;
    return QFile::rename(dir.filePath(name), target);
}

// A stopped import leaves the file where the pharmacy put it, to be read
// again (from its start: the orders stored from it are skipped as
// duplicates). When a new file of that name is there already, the taken
// one stays and is read again first.
void putBack(const QString &orderFolder, const QString &name)
{
    const QString target = QDir(orderFolder).filePath(name);
    if (QFile::exists(target))
        return;
    // The record is dropped only when the file went back, since it is then read from its start; a
    // taken file that stays keeps its record.
    if (QFile::rename(QDir(takenFolder(orderFolder)).filePath(name), target))
        forgetProgress(orderFolder, name);
}

// *size gets the whole file size, or -1 when the file cannot be opened, so callers can test the
// limit even when no bytes come back; the bytes are empty when the file is over
// kMaxOrderFileBytes, has nothing past offset or cannot seek there.
QByteArray readFrom(const QString &path, qint64 offset, qint64 *size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *size = -1;
        return {};
    }
    *size = file.size();
    if (*size > kMaxOrderFileBytes || *size <= offset || !file.seek(offset))
        return {};
    return file.read(*size - offset);
}

QString megabytes(qint64 bytes)
{
    // Mebibytes with one decimal and a decimal comma: 5242880 bytes gives "5,0".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QString takenFolder(const QString &orderFolder)
{
    return QDir(orderFolder).filePath(kTaken);
}

QString refusedFolder(const QString &orderFolder)
{
    return QDir(orderFolder).filePath(kRefused);
}

TakenProgress takenProgress(const QString &orderFolder, const QString &name)
{
    QFile file(progressPath(orderFolder, name));
    TakenProgress p;
    if (!file.open(QIODevice::ReadOnly))
        return p;
    // "<offset> <lines>"
    enum Part { Offset, Lines };
    // At most 64 bytes are read; a missing file, or a record with a missing, unreadable or
    // negative part, gives a default TakenProgress.
    const QList<QByteArray> parts = file.read(64).trimmed().split(' ');
    bool okOffset = false;
    bool okLines = false;
    const qint64 offset = parts.value(Offset).toLongLong(&okOffset);
    const int lines = parts.value(Lines).toInt(&okLines);
    if (okOffset && okLines && offset >= 0 && lines >= 0)
        p = {offset, lines};
    return p;
}

QStringList takenFiles(const QString &orderFolder)
{
    if (orderFolder.isEmpty())
        return {};
    // QDir::Files leaves out the Progresso sub-folder.
    return QDir(takenFolder(orderFolder)).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

bool releaseTakenFile(const QString &orderFolder, const QString &name)
{
    // The taken file goes to Backup, replacing any backup of that name; its record is dropped only
    // after the move worked.
    if (!moveInto(QDir(takenFolder(orderFolder)).filePath(name), orderFolder, kBackup))
        return false;
    forgetProgress(orderFolder, name);
    return true;
}

// A file is reported only when its size and modification time match the previous call, so a new or
// growing file waits at least one more call. m_seen becomes this call's listing, so files that
// left the folder are forgotten. With a layout, a file within the limit must also end with a
// trailer, while an oversized one skips the scan and is reported for the import to refuse.
QStringList OrderFileWatch::settled(const QString &folder, const QString &extension, std::optional<OrderLayout> layout)
{
    QHash<QString, QPair<qint64, QDateTime>> now;
    QStringList out;
    for (const QString &name : listOrderFiles(folder, extension)) {
        const QFileInfo info(QDir(folder).filePath(name));
        const QPair<qint64, QDateTime> state(info.size(), info.lastModified());
        now.insert(name, state);
        const auto before = m_seen.constFind(name);
        if (before == m_seen.constEnd() || *before != state)
            continue;
        if (layout && info.size() <= kMaxOrderFileBytes) {
            qint64 size = 0;
            if (!scanOrderFile(readFrom(info.filePath(), 0, &size), *layout).endsWithTrailer)
                continue;
        }
        out << name;
    }
    m_seen = std::move(now);
    return out;
}

OrderFileWatch::Taken OrderFileWatch::taken(const QString &folder, OrderLayout layout)
{
    Taken out;
    QHash<QString, TakenState> now;
    for (const QString &name : takenFiles(folder)) {
        const QFileInfo info(QDir(takenFolder(folder)).filePath(name));
        TakenState state{info.size(), info.lastModified(), 0};
        const auto before = m_taken.constFind(name);
        // unchanged counts the calls in a row that saw the same size and time; it is 0 for a new
        // or changed file.
        if (before != m_taken.constEnd() && before->size == state.size && before->modified == state.modified)
            state.unchanged = before->unchanged + 1;
        now.insert(name, state);

        const TakenProgress progress = takenProgress(folder, name);
        bool pending = false;
        if (state.size > kMaxOrderFileBytes) {
            out.ready << name; // for the import to refuse it
            continue;
        }
        // Only the bytes past the saved offset are scanned; a trailer there means orders the
        // import can read now.
        if (state.size > progress.offset) {
            qint64 size = 0;
            const OrderFileScan scan = scanOrderFile(readFrom(info.filePath(), progress.offset, &size), layout);
            if (scan.lastTrailerLine > 0) {
                out.ready << name;
                continue;
            }
            // An order begun and not yet ended: the file waits for its trailer.
            pending = scan.hasRecords;
        }
        // A file with no new bytes, or with new bytes holding no record, is quiet once it has been
        // unchanged for quietLooks calls.
        if (!pending && state.unchanged >= quietLooks)
            out.quiet << name;
    }
    m_taken = std::move(now);
    return out;
}

QString OrderFileImporter::defaultTableFor(const IntegrationSettings &settings)
{
    // Only the setting "S" gives a default table; an empty table makes the first header that
    // reaches the table check stop the import.
    if (settings.defaultFields != QLatin1String("S"))
        return QString();
    return installation::configValue(installation::config::DefaultTable).toString();
}

OrderFileImporter::OrderFileImporter(QSqlDatabase db, IntegrationSettings settings, QString defaultTable, OrderFinisher *finisher)
    : m_db(std::move(db)), m_settings(std::move(settings)), m_defaultTable(std::move(defaultTable)), m_finisher(finisher)
{
}

OrderFileImporter::Step OrderFileImporter::stop(Result &result, const QString &message, bool notify)
{
    // Marks the result as stopped; record and apply end on the Step::Stop returned here.
    result.aborted = true;
    result.message = message;
    if (notify)
        PopUpMessage(message, mtInformation, mbClose, mrNone);
    return Step::Stop;
}

OrderFileImporter::Step OrderFileImporter::header(const OrderFileRecord &r, OrderLayout layout, Result &result)
{
    if (!r.ok())
        return stop(result, QStringLiteral("Erro na linha: %1!").arg(r.line), true);

    m_inOrder = true;
    // A new order number is taken at every header, before the duplicate check.
    m_orderNumber = nextOrderNumber(m_db);
    m_customerOrder = r.customerOrder;
    m_observation = layout == OrderLayout::Standard ? r.observation : QString();
    const bool byCnpj = layout == OrderLayout::Standard;

    // An order of this customer with this number came in before.
    order::OrderStore orders(m_db);
    // The lookup is by CNPJ in layout 0 and by CLIENTE_ID otherwise, matching what customerKey
    // holds.
    const bool duplicate = orders.customerOrderExists(
        r.customerOrder, byCnpj ? order::OrderStore::CustomerKey::Cnpj : order::OrderStore::CustomerKey::ClienteId, r.customerKey);
    if (duplicate) {
        // m_skip makes item ignore the order's lines and trailer leave it unfinished; the order
        // counts as skipped.
        m_skip = true;
        ++result.ordersSkipped;
        return Step::Next;
    }
    m_skip = false;
    // Lines already set aside under this order number are cleared before its items add theirs.
    orders.clearSetAside(m_orderNumber);

    // The order window lists the customers whose state it knows.
    const QString customerSql =
        QStringLiteral("select c.cliente_id, c.cnpj from clientes c where exists (select 1 from estados e where e.uf=c.uf) and ")
        + (byCnpj ? QStringLiteral("c.cnpj=:chave") : QStringLiteral("c.cliente_id=:chave"));
    QSqlQuery customer = db::exec(m_db, customerSql, {{":chave", r.customerKey}});
    // A customer that is not found, or whose state is not in estados, skips only this order; the
    // import goes on.
    if (!customer.next()) {
        if (m_finisher)
            m_finisher->refresh();
        PopUpMessage(QStringLiteral("Cnpj: ") + r.customerKey + QStringLiteral(" não cadastrado!\rOs itens desse cnpj, não serão faturado."),
                     mtInformation, mbClose, mrNone);
        m_skip = true;
        ++result.ordersSkipped;
        return Step::Next;
    }
    m_customerId = db::field(customer, "CLIENTE_ID").toString();
    m_cnpj = db::field(customer, "CNPJ").toString();
    customer.finish();

    // The customer's price tables, under a closed package only those of its
    // payment condition; the order takes the default table.
    QString tableSql = QStringLiteral("select t.tabela_id from tabela_preco_cliente c join tabela_preco t on t.tabela_id=c.tabela_id "
                                      "where c.cliente_id=:cliente_id and t.tabela_id=:tabela_id");
    const QString closed = m_settings.closedPaymentType.trimmed();
    // A blank closed payment type or "A" allows any condition; another value, say "B", also
    // demands t.condicao_pgto equal to "B".
    const bool restricted = !closed.isEmpty() && closed != QLatin1String("A");
    if (restricted)
        tableSql += QStringLiteral(" and t.condicao_pgto=:condicao");
    QSqlQuery table = restricted ? db::exec(m_db, tableSql, {{":cliente_id", m_customerId}, {":tabela_id", m_defaultTable}, {":condicao", closed}})
                                 : db::exec(m_db, tableSql, {{":cliente_id", m_customerId}, {":tabela_id", m_defaultTable}});
    // An empty default table, or one not linked to the customer, stops the whole import with a
    // notice.
    if (m_defaultTable.isEmpty() || !table.next()) {
        if (m_finisher)
            m_finisher->refresh();
        return stop(result, QStringLiteral("Informe uma tabela de preços e feche a tela de cadastro de pedidos!"), true);
    }
    m_tableId = db::field(table, "TABELA_ID").toString();
    table.finish();

    // Layouts 1 and 2 pass their integration type on to the finisher.
    if (layout != OrderLayout::Standard)
        m_integrationType = r.integrationType;
    return Step::Next;
}

OrderFileImporter::Step OrderFileImporter::item(const OrderFileRecord &r, OrderLayout layout, Result &result)
{
    // Items outside an order or of a skipped order are passed over, even when they are unreadable.
    if (!m_inOrder || m_skip)
        return Step::Next;
    if (!r.ok())
        return stop(result, QStringLiteral("Erro na linha: %1!").arg(r.line), true);

    // A product qualifies when its key matches, the order's price table lists it and it is not
    // blocked for the customer; a bar code can match several products, and each one gets the
    // quantity.
    const QString match = layout == OrderLayout::Standard ? QStringLiteral("p.codigo_barra=:chave") : QStringLiteral("p.produto_id=:chave");
    QStringList products;
    QSqlQuery q = db::exec(m_db,
                           QStringLiteral("select p.produto_id from produtos p where ") + match
                               + QStringLiteral(" and exists (select 1 from tabela_preco_item t where t.tabela_id=:tabela_id and "
                                                "t.produto_id=p.produto_id) and not exists (select 1 from produtos_blo_cliente b "
                                                "where b.cliente_id=:cliente_id and b.produto_id=p.produto_id)"),
                           {{":chave", r.productKey}, {":tabela_id", m_tableId}, {":cliente_id", m_customerId}});
    const int produto = db::Columns(q)["PRODUTO_ID"];
    while (q.next())
        products << q.value(produto).toString();
    q.finish();

    // A negative quantity cannot be ordered: the line is set aside like a
    // product the table does not have.
    if (!products.isEmpty() && r.quantity >= 0) {
        order::WorkingOrder(m_db).setQuantities(products, r.quantity);
        ++result.itemsPlaced;
    } else {
        order::OrderStore(m_db).setAside(m_orderNumber, m_customerOrder, r.productKey, r.quantity);
        ++result.itemsSetAside;
    }
    return Step::Next;
}

OrderFileImporter::Step OrderFileImporter::trailer(Result &result)
{
    // A trailer with no open order is ignored.
    if (!m_inOrder)
        return Step::Next;
    m_inOrder = false;
    // The finisher refreshes at every closed order, skipped ones included.
    if (m_finisher)
        m_finisher->refresh();
    if (m_skip)
        return Step::Next;
    // Without a finisher nothing is saved or counted.
    if (!m_finisher)
        return Step::Next;
    const OrderFinisher::Outcome outcome = m_finisher->finish(
        {m_orderNumber, m_customerId, m_cnpj, m_tableId, m_customerOrder, m_observation, m_integrationType});
    // NotSaved goes on to the next order; Abort stops the import without a notice.
    switch (outcome) {
    case OrderFinisher::Outcome::Saved:
        ++result.ordersFinished;
        break;
    case OrderFinisher::Outcome::NotSaved:
        break;
    case OrderFinisher::Outcome::Abort:
        return stop(result, QStringLiteral("Finalização do pedido %1 interrompida").arg(m_orderNumber), false);
    }
    return Step::Next;
}

OrderFileImporter::Step OrderFileImporter::record(const OrderFileRecord &r, OrderLayout layout, Result &result)
{
    switch (r.kind) {
    case OrderFileRecord::Kind::Header:
        return header(r, layout, result);
    case OrderFileRecord::Kind::Item:
        return item(r, layout, result);
    case OrderFileRecord::Kind::Trailer:
        return trailer(result);
    }
    return Step::Next;
}

OrderFileImporter::Result OrderFileImporter::apply(const ParsedOrderFile &file)
{
    // Runs a parsed file through record until the first Step::Stop; a database error ends it the
    // same way, keeping its message and showing no notice.
    Result result;
    try {
        for (const OrderFileRecord &r : file.records) {
            if (record(r, file.layout, result) == Step::Stop)
                break;
        }
    } catch (const db::DbError &e) {
        stop(result, e.message(), false);
    }
    return result;
}

void OrderFileImporter::refuse(const QString &path, const QString &name, bool partly, Result &total)
{
    // The size is read before the move, for the notice and the log.
    const qint64 size = QFileInfo(path).size();
    const QString folder = m_settings.orderFolder;
    // When the move fails the file stays where it is and nothing is reported, so a later run meets
    // it again.
    if (!moveInto(path, folder, kRefused))
        return;
    forgetProgress(folder, name);
    total.refused << name;
    qCInfo(lcIntegration).noquote() << "Order file" << name << "refused:" << size << "bytes";
    // partly is set when orders from the file were already stored before it passed the limit.
    QString text = partly ? QStringLiteral("O arquivo de pedidos \"%1\" passou de %2 MB enquanto era importado: os pedidos já "
                                           "importados dele ficam, o restante não foi importado.")
                                .arg(name, megabytes(kMaxOrderFileBytes))
                          : QStringLiteral("O arquivo de pedidos \"%1\" tem %2 MB, mais que o limite de %3 MB, e não foi importado.")
                                .arg(name, megabytes(size), megabytes(kMaxOrderFileBytes));
    text += QStringLiteral("\rEle foi movido para a pasta \"%1\". Divida os pedidos em arquivos menores e coloque-os de novo na "
                           "pasta de pedidos.")
                .arg(QDir::toNativeSeparators(refusedFolder(folder)));
    PopUpMessage(text, mtWarning, mbClose, mrNone);
}

// Returns false only when the import stopped. An oversized file is refused and a file with no new
// trailer waits; both return true, so the run goes on.
bool OrderFileImporter::importTaken(const QString &name, OrderLayout layout, Result &total)
{
    const QString folder = m_settings.orderFolder;
    const QString path = QDir(takenFolder(folder)).filePath(name);
    TakenProgress progress = takenProgress(folder, name);
    bool counted = false;
    // A writer that still holds the file may add orders while they are
    // imported: the file is looked at again until nothing new has a
    // trailer (bounded: the rest waits for the next run).
    for (int round = 0; round < 8; ++round) {
        qint64 size = 0;
        // Each round reads only from the saved offset, so bytes before it are never parsed again.
        const QByteArray rest = readFrom(path, progress.offset, &size);
        if (size > kMaxOrderFileBytes) {
            refuse(path, name, progress.offset > 0, total);
            return true;
        }
        const OrderFileScan scan = scanOrderFile(rest, layout);
        // With no trailer past the offset, the unfinished order waits in the work folder.
        if (scan.lastTrailerLine == 0)
            break;
        if (!counted) {
            ++total.filesRead;
            counted = true;
        }

        // The lines up to the last trailer, one at a time; the record of how
        // far the file went is written after each order.
        Result r;
        // Only the lines up to the last trailer are parsed; an order begun after it is left for a
        // later round.
        const QByteArrayView part = QByteArrayView(rest).first(scan.lastTrailerEnd);
        qsizetype start = 0;
        // Numbering goes on from the lines already imported, so "Erro na linha" gives the line in
        // the whole file.
        int line = progress.lines;
        try {
            while (start < part.size()) {
                qsizetype end = part.indexOf('\n', start);
                const qsizetype next = end < 0 ? part.size() : end + 1;
                if (end < 0)
                    end = part.size();
                qsizetype stop = end;
                if (stop > start && part[stop - 1] == '\r')
                    --stop;
                ++line;
                if (const auto rec = parseOrderLine(fromAnsi(part.sliced(start, stop - start)), line, layout)) {
                    if (record(*rec, layout, r) == Step::Stop)
                        break;
                    if (rec->kind == OrderFileRecord::Kind::Trailer)
                        writeTakenProgress(folder, name, {progress.offset + next, line});
                }
                start = next;
            }
        } catch (const db::DbError &e) {
            stop(r, e.message(), false);
        }
        qCInfo(lcIntegration).noquote() << QStringLiteral("Order file %1: %2 order(s) stored, %3 skipped, %4 item(s) placed, %5 set aside%6")
                                               .arg(name)
                                               .arg(r.ordersFinished)
                                               .arg(r.ordersSkipped)
                                               .arg(r.itemsPlaced)
                                               .arg(r.itemsSetAside)
                                               .arg(r.aborted ? QStringLiteral("; stopped: ") + r.message : QString());
        total.ordersFinished += r.ordersFinished;
        total.ordersSkipped += r.ordersSkipped;
        total.itemsPlaced += r.itemsPlaced;
        total.itemsSetAside += r.itemsSetAside;
        // The totals keep what this round did before it stopped; putBack returns the file to be
        // read again from its start.
        if (r.aborted) {
            total.aborted = true;
            total.message = r.message;
            putBack(folder, name);
            return false;
        }
        progress = {progress.offset + scan.lastTrailerEnd, progress.lines + scan.lastTrailerLine};
    }
    // A file read to its end stays in the work folder, where later runs look at it again from its
    // offset.
    return true;
}

OrderFileImporter::Result OrderFileImporter::run()
{
    Result total;
    const auto layout = orderLayoutFromSetting(m_settings.layout);
    // An unknown layout setting imports nothing.
    if (!layout)
        return total;
    const QString folder = m_settings.orderFolder;
    // The open-order state is reset, so nothing is carried over from an earlier call.
    m_orderNumber = nextOrderNumber(m_db);
    m_inOrder = false;
    m_skip = false;

    // What an earlier run took: orders a writer added since, or a file a
    // killed run left.
    for (const QString &name : takenFiles(folder)) {
        // A stop while resuming ends the run before any new file is taken.
        if (!importTaken(name, *layout, total))
            return total;
    }

    // Each round lists the folder again and takes its first file. A file
    // that could not be taken is not tried twice.
    QSet<QString> seen;
    for (;;) {
        QString next;
        for (const QString &name : listOrderFiles(folder, m_settings.orderExtension)) {
            if (!seen.contains(name)) {
                next = name;
                break;
            }
        }
        if (next.isEmpty())
            break;
        seen.insert(next);
        // When accept is set and refuses a file, the file is passed over for the rest of the run,
        // since it is already in seen.
        if (accept && !accept(next))
            continue;
        const QString path = QDir(folder).filePath(next);
        // The size is checked before reading, so an oversized file is never loaded.
        if (QFileInfo(path).size() > kMaxOrderFileBytes) {
            refuse(path, next, false, total);
            continue;
        }
        // A file without its trailer is still being written.
        qint64 size = 0;
        // Such a file stays where it is and, being in seen, is tried again only on a later run.
        if (!scanOrderFile(readFrom(path, 0, &size), *layout).endsWithTrailer)
            continue;
        // A file of the same name taken earlier has had its orders read
        // above: the pharmacy's system has started a new one.
        if (QFile::exists(QDir(takenFolder(folder)).filePath(next)) && !releaseTakenFile(folder, next))
            continue;
        // If taking fails, the file stays in the order folder for a later run.
        if (!takeFile(folder, next))
            continue;
        // A stop ends the run; files not yet reached stay for the next one.
        if (!importTaken(next, *layout, total))
            break;
    }
    return total;
}

} // namespace quorvel::integration
