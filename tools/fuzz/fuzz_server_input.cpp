// Any bytes as something the distributor's server sends (see ServerInput.h).

#include "ServerInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quorvel::fuzz::feedServerInput(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
