// What a started power command came to, for the power tests of both platforms.
#pragma once

#include "platform/power.h"

#include <optional>

// Starts the action's command and keeps what it came to.
struct PowerOutcome {
    std::optional<dorvella::platform::CommandResult> result;
    int calls = 0;
    void start(dorvella::platform::PowerAction action) {
        dorvella::platform::startPowerCommand(action,
                                              [this](const dorvella::platform::CommandResult& r) {
                                                  result = r;
                                                  ++calls;
                                              });
    }
};
