// Seconds as the program shows them: "m:ss", minutes not wrapped into hours.
#pragma once

#include <QString>

namespace dorvella::playthrough {

// "4:05" for 245, "62:05" for 3725; a negative number shows as "0:00".
QString minutesSeconds(long long seconds);

}  // namespace dorvella::playthrough
