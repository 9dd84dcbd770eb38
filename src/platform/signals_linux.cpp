/*
 * Ignores SIGPIPE process-wide, so a write to a closed pipe fails with EPIPE.
 */
#include "signals.h"

#include <csignal>

namespace dorvella::platform {

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace dorvella::platform
