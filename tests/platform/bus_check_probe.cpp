// The screen-reader bus check alone, in a process of its own (it is made once
// per process): started with the limit given in milliseconds, it says
// whether the bridge was kept on the session bus ("kept") or put off it
// ("off"), and how long the decision took.
#include "platform/accessibility.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const auto started = std::chrono::steady_clock::now();
    dorvella::platform::startAccessibilityBusCheck(std::chrono::milliseconds(std::atol(argv[1])));
    bool off = false;
    dorvella::platform::keepAccessibilityOffASilentBus([&off] { off = true; });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::printf("%s %lld\n", off ? "off" : "kept", static_cast<long long>(took.count()));
    return 0;
}
