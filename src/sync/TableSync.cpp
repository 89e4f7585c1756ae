#include "sync/ServerOperations.h"

namespace quorvel::sync {

bool AtualizacaoTabelas(ServerSession &, const QString &) { return false; }

} // namespace quorvel::sync
