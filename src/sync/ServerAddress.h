#pragma once

#include <QString>

#include <optional>

namespace quorvel::sync {

// Host and port of the distributor's server as the address directory
// delivers them (`ENDERECO_CONEXAO`, the directory's "interno" / "externo").
struct ServerAddress
{
    QString host;
    int port = 0;

    // "host:port", the part that follows "http://" in `ServerBaseUrl`.
    QString hostAndPort() const { return host + QLatin1Char(':') + QString::number(port); }
    QString baseUrl() const { return QStringLiteral("http://") + hostAndPort(); }
    friend bool operator==(const ServerAddress &, const ServerAddress &) = default;
};

// Encoding: the ASCII codes of the host's characters, then the port, then a
// check number (sum of all the previous numbers mod 9973), joined with "|",
// then base64 (standard alphabet, padded, one line).
// Example: encodeAddress("127.0.0.1", 8220) ==
//   "NDl8NTB8NTV8NDZ8NDh8NDZ8NDh8NDZ8NDl8ODIyMHw4NjU3".
// Returns an empty text for a host that decodeAddress would refuse or a
// port outside 1..65535.
QString encodeAddress(const QString &host, int port);

// Reverses encodeAddress. Refused (nothing returned): text that is not
// valid base64, fewer than three numbers, an item that is not a plain
// decimal number, a character code outside 33..126, a host character that
// would change the meaning of a URL ("/", "?", "#", "@", "\", or ":" outside
// an IPv6 "[...]" host), a port outside 1..65535, a wrong check number.
// A refused address counts as unknown: the worker looks it up again.
std::optional<ServerAddress> decodeAddress(const QString &text);

} // namespace quorvel::sync
