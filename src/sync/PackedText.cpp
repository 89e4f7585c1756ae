/*
 * Packs and unpacks text for the server. Packing turns text into UTF-8 bytes, compresses them as a
 * zlib stream and writes the result as base64 in 76-character lines. PackText chains deflateStream
 * and toBase64Lines. Each unpack path strips blanks, decodes the base64 strictly and then inflates
 * through inflateStream, capped by unpackLimit so that a small input cannot grow past a bounded
 * size. UnpackText adds a strict UTF-8 check on top of UnpackUtf8, and packFile and unpackFile add
 * one more base64 layer around a file's bytes.
 */
#include "sync/PackedText.h"

#include <algorithm>

#include <QStringDecoder>

#include <zlib.h>

namespace quorvel::sync {

QByteArray deflateStream(const QByteArray &bytes)
{
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    QByteArray out;
    // deflateBound gives the largest output possible for this input size, so a single Z_FINISH
    // call can complete the stream. The buffer is trimmed to total_out afterwards.
    out.resize(qsizetype(deflateBound(&zs, uLong(bytes.size()))));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto produced = qsizetype(zs.total_out);
    deflateEnd(&zs);
    // Anything other than Z_STREAM_END means the stream did not finish in one pass, so an empty
    // array is returned.
    if (rc != Z_STREAM_END)
        return {};
    out.resize(produced);
    return out;
}

qsizetype unpackLimit(qsizetype compressedSize)
{
    // The first test keeps the multiplication from overflowing. For example, 10 000 compressed
    // bytes give 1 000 000 by ratio, which is raised to the 4 MiB floor; 100 000 give 10 000 000,
    // which is kept; 3 MiB is above 256 MiB / 100, so it gets the 256 MiB ceiling.
    const qsizetype byRatio = compressedSize > kMaxUnpackedBytes / kMaxUnpackRatio ? kMaxUnpackedBytes
                                                                                   : compressedSize * kMaxUnpackRatio;
    return qMin(kMaxUnpackedBytes, qMax(kRatioFreeBytes, byRatio));
}

std::optional<QByteArray> inflateStream(const QByteArray &bytes, qsizetype limit, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    QByteArray out;
    // Output passes through a 64 KiB stack buffer, and each chunk is checked against `limit`
    // before it is appended, so the result never grows past `limit`.
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        // Any other code, such as a data or buffer error, ends the loop. rc is then not
        // Z_STREAM_END, so nothing is returned.
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qsizetype produced = qsizetype(sizeof buffer - zs.avail_out);
        if (out.size() + produced > limit) {
            if (tooLarge)
                *tooLarge = true;
            inflateEnd(&zs);
            return std::nullopt;
        }
        out.append(buffer, produced);
        // A full buffer may mean more output is still pending, so only a partly filled buffer with
        // no input left shows that the input was cut short.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
            break; // input ended before the stream did
    }
    // Bytes left over after the end of the stream also cause the result to be refused, because
    // avail_in must be zero.
    const bool complete = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!complete)
        return std::nullopt;
    return out;
}

QString toBase64Lines(const QByteArray &bytes)
{
    const QByteArray flat = bytes.toBase64();
    QByteArray out;
    // The room reserved is the base64 length plus a CR LF for each 76 characters, plus two spare
    // bytes.
    out.reserve(flat.size() + flat.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            out.append("\r\n");
        out.append(flat.mid(i, 76));
    }
    return QString::fromLatin1(out);
}

std::optional<QByteArray> fromBase64Lenient(const QString &text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        // A character above ASCII cannot be base64, so the text is refused here instead of being
        // narrowed to a single byte.
        if (c.unicode() > 127)
            return std::nullopt;
        compact.append(char(c.unicode()));
    }
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

QString PackText(const QString &text)
{
    return toBase64Lines(deflateStream(text.toUtf8()));
}

std::optional<QByteArray> UnpackUtf8(const QString &packed, QString *error)
{
    const auto compressed = fromBase64Lenient(packed);
    // An empty decode is refused as well: even an empty text, once packed, gives a non-empty zlib
    // stream.
    if (!compressed || compressed->isEmpty()) {
        if (error)
            *error = QStringLiteral("o texto não é base64");
        return std::nullopt;
    }
    const qsizetype limit = unpackLimit(compressed->size());
    bool tooLarge = false;
    auto bytes = inflateStream(*compressed, limit, &tooLarge);
    if (!bytes && error)
        *error = tooLarge ? QStringLiteral("o texto desempacotado passa de %1 bytes (%2 compactados)")
                                .arg(limit)
                                .arg(compressed->size())
                          : QStringLiteral("o texto não é um fluxo zlib completo");
    return bytes;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\v';
}

std::optional<QByteArray> inflatePacked(const QByteArray &compressed, qsizetype maxBytes, QString *error)
{
    if (compressed.isEmpty()) {
        if (error)
            *error = QStringLiteral("o texto não é base64");
        return std::nullopt;
    }
    // Both bounds apply: the caller's maxBytes and the ratio limit for this compressed size.
    const qsizetype limit = qMin(maxBytes, unpackLimit(compressed.size()));
    bool tooLarge = false;
    auto bytes = inflateStream(compressed, limit, &tooLarge);
    if (!bytes && error)
        *error = tooLarge ? QStringLiteral("o texto desempacotado passa de %1 bytes (%2 compactados)")
                                .arg(limit)
                                .arg(compressed.size())
                          : QStringLiteral("o texto não é um fluxo zlib completo");
    return bytes;
}

// Base64 without blanks, decoded; empty when it is not base64.
QByteArray decodeCompact(const char *data, qsizetype size)
{
    // fromRawData wraps the caller's buffer without copying it, so `data` must stay alive during
    // the decode. The decoded bytes are a separate array.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(data, size), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

} // namespace

std::optional<QByteArray> UnpackUtf8(std::string_view packed, qsizetype maxBytes, QString *error)
{
    std::string compact;
    compact.reserve(packed.size());
    for (const char c : packed)
        if (!isBlank(c))
            compact += c;
    // The blanks are already gone at this point, so the second pass in the rvalue overload finds
    // none.
    return UnpackUtf8(std::move(compact), maxBytes, error);
}

std::optional<QByteArray> UnpackUtf8(std::string &&packed, qsizetype maxBytes, QString *error)
{
    std::string text = std::move(packed);
    text.erase(std::remove_if(text.begin(), text.end(), isBlank), text.end());
    QByteArray compressed = decodeCompact(text.data(), qsizetype(text.size()));
    // Swapping with an empty string releases the packed text's memory before inflating, so the
    // base64 text and the inflated bytes are not held at the same time.
    std::string().swap(text);
    return inflatePacked(compressed, maxBytes, error);
}

std::optional<QString> UnpackText(const QString &packed)
{
    const auto bytes = UnpackUtf8(packed);
    if (!bytes)
        return std::nullopt;
    // With a stateless decoder and the error check, one invalid UTF-8 sequence refuses the whole
    // text instead of producing replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString packFile(const QByteArray &bytes)
{
    // The file's bytes first become base64 text, and that text is then packed. unpackFile removes
    // the same two layers in reverse order.
    return PackText(QString::fromLatin1(bytes.toBase64()));
}

std::optional<QByteArray> unpackFile(const QString &packed)
{
    const auto inner = UnpackText(packed);
    if (!inner)
        return std::nullopt;
    return fromBase64Lenient(*inner);
}

} // namespace quorvel::sync
