#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::sync {

// Packed text, the form in which the server and the program exchange query
// texts, dataset texts and file contents:
//   text -> UTF-8 bytes -> zlib stream (default level) -> base64 in MIME
//   lines (CR LF after every 76 characters, none after the last line).
QString PackText(const QString &text);

// Reverses PackText. Line breaks (and any other blanks) inside the base64
// text are skipped. Returns nothing when the text is not base64, the bytes
// are not a complete zlib stream or the result is not valid UTF-8.
// An empty text unpacks to an empty text only if it was packed from one;
// the empty string itself is refused.
std::optional<QString> UnpackText(const QString &packed);
// UnpackText without the last step: the UTF-8 bytes, not yet checked for
// valid UTF-8 (for a reader that checks them as it goes, as the JSON readers
// do). `error` says why nothing was returned.
std::optional<QByteArray> UnpackUtf8(const QString &packed, QString *error = nullptr);
// The same from the packed text's own bytes (no copy as a QString), with
// the unpacked bytes bounded by `maxBytes` as well.
std::optional<QByteArray> UnpackUtf8(std::string_view packed, qsizetype maxBytes, QString *error = nullptr);
// The same, taking the packed text over: it is freed as soon as it is
// decoded, before the bytes are inflated.
std::optional<QByteArray> UnpackUtf8(std::string &&packed, qsizetype maxBytes, QString *error = nullptr);

// Bounds of what a packed text may unpack to: never more than
// kMaxUnpackedBytes, and past kRatioFreeBytes never more than
// kMaxUnpackRatio times its compressed bytes. A real dataset compresses
// about ten to one; a "compression bomb" a thousand to one.
inline constexpr qsizetype kMaxUnpackedBytes = qsizetype(256) * 1024 * 1024;
inline constexpr qsizetype kRatioFreeBytes = qsizetype(4) * 1024 * 1024;
inline constexpr qsizetype kMaxUnpackRatio = 100;

// Files travel as the base64 text of their bytes, packed with PackText.
QString packFile(const QByteArray &bytes);
std::optional<QByteArray> unpackFile(const QString &packed);

// Base64 of `bytes` in MIME lines (76 characters, CR LF between lines).
QString toBase64Lines(const QByteArray &bytes);
// Strict base64 decoding that skips blanks and line breaks.
std::optional<QByteArray> fromBase64Lenient(const QString &text);

// zlib stream format, default compression level.
QByteArray deflateStream(const QByteArray &bytes);
// Inflation stops with nothing returned as soon as the output passes
// `limit` bytes (`*tooLarge` then set).
std::optional<QByteArray> inflateStream(const QByteArray &bytes, qsizetype limit = kMaxUnpackedBytes,
                                        bool *tooLarge = nullptr);
// The output limit for `compressedSize` compressed bytes under the bounds above.
qsizetype unpackLimit(qsizetype compressedSize);

} // namespace quorvel::sync
