#pragma once

#include <QObject>

namespace quorvel::platform {

// Turns SIGTERM and SIGINT into an orderly quit of the application, so the
// database is closed and nothing is left half-written.
void quitOnTerminationSignals();

} // namespace quorvel::platform
