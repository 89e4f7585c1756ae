#pragma once

#include <QString>

namespace quorvel {

// The "local" scheme of the embedded browser: registered before the
// application object exists, served from the banner and logo folders of the
// program folder only (never the settings file or the database).
void registerLocalScheme();
void installLocalSchemeHandler();

// What the handler answers for a request path: status, MIME type and body.
struct LocalSchemeReply
{
    int status = 404;
    QByteArray mimeType;
    QByteArray body;
};
LocalSchemeReply localSchemeReply(const QString &root, const QString &urlPath);

} // namespace quorvel
