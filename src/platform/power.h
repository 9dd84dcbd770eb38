// Shutting the computer down or restarting it through the system's own
// command. One implementation per platform (power_linux.cpp,
// power_windows.cpp), chosen by CMake.
#pragma once

#include "process.h"

namespace dorvella::platform {

enum class PowerAction { Shutdown, Reboot };

// The command that carries out the action.
// Linux: systemctl, found on PATH: "poweroff -i" (not held back by
// inhibitors) or "reboot".
// Windows: the Shutdown.exe of the system folder, with the command lines
// "Shutdown.exe  /s /f /t 0" or "Shutdown.exe  /r /t 0", shown minimized with
// focus.
ProcessCommand powerCommand(PowerAction action);

// Starts the action's command and returns at once; whether the system then
// agrees is not observed. Returns whether the command started (false, for
// instance, when it cannot be found).
inline bool startPowerCommand(PowerAction action) {
    return startProcess(powerCommand(action));
}

}  // namespace dorvella::platform
