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

// Starts the action's command and returns at once; `finished` learns later
// whether the system agreed (a refusal, such as missing rights, is a failure
// with the command's own words), or that the command could not be started.
inline void startPowerCommand(PowerAction action, CommandFinished finished) {
    startWatchedProcess(powerCommand(action), std::move(finished));
}

}  // namespace dorvella::platform
