#pragma once

#ifdef QUORVEL_HAVE_WEBENGINE

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineDownloadRequest;

namespace quorvel::catalog {

// A page of the distributor's (the catalogue, a product picture): remote
// content that must not reach the program. It lives in a profile of its own
// without the "local" scheme's handler, without a channel into the program,
// with local-content access switched off; it may only go to http(s)
// addresses; a certificate error cancels the load; a new window opens in
// place; a host "home" means the catalogue's own address.
class RemotePage : public QWebEnginePage
{
    Q_OBJECT

public:
    enum class Downloads {
        SaveDialog, // offered in a save dialog (program folder, suggested name)
        Refuse,     // cancelled
    };
    RemotePage(Downloads downloads, QObject *parent = nullptr);

    // The address that host "home" stands for.
    void setHomeAddress(const QUrl &address) { m_home = address; }
    QUrl homeAddress() const { return m_home; }

    // "http://home/x" with `home` the catalogue address: the catalogue's
    // scheme, host and port, and the path under the catalogue's own.
    static QUrl redirectHome(const QUrl &requested, const QUrl &home);
    // Only web addresses are followed.
    static bool isAllowed(const QUrl &url);

    // Watches the catalogue's hidden field (id "formProdutoSelecionado"): a
    // script of the program's own, in a world of its own apart from the
    // page's scripts, observes the field and reports when the page sets it;
    // the page then emits selectedProductChanged(). The report carries nothing: the
    // window reads the field from the page source as always, so a page that
    // fakes the report only makes the program read the field again.
    void watchSelectedProduct();
    static const QString kSelectionReport;

Q_SIGNALS:
    void selectedProductChanged();

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl m_home;
    bool m_watching = false;
};

// Where the catalogue's download goes: the user's choice in the save dialog
// (program folder and the suggested name proposed); empty cancels.
QString downloadTarget(const QString &suggestedName);

} // namespace quorvel::catalog

#endif
