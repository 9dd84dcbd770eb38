#include "power.h"

#include <windows.h>

#include <string>

namespace dorvella::platform {

namespace {

// The Shutdown.exe of the Windows system folder, or an empty string when the
// folder cannot be read (the start then fails rather than search elsewhere).
QString systemShutdownPath() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length == 0) return {};
        // A buffer too small gets the size needed, terminator included.
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);
    }
    return QString::fromStdWString(folder) + QStringLiteral("\\Shutdown.exe");
}

}  // namespace

ProcessCommand powerCommand(PowerAction action) {
    ProcessCommand command;
    command.program = systemShutdownPath();
    // The command line names the program without a folder, exactly as typed,
    // two blanks included; the system folder is given to the start separately.
    switch (action) {
        case PowerAction::Shutdown:
            command.commandLine = QStringLiteral("Shutdown.exe  /s /f /t 0");
            break;
        case PowerAction::Reboot:
            command.commandLine = QStringLiteral("Shutdown.exe  /r /t 0");
            break;
    }
    command.windowStyle = window_style::kMinimizedWithFocus;
    return command;
}

}  // namespace dorvella::platform
