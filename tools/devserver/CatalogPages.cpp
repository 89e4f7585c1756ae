/*
 * Serves a development catalogue built from the demo data set: numbered HTML pages of in-stock
 * products, plus a generated PNG picture for each product. catalogAnswer sends a request path
 * either to drawProductPicture or to page. page takes its product order from catalogProducts and
 * its names from productsById, and both are rebuilt from the PRODUTOS and ESTOQUE tables on every
 * call. Clicking a product card runs a script that stores the product's code in the hidden
 * formProdutoSelecionado field and highlights that card. Pictures accept codes without leading
 * zeros, the form the pages write.
 */
#include "CatalogPages.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvel::devserver {

namespace {

const QString kCatalog = QStringLiteral("/catalogo");
const QString kPictures = QStringLiteral("/imagens/produto/");

struct ProductInfo
{
    QString id;
    QString name;
    QString maker;
    QString makerId;
};

// Finds a table by name regardless of case and returns the first match, or nullptr when the data
// set has none.
const demo::Table *table(const demo::DataSet &data, const char *name)
{
    for (const demo::Table &t : data.tables)
        if (t.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Maps PRODUTO_ID to the fields the pages show; a repeated id keeps its last row, and a data set
// without PRODUTOS gives an empty map.
QHash<QString, ProductInfo> productsById(const demo::DataSet &data)
{
    QHash<QString, ProductInfo> out;
    const demo::Table *products = table(data, "PRODUTOS");
    if (!products)
        return out;
    for (qsizetype row = 0; row < products->rows.size(); ++row) {
        ProductInfo p;
        p.id = products->value(row, QStringLiteral("PRODUTO_ID")).toString();
        p.name = products->value(row, QStringLiteral("NOME_PRODUTO")).toString();
        p.maker = products->value(row, QStringLiteral("NOME_FABRICANTE")).toString();
        p.makerId = products->value(row, QStringLiteral("FABRICANTE_ID")).toString();
        out.insert(p.id, p);
    }
    return out;
}

// Drops leading zeros from a numeric id, e.g. 0000000123 becomes 123; an id that is not an
// unsigned number comes back unchanged.
QString plainNumber(const QString &id)
{
    bool ok = false;
    const qulonglong n = id.toULongLong(&ok);
    return ok ? QString::number(n) : id;
}

// Hashes the maker id onto the ten-colour palette, so all products of one maker get the same
// colour.
QColor makerColour(const QString &makerId)
{
    static const QColor palette[] = {QColor(0x1f, 0x6f, 0xb2), QColor(0x2e, 0x9e, 0x5b), QColor(0xd9, 0x82, 0x1e),
                                     QColor(0xb0, 0x2e, 0x4c), QColor(0x6a, 0x4c, 0x9c), QColor(0x1a, 0x8c, 0x8c),
                                     QColor(0x8c, 0x6d, 0x1a), QColor(0x3b, 0x5b, 0xa8), QColor(0xa8, 0x3b, 0x8f),
                                     QColor(0x4f, 0x7a, 0x28)};
    return palette[qHash(makerId) % 10];
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// number is 1-based and already checked by catalogAnswer. Page n starts at index (n - 1) *
// kCatalogPageSize, and the loop stops at the end of the list, so the last pages may be short or
// empty.
QByteArray page(const demo::DataSet &data, int number)
{
    const QStringList ids = catalogProducts(data);
    const QHash<QString, ProductInfo> products = productsById(data);
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<title>Catálogo Brenvale</title>\n<style>\n"
                           "body{font-family:sans-serif;margin:0;background:#f4f6f8}\n"
                           "header{background:#1f6fb2;color:#fff;padding:12px 20px;font-size:20px}\n"
                           "nav{padding:8px 20px}nav a{margin-right:12px}\n"
                           ".grade{display:flex;flex-wrap:wrap;gap:16px;padding:16px 20px}\n"
                           ".produto{width:200px;background:#fff;border:2px solid #ddd;border-radius:8px;padding:8px;"
                           "cursor:pointer;text-align:center}\n"
                           ".produto.escolhido{border-color:#d9821e;background:#fff6e6}\n"
                           ".produto img{width:160px;height:160px}\n"
                           ".nome{font-weight:bold;font-size:13px;min-height:34px}.fabricante{color:#666;font-size:12px}\n"
                           "</style>\n</head>\n<body>\n"
                           "<header>Catálogo de produtos</header>\n"
                           "<form id=\"formProduto\" onsubmit=\"return false\">\n"
                           "<input type=\"hidden\" id=\"formProdutoSelecionado\" value=\"\">\n"
                           "</form>\n<nav>");
    for (int p = 1; p <= kCatalogPages; ++p)
        html += QStringLiteral("<a href=\"/catalogo/pagina/%1\">Página %1</a>").arg(p);
    html += QStringLiteral("</nav>\n<div class=\"grade\">\n");
    const int first = (number - 1) * kCatalogPageSize;
    for (int i = first; i < qMin<int>(first + kCatalogPageSize, int(ids.size())); ++i) {
        // An id missing from the map gives an empty ProductInfo, so its card shows no name or
        // maker.
        const ProductInfo p = products.value(ids[i]);
        const QString code = plainNumber(p.id);
        // The card's element id and the argument to escolher carry the same code; the script
        // compares the two to find the card to highlight.
        html += QStringLiteral("<div class=\"produto\" id=\"produto-%1\" onclick=\"escolher('%1')\">"
                               "<img src=\"/imagens/produto/%1\" alt=\"\">"
                               "<div class=\"nome\">%2</div><div class=\"fabricante\">%3</div></div>\n")
                    .arg(code, p.name.toHtmlEscaped(), p.maker.toHtmlEscaped());
    }
    html += QStringLiteral("</div>\n<script>\n"
                           "function escolher(codigo) {\n"
                           "  document.getElementById('formProdutoSelecionado').setAttribute('value', codigo);\n"
                           "  document.querySelectorAll('.produto').forEach(function (e) {\n"
                           "    e.classList.toggle('escolhido', e.id === 'produto-' + codigo);\n"
                           "  });\n"
                           "}\n"
                           "</script>\n</body>\n</html>\n");
    return html.toUtf8();
}

} // namespace

// Matches /catalogo itself, anything under /catalogo/ and picture paths; a path such as /catalogox
// does not match.
bool isCatalogPath(const QString &path)
{
    return path == kCatalog || path.startsWith(kCatalog + QLatin1Char('/')) || path.startsWith(kPictures);
}

// A product is listed when at least one ESTOQUE row for it has a quantity above zero and the
// product is in PRODUTOS. Sorting by name, then by id, gives a fixed order that hash iteration
// alone would not. The list is cut at kCatalogPageSize * kCatalogPages, so every listed id fits on
// some page.
QStringList catalogProducts(const demo::DataSet &data)
{
    QSet<QString> inStock;
    if (const demo::Table *stock = table(data, "ESTOQUE"))
        for (qsizetype row = 0; row < stock->rows.size(); ++row)
            if (stock->value(row, QStringLiteral("QUANTIDADE")).toDouble() > 0)
                inStock.insert(stock->value(row, QStringLiteral("PRODUTO_ID")).toString());
    QList<ProductInfo> listed;
    for (const ProductInfo &p : productsById(data))
        if (inStock.contains(p.id))
            listed << p;
    std::sort(listed.begin(), listed.end(), [](const ProductInfo &a, const ProductInfo &b) {
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    QStringList out;
    for (const ProductInfo &p : listed) {
        if (out.size() == kCatalogPageSize * kCatalogPages)
            break;
        out << p.id;
    }
    return out;
}

// Looks the id up as given, then by its number without leading zeros; an unknown id gives a grey
// package labelled Sem imagem.
QByteArray drawProductPicture(const demo::DataSet &data, const QString &id)
{
    const QHash<QString, ProductInfo> products = productsById(data);
    ProductInfo p = products.value(id);
    if (p.id.isEmpty()) {
        // The catalogue writes ids without leading zeros.
        const QString wanted = plainNumber(id);
        for (const ProductInfo &candidate : products)
            if (plainNumber(candidate.id) == wanted) {
                p = candidate;
                break;
            }
    }
    const QColor colour = p.id.isEmpty() ? QColor(0x90, 0x90, 0x90) : makerColour(p.makerId);
    QImage image(400, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A package in perspective: front, top and side faces.
    const QRectF front(70, 110, 220, 240);
    QPainterPath top;
    top.moveTo(front.topLeft());
    top.lineTo(front.left() + 50, front.top() - 50);
    top.lineTo(front.right() + 50, front.top() - 50);
    top.lineTo(front.topRight());
    top.closeSubpath();
    QPainterPath side;
    side.moveTo(front.topRight());
    side.lineTo(front.right() + 50, front.top() - 50);
    side.lineTo(front.right() + 50, front.bottom() - 50);
    side.lineTo(front.bottomRight());
    side.closeSubpath();
    painter.setPen(QPen(colour.darker(150), 2));
    painter.setBrush(colour.lighter(130));
    painter.drawPath(top);
    painter.setBrush(colour.darker(120));
    painter.drawPath(side);
    painter.setBrush(colour);
    painter.drawRect(front);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(front.left() + 14, front.top() + 60, front.width() - 28, 110), 8, 8);
    // Text needs the font machinery of a GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        painter.setPen(colour.darker(160));
        QFont font = painter.font();
        font.setPixelSize(18);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(front.left() + 20, front.top() + 64, front.width() - 40, 102),
                         Qt::AlignCenter | Qt::TextWordWrap, p.id.isEmpty() ? QStringLiteral("Sem imagem") : p.name);
        painter.setPen(Qt::white);
        font.setPixelSize(14);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QRectF(front.left(), front.bottom() - 50, front.width(), 40), Qt::AlignCenter, p.maker);
    }
    painter.end();
    return png(image);
}

CatalogAnswer catalogAnswer(const demo::DataSet &data, const QString &path)
{
    CatalogAnswer answer;
    // A picture id is everything after the prefix; an empty id, or one with a further slash, gets
    // the default answer.
    if (path.startsWith(kPictures)) {
        const QString id = path.mid(kPictures.size());
        if (id.isEmpty() || id.contains(QLatin1Char('/')))
            return answer;
        answer.status = 200;
        answer.contentType = "image/png";
        answer.body = drawProductPicture(data, id);
        return answer;
    }
    int number = 0;
    if (path == kCatalog || path == kCatalog + QLatin1Char('/') || path == kCatalog + QStringLiteral("/index.html"))
        number = 1;
    else if (path.startsWith(kCatalog + QStringLiteral("/pagina/"))) {
        bool ok = false;
        // kCatalog plus /pagina/ is 9 + 8 characters, so /catalogo/pagina/2 yields 2; text that is
        // not a number yields 0, which is rejected below.
        number = path.mid(kCatalog.size() + 8).toInt(&ok);
        if (!ok)
            number = 0;
    }
    // Page numbers outside 1 to kCatalogPages, and any other path, return the default answer
    // unchanged.
    if (number < 1 || number > kCatalogPages)
        return answer;
    answer.status = 200;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = page(data, number);
    return answer;
}

} // namespace quorvel::devserver
