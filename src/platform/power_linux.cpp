#include "power.h"

namespace dorvella::platform {

ProcessCommand powerCommand(PowerAction action) {
    ProcessCommand command;
    command.program = QStringLiteral("systemctl");
    switch (action) {
        case PowerAction::Shutdown:
            // -i: power off even while another program holds an inhibitor
            // lock, as the forced shutdown closes running applications.
            command.arguments = {QStringLiteral("poweroff"), QStringLiteral("-i")};
            break;
        case PowerAction::Reboot:
            // The restart is not forced.
            command.arguments = {QStringLiteral("reboot")};
            break;
    }
    return command;
}

}  // namespace dorvella::platform
