/*
 * Skips the ordinary shutdown, after flushing output, while a bus connection is still pending.
 */
#include "process_exit.h"

#include "platform/bus.h"

#include <cstdio>
#include <cstdlib>

namespace dorvella::app {

int endOfProgram(int code) {
    if (platform::busConnectsInFlight() == 0) return code;
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace dorvella::app
