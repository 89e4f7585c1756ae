#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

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
// do).
std::optional<QByteArray> UnpackUtf8(const QString &packed);

// Files travel as the base64 text of their bytes, packed with PackText.
QString packFile(const QByteArray &bytes);
std::optional<QByteArray> unpackFile(const QString &packed);

// Base64 of `bytes` in MIME lines (76 characters, CR LF between lines).
QString toBase64Lines(const QByteArray &bytes);
// Strict base64 decoding that skips blanks and line breaks.
std::optional<QByteArray> fromBase64Lenient(const QString &text);

// zlib stream format, default compression level.
QByteArray deflateStream(const QByteArray &bytes);
std::optional<QByteArray> inflateStream(const QByteArray &bytes);

} // namespace quorvel::sync
