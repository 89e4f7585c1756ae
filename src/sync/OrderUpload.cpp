#include "sync/ServerOperations.h"

namespace quorvel::sync {

// Orders stay queued until the upload is in place.
bool EnviaPedidos(ServerSession &) { return false; }

} // namespace quorvel::sync
