#pragma once

namespace quorvel::platform {

// Turns SIGTERM, SIGINT and SIGHUP (the session's end) into an orderly quit
// of the application, so the database is closed and nothing is left
// half-written; a server call in flight then ends at once. The signals are
// blocked in every thread (the database engine's threads included) and
// taken by one waiting thread, so they never interrupt the engine's work.
// Call before the application object and any other thread exist; the quit
// is delivered once the application object is there.
void blockTerminationSignals();
void quitOnTerminationSignals();

} // namespace quorvel::platform
