/*
 * One function-local static gives every caller the same hand-over values.
 */
#include "order/OrderHandOver.h"

namespace quorvel::order {

OrderHandOver &OrderHandOver::instance()
{
    static OrderHandOver values;
    return values;
}

} // namespace quorvel::order
