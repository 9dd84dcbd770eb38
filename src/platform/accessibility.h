// Keeping Qt's screen-reader bridge from holding the window on a session bus
// that does not answer. The bridge (AT-SPI) connects to the session bus on
// the user-interface thread as the first widgets are made, and waits there up
// to 25 s twice when the bus's daemon has stopped: the window would not
// appear for most of a minute. One implementation per platform
// (accessibility_linux.cpp; accessibility_windows.cpp, where screen readers
// need no bus).
#pragma once

#include <functional>

namespace dorvella::platform {

// Starts asking whether the session bus answers, on a thread of its own.
// Call first in main, so that the answer is in before the window is built.
void startAccessibilityBusCheck();

// Call once before the first widget. Waits for that answer until a while
// after the start (a bus on a loaded machine may be slow, and is kept); one
// whose daemon has stopped is given up on at once. A bus that has not
// answered points the bridge at an address where nothing listens (screen
// readers cannot follow the window until the next start, which standard
// error says): `makeBridge` is called to have Qt's bridge made there and
// then, and the environment is put back as it was, so that no child process
// inherits the changed address.
void keepAccessibilityOffASilentBus(const std::function<void()>& makeBridge);

}  // namespace dorvella::platform
