#include "sync/ServerOperations.h"

namespace quorvel::sync {

bool BuscaRetornos(ServerSession &, const QString &) { return false; }

} // namespace quorvel::sync
