// Keeping the computer awake while a playlist plays, so that an idle suspend
// cannot stop it halfway. One implementation per platform (inhibit_linux.cpp,
// inhibit_windows.cpp), chosen by CMake.
#pragma once

#include <memory>

namespace dorvella::platform {

class SleepInhibitor {
public:
    enum class Status {
        Off,     // nothing held: released, refused, or no service to ask
        Asking,  // asked, the answer not in yet (or the bus not connected yet)
        Held,    // the system agreed not to suspend for idleness
    };

    virtual ~SleepInhibitor() = default;

    // Asks the system not to suspend for idleness, and also not to blank the
    // screen when `keepDisplayOn`. Calling it again while held changes only
    // the screen part. Returns at once; where no service answers, nothing is
    // held and nothing is said. A shutdown or restart is never held back.
    virtual void acquire(bool keepDisplayOn) = 0;
    // Lets go of everything, including what an answer still on its way brings.
    virtual void release() = 0;
    virtual Status status() const = 0;
};

// The system's own inhibitor.
// Linux: a systemd-logind "sleep:idle" inhibitor in "block" mode over the
// system bus, and org.freedesktop.ScreenSaver on the session bus for the
// screen; the buses are found through DBUS_SYSTEM_BUS_ADDRESS and
// DBUS_SESSION_BUS_ADDRESS, read whenever a bus is not connected yet, and
// connected to on threads of their own (bus.h): a bus that does not answer
// holds nothing up, and the hold then comes when it answers, or never.
// Windows: the thread's execution state (SetThreadExecutionState); call it
// from the user-interface thread only.
std::unique_ptr<SleepInhibitor> makeSleepInhibitor();

}  // namespace dorvella::platform
