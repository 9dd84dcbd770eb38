// Keeping Qt's screen-reader bridge from holding the window on a session bus
// that does not answer. The bridge (AT-SPI) connects to the session bus on
// the user-interface thread as the first widgets are made, and waits there up
// to 25 s twice when the bus's daemon has stopped: the window would not
// appear for most of a minute. One implementation per platform
// (accessibility_linux.cpp; accessibility_windows.cpp, where screen readers
// need no bus).
#pragma once

namespace dorvella::platform {

// Starts asking whether the session bus answers, on a thread of its own.
// Call first in main, so that the answer is in before the window is built.
void startAccessibilityBusCheck();

// Call once before the first widget. Waits for that answer only until a
// short while after the start; a bus that has not answered by then points
// the bridge at an address where nothing listens (screen readers cannot
// follow the window until the next start, which standard error says).
void keepAccessibilityOffASilentBus();

}  // namespace dorvella::platform
