#pragma once

#include "demodata/DemoData.h"

#include <QByteArray>
#include <QString>

// The distributor's demo web catalogue and product image store: a few pages
// listing products in stock with their pictures (picking one writes its code
// into the page's hidden field formProdutoSelecionado), and a picture drawn
// for every product (its name on a package in its manufacturer's colour).
namespace quorvel::devserver {

struct CatalogAnswer
{
    int status = 404;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body = "Not Found";
};

inline constexpr int kCatalogPageSize = 12;
inline constexpr int kCatalogPages = 4;

// Whether a path belongs to the catalogue or the image store.
bool isCatalogPath(const QString &path);
// "/catalogo/" (first page), "/catalogo/pagina/N", "/imagens/produto/ID".
CatalogAnswer catalogAnswer(const demo::DataSet &data, const QString &path);

// The products the catalogue lists (in stock, by name), page by page.
QStringList catalogProducts(const demo::DataSet &data);
// The picture of one product (PNG); a generic package for an unknown id.
QByteArray drawProductPicture(const demo::DataSet &data, const QString &id);

} // namespace quorvel::devserver
