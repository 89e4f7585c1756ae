#pragma once

#include "order/OrderWindowRequest.h"

#include <QDialog>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineView;

namespace quorvel::catalog {

// The picture of one product from the distributor's image store, in a
// borderless modal window: a dark "Imagem" strip with its "X", the product's
// name, the picture in a web view, and a quantity box. A confirmed quantity
// goes back to the opener in result(); "X" hands nothing back.
class TFImagem : public QDialog
{
    Q_OBJECT

public:
    enum class Browser { Web, None }; // None: the address in a label
    TFImagem(order::ProductImageRequest request, const QString &storeBase, QWidget *parent = nullptr,
             Browser browser = Browser::Web);

    // Opens a fresh window over `parent` (at the top of the screen, centred
    // on the home window) and returns what it hands back.
    static order::ProductImageResult open(QWidget *parent, const order::ProductImageRequest &request);

    QUrl pictureUrl() const { return m_url; }
    order::ProductImageResult result() const { return m_result; }
    QWebEngineView *view() const { return m_view; }

    void confirm(); // the confirm button, or Enter in the box
    void closeWithX();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    order::ProductImageRequest m_request;
    order::ProductImageResult m_result;
    QUrl m_url;
    QLabel *m_name = nullptr;
    QLineEdit *m_quantity = nullptr;
    QPushButton *m_close = nullptr;
    QWebEngineView *m_view = nullptr;
    bool m_loaded = false;
};

} // namespace quorvel::catalog
