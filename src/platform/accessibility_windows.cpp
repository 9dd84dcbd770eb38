#include "accessibility.h"

namespace dorvella::platform {

// Screen readers follow the window through UI Automation: no bus to wait on.
void startAccessibilityBusCheck(std::chrono::milliseconds) {}
void keepAccessibilityOffASilentBus(const std::function<void()>&) {}

}  // namespace dorvella::platform
