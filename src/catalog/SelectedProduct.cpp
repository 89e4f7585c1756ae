/*
 * Finds the catalogue page's hidden product field in the page source and turns its value into a
 * seven-digit product id. readSelectedProduct walks the source line by line and builds a text
 * window for each marker it finds. readWindow sorts that window into no answer, an empty value or
 * a selected code, and the first window that is not None ends the scan.
 */
#include "catalog/SelectedProduct.h"

#include <QStringView>

namespace quorvel::catalog {

namespace {

const QString kMarker = QStringLiteral("id=\"formProdutoSelecionado\"");
const QString kValue = QStringLiteral("value=\"");
constexpr int kMarkerWindow = 300;
constexpr int kNextLineWindow = 80;
constexpr int kCodeWindow = 12;

// The answer of one marker's text, None when it gives none.
SelectedProduct readWindow(QStringView text)
{
    SelectedProduct out;
    const qsizetype at = text.indexOf(kValue);
    if (at < 0)
        return out;
    const qsizetype open = at + kValue.size();
    // A quotation mark straight after the opening one means the field is present but holds no
    // product.
    if (text.mid(open).startsWith(QLatin1Char('"'))) {
        out.state = SelectedProduct::State::Empty;
        return out;
    }
    // Thirteen characters from the opening quotation mark. The closing quotation mark and ">" must
    // both fall inside them, so value="123"> closes at 3, while a longer code gives None.
    const QStringView code = text.mid(open, kCodeWindow + 1);
    const qsizetype close = code.indexOf(QStringLiteral("\">"));
    // Zero would mean the value is empty, which the earlier check already turned into Empty.
    if (close <= 0)
        return out;
    const QStringView digits = code.left(close).trimmed();
    if (digits.isEmpty())
        return out;
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > 127)
            return out;
    bool ok = false;
    const qulonglong number = digits.toULongLong(&ok);
    if (!ok)
        return out;
    out.state = SelectedProduct::State::Selected;
    // Padded to at least seven digits: "123" becomes "0000123", and "0012345678" becomes
    // "12345678", because leading zeros are dropped and longer codes are kept whole.
    out.produtoId = QStringLiteral("%1").arg(number, 7, 10, QLatin1Char('0'));
    return out;
}

} // namespace

SelectedProduct readSelectedProduct(const QString &html)
{
    const QStringView source(html);
    qsizetype lineStart = 0;
    // With "<=", the text after a final newline is still read as a last, empty line; the loop ends
    // once lineStart passes the end.
    while (lineStart <= source.size()) {
        qsizetype lineEnd = source.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = source.size();
        const QStringView line = source.mid(lineStart, lineEnd - lineStart);
        qsizetype marker = line.indexOf(kMarker);
        while (marker >= 0) {
            QString window = line.mid(marker, kMarkerWindow).toString();
            if (lineEnd < source.size()) {
                const qsizetype nextStart = lineEnd + 1;
                qsizetype nextEnd = source.indexOf(QLatin1Char('\n'), nextStart);
                if (nextEnd < 0)
                    nextEnd = source.size();
                // The next line is appended with no newline between, so a value split across the
                // two lines is read as one string.
                window += source.mid(nextStart, qMin<qsizetype>(nextEnd - nextStart, kNextLineWindow));
            }
            const SelectedProduct answer = readWindow(window);
            if (answer.state != SelectedProduct::State::None)
                return answer;
            // Later markers on the same line are tried when this one gave None.
            marker = line.indexOf(kMarker, marker + kMarker.size());
        }
        lineStart = lineEnd + 1;
    }
    return {};
}

} // namespace quorvel::catalog
