#include "signals.h"

namespace dorvella::platform {

// Windows has no SIGPIPE: a write to a closed pipe fails with ERROR_NO_DATA.
void ignoreBrokenPipes() {}

}  // namespace dorvella::platform
