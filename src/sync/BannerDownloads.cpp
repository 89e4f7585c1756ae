/*
 * Synchronises the local banner image folders with the server. Each public function lists the file
 * names already in its folder, posts them to a server method through ServerSession, and applies
 * the answer's deletions and new files to that folder. It sets *changed when a file is removed or
 * written. The promotional variant first removes expired promotional banners and sends only the
 * ids of the promotion tables in force for the configured date offsets; if there are none, it
 * makes no call. Both return false on a missing server token, a failed query or call, or a file
 * that could not be decoded or written.
 */
#include "promo/Banners.h"
#include "base/Clock.h"
#include "db/SessionSettings.h"
#include "sync/FileDownloads.h"
#include "sync/PackedText.h"
#include "sync/ServerOperations.h"
#include "sync/Updates.h"
#include "sync/WireFormat.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace quorvel::sync {

using json = nlohmann::ordered_json;

namespace {

// Passed to ServerSession::call as the call's time limit.
constexpr int kTimeout = 300000;

// Builds [{"Nome": name}, ...] from the regular files in folder, sorted by name. A missing folder
// gives an empty array.
json imageList(const QString &folder)
{
    json images = json::array();
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        json image = json::object();
        image["Nome"] = toStd(name);
        images.push_back(image);
    }
    return images;
}

// Applies the "Deletar" and "Arquivos" entries of an answer to `folder`.
// Names are plain file names of that folder; any other is refused. A
// content that cannot be read stops with failure, leaving the file it was
// meant to replace and the files already written.
bool applyAnswer(WorkerUi &ui, const json &answer, const QString &folder, bool *changed)
{
    // An answer without a Dados array changes nothing and counts as success.
    const auto data = answer.find("Dados");
    if (data == answer.end() || !data->is_array())
        return true;
    for (const json &element : *data) {
        if (!element.is_object())
            continue;
        const auto deletions = element.find("Deletar");
        if (deletions != element.end() && deletions->is_array()) {
            for (const json &entry : *deletions) {
                const auto name = stringMember(entry, "Nome");
                if (!name)
                    continue;
                // A name that confinedPath rejects is reported, and the loop continues with the
                // next entry instead of failing.
                const auto path = updates::confinedPath(folder, *name, false);
                if (!path) {
                    reportRefusedName(ui, *name);
                    continue;
                }
                // *changed is set for every accepted name, whatever remove returns.
                QFile::remove(*path);
                *changed = true;
            }
        }
        const auto files = element.find("Arquivos");
        if (files != element.end() && files->is_array()) {
            for (const json &entry : *files) {
                const auto name = stringMember(entry, "Nome");
                if (!name)
                    continue;
                const auto path = updates::confinedPath(folder, *name, false);
                if (!path) {
                    reportRefusedName(ui, *name);
                    continue;
                }
                const auto content = stringMember(entry, "ArquivoBase64");
                // A missing or undecodable ArquivoBase64 fails the same way a failed write does.
                const auto bytes = content ? unpackFile(*content) : std::nullopt;
                if (!bytes || !writeDownloadedFile(*path, *bytes, nullptr))
                    return false;
                *changed = true;
            }
        }
    }
    return true;
}

// Shows the before message, makes the call, then shows the after message whether or not the call
// succeeded. A failed answer returns false without touching the folder.
bool sendAndApply(ServerSession &s, const QString &method, const json &body, const QString &folder, const QString &before,
                  const QString &after, bool *changed)
{
    WorkerUi &ui = s.ui();
    ui.progressMessage(before);
    const ServerSession::Answer answer = s.call(method, "POST", &body, kTimeout);
    ui.progressMessage(after);
    if (!answer.ok())
        return false;
    return applyAnswer(ui, answer.object, folder, changed);
}

} // namespace

bool BuscaBannersPromocional(ServerSession &s, bool *changed)
{
    // A null changed is pointed at a local flag, so the code below can always write through it.
    bool local = false;
    if (!changed)
        changed = &local;
    const SessionSettings &settings = SessionSettings::instance();
    const int startOffset = settings.integer(setting::DifDataInicialPromo);
    const int endOffset = settings.integer(setting::DifDataFinalPromo);
    // Expiry uses the same two offsets as the query below.
    if (!banners::removeExpiredPromotional(s.database(), startOffset, endOffset).isEmpty())
        *changed = true;

    json promotions = json::array();
    {
        QSqlQuery q(s.database());
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral(" select * from tabela_promocional where data_inicial<=:data_inicial and "
                                      "data_final>=:data_final ")))
            return false;
        const QDate today = Clock::today();
        // With offsets 2 and 5, the tables sent are those starting on or before today plus 2 days
        // and ending on or after today plus 5 days.
        q.bindValue(QStringLiteral(":data_inicial"), today.addDays(startOffset));
        q.bindValue(QStringLiteral(":data_final"), today.addDays(endOffset));
        if (!q.exec())
            return false;
        while (q.next()) {
            json promotion = json::object();
            // The column is read by its upper-case name, TABELA_ID, and the id is trimmed before
            // it is sent.
            promotion["TabelaId"] = toStd(q.value(QStringLiteral("TABELA_ID")).toString().trimmed());
            promotions.push_back(promotion);
        }
    }
    // When no table is in force, the function succeeds without calling the server, even when there
    // is no token.
    if (promotions.empty())
        return true;
    if (s.serverToken().isEmpty())
        return false;

    const QString folder = banners::promotionalFolder();
    json body = json::object();
    body["Imagens"] = imageList(folder);
    body["Promocoes"] = promotions;
    return sendAndApply(s, QStringLiteral("DownloadBannersPromocionais"), body, folder,
                        QStringLiteral("Verificando banners promocionais!"),
                        QStringLiteral("Verificação de banners promocionais concluída!"), changed);
}

// The same exchange for the general folder, with no date filter. A missing token fails before the
// folder is listed.
bool BuscaBanners(ServerSession &s, bool *changed)
{
    bool local = false;
    if (!changed)
        changed = &local;
    if (s.serverToken().isEmpty())
        return false;
    const QString folder = banners::generalFolder();
    json body = json::object();
    body["Imagens"] = imageList(folder);
    return sendAndApply(s, QStringLiteral("DownloadBanners"), body, folder, QStringLiteral("Verificando banners!"),
                        QStringLiteral("Verificação de banners concluída!"), changed);
}

} // namespace quorvel::sync
