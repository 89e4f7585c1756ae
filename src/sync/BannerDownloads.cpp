#include "sync/ServerOperations.h"

namespace quorvel::sync {

bool BuscaBannersPromocional(ServerSession &, bool *) { return true; }
bool BuscaBanners(ServerSession &, bool *) { return true; }

} // namespace quorvel::sync
