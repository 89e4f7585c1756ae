/*
 * Answers requests for a "local" URL scheme from the program folder. localSchemeReply maps a URL
 * path to a file's bytes, a directory listing or a 404 page, and the web engine handler turns any
 * status but 200 into a failed request. registerLocalScheme has to run before the application
 * object is created, as Qt requires for custom schemes, and installLocalSchemeHandler puts the
 * handler on the default profile; without web engine support both do nothing.
 */
#include "app/ui/LocalScheme.h"

#include "base/ProgramFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

#ifdef QUORVEL_HAVE_WEBENGINE
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#endif

namespace quorvel {

LocalSchemeReply localSchemeReply(const QString &root, const QString &urlPath)
{
    LocalSchemeReply reply;
    QString path = urlPath;
    // The query part is dropped, so /Logo/a.png?v=2 serves Logo/a.png.
    const int query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    const QString base = QDir(root).canonicalPath();
    // cleanPath on a path with a leading '/' resolves '..' against the root, and canonicalFilePath
    // resolves links and gives an empty string for a missing file. Example: /../Config.ini becomes
    // Config.ini under the root, which the folder check below rejects.
    const QString target = QFileInfo(QDir(base).filePath(QDir::cleanPath(QLatin1Char('/') + path).mid(1))).canonicalFilePath();
    // Only the banner and logo folders are served: the program folder also
    // holds the settings file and the database, which a page must never read.
    static const QStringList served = {QStringLiteral("Banners"), QStringLiteral("Banners Promocionais"),
                                       QStringLiteral("Logo")};
    // The first folder below the root must be one of the served ones, compared ignoring case:
    // Banners/x.png passes, while Config.ini and the root itself do not.
    const QString relative = target.startsWith(base + QLatin1Char('/')) ? target.mid(base.size() + 1) : QString();
    const QString top = relative.section(QLatin1Char('/'), 0, 0);
    const bool inside = !base.isEmpty() && !target.isEmpty() && !relative.isEmpty()
        && served.contains(top, Qt::CaseInsensitive);
    const QFileInfo info(target);
    if (inside && info.isFile()) {
        QFile file(target);
        // A file that cannot be opened falls through to the 404 reply.
        if (file.open(QIODevice::ReadOnly)) {
            reply.status = 200;
            reply.body = file.readAll();
            // A .pdf gets its type directly; other files get theirs from the extension, or
            // application/octet-stream when no type matches.
            if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
                reply.mimeType = "application/pdf";
            else {
                const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
                reply.mimeType = type.isDefault() ? QByteArray("application/octet-stream") : type.name().toUtf8();
            }
            return reply;
        }
    }
    if (inside && info.isDir()) {
        reply.status = 200;
        reply.mimeType = "text/html";
        QByteArray html = "<html><head><meta charset=\"utf-8\"></head><body><ul>";
        // The listing gives HTML-escaped names only, folders first, with no links.
        for (const QString &name : QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name))
            html += "<li>" + name.toHtmlEscaped().toUtf8() + "</li>";
        reply.body = html + "</ul></body></html>";
        return reply;
    }
    reply.status = 404;
    reply.mimeType = "text/html";
    // The requested path, query removed, is echoed HTML-escaped.
    reply.body = "<html><head><meta charset=\"utf-8\"></head><body><h1>Not found</h1><p>"
        + path.toHtmlEscaped().toUtf8() + "</p></body></html>";
    return reply;
}

#ifdef QUORVEL_HAVE_WEBENGINE
namespace {
class LocalSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const LocalSchemeReply reply = localSchemeReply(programFolder(), job->requestUrl().path());
        // Only the status is used; a 404 body never reaches the page.
        if (reply.status != 200) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is a child of the job, so it lives as long as the job reads from it.
        auto *buffer = new QBuffer(job);
        buffer->setData(reply.body);
        buffer->open(QIODevice::ReadOnly);
        job->reply(reply.mimeType, buffer);
    }
};
} // namespace

void registerLocalScheme()
{
    QWebEngineUrlScheme scheme("local");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void installLocalSchemeHandler()
{
    auto *profile = QWebEngineProfile::defaultProfile();
    profile->installUrlSchemeHandler("local", new LocalSchemeHandler(profile));
}
#else
void registerLocalScheme() {}
void installLocalSchemeHandler() {}
#endif

} // namespace quorvel
