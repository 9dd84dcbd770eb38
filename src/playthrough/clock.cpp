/*
 * Clamps negatives to zero, then splits into whole minutes and two-digit seconds: 65 gives "1:05".
 */
#include "clock.h"

#include <algorithm>

namespace dorvella::playthrough {

QString minutesSeconds(long long seconds) {
    seconds = std::max(0LL, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace dorvella::playthrough
