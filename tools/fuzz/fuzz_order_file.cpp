// Any bytes as an order file, in each of the three layouts.

#include "integration/OrderFile.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

using namespace quorvel::integration;

namespace {

// Aborts through a trap rather than assert, so the fuzzer records a failed check as a crash even
// in builds where NDEBUG is set.
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// An empty string counts as digits only, so callers that need a non-empty key must check the size
// themselves, as the item check does with its minimum of 7.
bool digitsOnly(const QString &s)
{
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Each input is parsed once for each of the three layouts, numbered 0 to 2.
    for (int layout = 0; layout < 3; ++layout) {
        const ParsedOrderFile file = parseOrderFile(bytes, OrderLayout(layout));
        int previous = 0;
        for (const OrderFileRecord &r : file.records) {
            // Record lines must be 1-based, strictly increasing and within the file's line count,
            // since previous starts at 0.
            check(r.line > previous && r.line <= file.lineCount);
            previous = r.line;
            if (!r.ok() || r.kind != OrderFileRecord::Kind::Item)
                continue;
            // Layout 0 is exempt from the rule that item keys have at least 7 ASCII digits.
            if (layout != 0)
                check(r.productKey.size() >= 7 && digitsOnly(r.productKey));
            check(!r.quantityText.isEmpty());
        }
        const QList<ParsedOrder> orders = groupOrders(file);
        for (const ParsedOrder &o : orders)
            check(o.header.kind == OrderFileRecord::Kind::Header);

        // The scan the import cuts files with agrees with the parse: the
        // same lines, the same last trailer, and the part up to its line's
        // end holds exactly the records up to it.
        const OrderFileScan scan = scanOrderFile(bytes, OrderLayout(layout));
        check(scan.lineCount == file.lineCount);
        check(scan.hasRecords == !file.records.isEmpty());
        check(scan.endsWithTrailer == (!file.records.isEmpty() && file.records.last().kind == OrderFileRecord::Kind::Trailer));
        int lastTrailer = 0;
        qsizetype before = 0;
        // before counts the records up to and including the last trailer; for example Header,
        // Item, Trailer, Header gives before = 3.
        for (qsizetype i = 0; i < file.records.size(); ++i) {
            if (file.records.at(i).kind == OrderFileRecord::Kind::Trailer) {
                lastTrailer = file.records.at(i).line;
                before = i + 1;
            }
        }
        check(scan.lastTrailerLine == lastTrailer);
        if (lastTrailer > 0) {
            check(scan.lastTrailerEnd > 0 && scan.lastTrailerEnd <= bytes.size());
            // Re-parsing only the bytes up to the trailer's line end must give exactly that line
            // count and those records.
            const ParsedOrderFile part = parseOrderFile(bytes.first(scan.lastTrailerEnd), OrderLayout(layout));
            check(part.lineCount == lastTrailer && part.records.size() == before);
        } else {
            check(scan.lastTrailerEnd == -1);
        }
    }
    return 0;
}
