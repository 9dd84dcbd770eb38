/*
 * Maps an answer word to a PowerChance by exact, case-sensitive comparison, so "Yes" or " yes" is
 * not taken as Yes.
 */
#include "power_chance.h"

namespace dorvella::platform {

PowerChance powerChanceFrom(const QString& answer) {
    if (answer == QLatin1String("yes")) return PowerChance::Yes;
    if (answer == QLatin1String("challenge")) return PowerChance::Challenge;
    if (answer == QLatin1String("no")) return PowerChance::No;
    if (answer == QLatin1String("na")) return PowerChance::NotAvailable;
    // An empty answer ends here too.
    return PowerChance::Unknown;
}

}  // namespace dorvella::platform
