/*
 * Reads and writes the picture store's base address in the installation settings, keeping only an
 * http or https address that has a host. It also builds a product's picture address by appending
 * the product id, as a plain number, to that base.
 */
#include "catalog/ProductPicture.h"

#include "base/Installation.h"

namespace quorvel::catalog {

namespace {

bool isWebAddress(const QString &text)
{
    const QUrl url(text);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace

QString pictureStoreBase()
{
    const QString base = installation::configValue(installation::config::PictureStore).toString().trimmed();
    return isWebAddress(base) ? base : QString();
}

void setPictureStoreBase(const QString &base)
{
    installation::setConfigValue(installation::config::PictureStore, base);
}

QUrl pictureAddress(const QString &base, const QString &produtoId)
{
    const QString id = produtoId.trimmed();
    // Only ASCII digits and at most 18 of them, so toULongLong cannot overflow; " 0000123 " gives
    // 123, while "12A" or an empty id gives the fixed number.
    bool digits = !id.isEmpty() && id.size() <= 18;
    for (QChar c : id)
        digits = digits && c.isDigit() && c.unicode() < 128;
    const QString number = digits ? QString::number(id.toULongLong()) : QStringLiteral("9999999999");
    return QUrl(base + number);
}

} // namespace quorvel::catalog
