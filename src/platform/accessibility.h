// Keeping Qt's screen-reader bridge from holding the window on a session bus
// that does not answer. The bridge (AT-SPI) connects to the session bus on
// the user-interface thread as the first widgets are made, and waits there up
// to 25 s twice when the bus's daemon has stopped: the window would not
// appear for most of a minute. One implementation per platform
// (accessibility_linux.cpp; accessibility_windows.cpp, where screen readers
// need no bus).
#pragma once

#include <chrono>
#include <functional>

namespace dorvella::platform {

// A healthy bus answers within a few milliseconds of the start on an idle
// machine, but a loaded one can hold it up much longer (past 50 ms in most
// starts beside 32 busy loops on two cores): a slow answer is still an
// answer, and the screen reader is kept. Only a bus that has not answered
// by then is taken for silent. Waiting costs a slow bus nothing: Qt's bridge
// would wait for it just as long. A bus whose daemon has been stopped cannot
// answer, and is given up on at once.
inline constexpr std::chrono::milliseconds kBusAnswerWithin{5000};

// Starts asking whether the session bus answers, on a thread of its own.
// Call first in main, so that the answer is in before the window is built.
// `answerWithin`: how long a bus may take (tests make it longer than they wait).
void startAccessibilityBusCheck(std::chrono::milliseconds answerWithin = kBusAnswerWithin);

// Call once before the first widget. Waits for that answer until
// `answerWithin` after the start; a bus whose daemon has stopped is given up
// on at once: the process that listened on its socket, or one that holds the
// listening socket now (a daemon that forked, or was handed the socket by a
// service manager), is stopped. A bus that has not
// answered points the bridge at an address where nothing listens (screen
// readers cannot follow the window until the next start, which standard
// error says): `makeBridge` is called to have Qt's bridge made there and
// then, and the environment is put back as it was, so that no child process
// inherits the changed address.
void keepAccessibilityOffASilentBus(const std::function<void()>& makeBridge);

}  // namespace dorvella::platform
