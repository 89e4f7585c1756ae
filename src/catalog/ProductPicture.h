#pragma once

#include <QString>
#include <QUrl>

// Where a product's picture comes from: the distributor's image store, an
// installation setting (Config.ini, [Catalogo] Imagens) holding a base
// address that ends in "/produto/".
namespace quorvel::catalog {

// The store's base address from Config.ini; empty when it is not set or is
// not an http(s) address.
QString pictureStoreBase();
void setPictureStoreBase(const QString &base);

// The base followed by the product id as a whole number (leading zeros
// dropped); an id that is not a number gives 9999999999.
QUrl pictureAddress(const QString &base, const QString &produtoId);

} // namespace quorvel::catalog
