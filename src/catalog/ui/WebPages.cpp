/*
 * Runs the distributor's pages in a browser that the program keeps apart from itself. Each page
 * gets one of two shared in-memory profiles, chosen by how its downloads are answered; the
 * profile's downloadRequested handler either cancels the download or asks the user where to save
 * it. RemotePage lets only web addresses through, rewrites host "home" to the catalogue address,
 * and rejects certificate errors. It also injects an isolated script that turns changes to the
 * hidden product field into a console marker, which javaScriptConsoleMessage then turns into
 * selectedProductChanged().
 */
#include "catalog/ui/WebPages.h"

#ifdef QUORVEL_HAVE_WEBENGINE

#include "base/Dialogs.h"
#include "base/Log.h"
#include "base/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace quorvel::catalog {

namespace {

void answerDownload(QWebEngineDownloadRequest *download, RemotePage::Downloads mode)
{
    // Refuse cancels the download without opening any dialog.
    if (mode == RemotePage::Downloads::Refuse) {
        download->cancel();
        return;
    }
    const QString target = downloadTarget(download->suggestedFileName());
    // An empty path means the user cancelled the save dialog, so the download is cancelled too.
    if (target.isEmpty()) {
        download->cancel();
        return;
    }
    // Qt takes the folder and the file name separately, so the chosen path is split, e.g.
    // "/x/y/list.pdf" becomes "/x/y" and "list.pdf".
    const QFileInfo file(target);
    download->setDownloadDirectory(file.absolutePath());
    download->setDownloadFileName(file.fileName());
    download->accept();
}

// One off-the-record profile per kind of page, for the life of the program.
QWebEngineProfile *profileFor(RemotePage::Downloads mode)
{
    // Index 0 holds the SaveDialog profile and index 1 the Refuse profile, so each page of a kind
    // shares that kind's cookies and cache for as long as the profile lives.
    static QWebEngineProfile *profiles[2] = {nullptr, nullptr};
    QWebEngineProfile *&profile = profiles[mode == RemotePage::Downloads::SaveDialog ? 0 : 1];
    if (!profile) {
        // Built without a storage name and parented to the application, the profile is off the
        // record, and the memory cache and non-persistent cookies keep it from writing anything to
        // disk.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QWebEngineSettings *s = profile->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [mode](QWebEngineDownloadRequest *download) { answerDownload(download, mode); });
        // Clears the static pointer when the application object goes, so a later call builds a new
        // profile instead of returning a deleted one.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [&profile] { profile = nullptr; });
    }
    return profile;
}

} // namespace

QString downloadTarget(const QString &suggestedName)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Salvar arquivo");
    // fileName() drops any folder part of the page's suggested name, so the dialog always starts
    // in the program folder, e.g. "a/b/c.pdf" is proposed as c.pdf there.
    request.folder = QDir(programFolder()).filePath(QFileInfo(suggestedName).fileName());
    request.save = true;
    return chooseFile(request);
}

RemotePage::RemotePage(Downloads downloads, QObject *parent) : QWebEnginePage(profileFor(downloads), parent)
{
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
        qCWarning(lcCatalog) << "certificate error, load cancelled:" << error.url().toString() << error.description();
        // The signal hands over a const reference and rejectCertificate() is non-const, so a copy
        // is rejected; the copy still acts on the same load.
        QWebEngineCertificateError answer = error;
        answer.rejectCertificate();
    });
}

// Only the scheme, host and port come from `home`; the paths are joined with exactly one slash.
// For example, home path "/loja" and requested path "//produtos/x" give "/loja/produtos/x", with
// the requested query and fragment kept.
QUrl RemotePage::redirectHome(const QUrl &requested, const QUrl &home)
{
    QUrl out = home;
    QString base = home.path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString rest = requested.path();
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    out.setPath(base + rest);
    out.setQuery(requested.query());
    out.setFragment(requested.fragment());
    return out;
}

bool RemotePage::isAllowed(const QUrl &url)
{
    // The scheme is compared in lower case, so "HTTPS" passes too; about:blank must match exactly.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || url.toString() == QLatin1String("about:blank");
}

bool RemotePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Without a valid home address, a "home" host is not rewritten and goes on to the scheme check
    // like any other address.
    if (url.host().compare(QLatin1String("home"), Qt::CaseInsensitive) == 0 && m_home.isValid()) {
        const QUrl target = redirectHome(url, m_home);
        // The load is deferred to the event loop so it starts after this request has been refused,
        // not from inside its handling. A "home" link in a subframe is simply refused.
        if (isMainFrame)
            QTimer::singleShot(0, this, [this, target] { load(target); });
        return false;
    }
    if (!isAllowed(url)) {
        qCWarning(lcCatalog) << "navigation refused:" << url.scheme();
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

const QString RemotePage::kSelectionReport = QStringLiteral("quorvel:formProdutoSelecionado");

// The script applies to documents loaded after it is inserted, and repeated calls would add it
// twice, hence the m_watching guard.
void RemotePage::watchSelectedProduct()
{
    if (m_watching)
        return;
    m_watching = true;
    // A setAttribute with the value it already has is reported too: the
    // same product picked again shows its box again.
    const QString source = QStringLiteral(
                               "(function () {\n"
                               "  var id = 'formProdutoSelecionado';\n"
                               "  var last = null;\n"
                               "  function current() {\n"
                               "    var e = document.getElementById(id);\n"
                               "    return e ? e.getAttribute('value') : null;\n"
                               "  }\n"
                               "  function report() { console.info('%1'); }\n"
                               "  new MutationObserver(function (records) {\n"
                               "    var touched = false;\n"
                               "    for (var i = 0; i < records.length; ++i)\n"
                               "      if (records[i].type === 'attributes' && records[i].target.id === id)\n"
                               "        touched = true;\n"
                               "    var now = current();\n"
                               "    if (touched || now !== last) { last = now; report(); }\n"
                               "  }).observe(document, {subtree: true, childList: true, attributes: true,\n"
                               "                        attributeFilter: ['value', 'id']});\n"
                               "  last = current();\n"
                               "  if (last) report();\n"
                               "})();\n")
                               .arg(kSelectionReport);
    // ApplicationWorld runs the script apart from the page's own scripts, so they cannot change or
    // call it. It runs at DocumentReady in the main frame only. The observer also watches
    // childList changes, so a field that is replaced or removed is reported when its value differs
    // from the last one seen.
    QWebEngineScript script;
    script.setName(QStringLiteral("quorvel-selected-product"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    scripts().insert(script);
}

void RemotePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                          const QString &source)
{
    // Only an exact match of the marker is consumed, and only once watching has begun; every other
    // console message goes to the base class.
    if (m_watching && message == kSelectionReport) {
        Q_EMIT selectedProductChanged();
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
}

// Because the same page is returned, the popup's address goes through this page's
// acceptNavigationRequest like any other navigation.
QWebEnginePage *RemotePage::createWindow(WebWindowType)
{
    // The new window's address is loaded here instead.
    return this;
}

} // namespace quorvel::catalog

#endif
