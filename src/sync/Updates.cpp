#include "sync/ServerOperations.h"

namespace quorvel::sync {

// Program, engine and runtime file updates: nothing to do until the update
// service is in place.
bool BuscaVersao(ServerSession &) { return true; }
bool BuscaArquivosFirebird(ServerSession &) { return true; }
bool BuscaArquivos(ServerSession &) { return true; }

} // namespace quorvel::sync
