// The error frame: how handlers run, one at a time on the UI thread, with the
// three ways of treating a failure that the program uses.
#pragma once

#include "runtime.h"

#include <QObject>

#include <functional>
#include <utility>

namespace dorvella {

using Handler = std::function<void()>;

// Thrown by a read of storage that has not answered yet. It is no run-time
// error, so no trap sees it: the error frame stops the handler where it stands
// and hands it to `park`, which runs it again from its start once the answer
// is in; the read then answers at once. A handler that reads storage must
// therefore capture by value what it needs: it may run again later.
class Pending {
public:
    using Park = std::function<void(Handler again)>;
    explicit Pending(Park park) : park_(std::move(park)) {}
    void park(Handler again) const { park_(std::move(again)); }

private:
    Park park_;
};

// Where an error that no handler traps ends up: the window that shows it to
// the user, for the events of its own controls.
class UntrappedErrorSink {
public:
    virtual void reportUntrapped(const RuntimeError& error) = 0;

protected:
    ~UntrappedErrorSink() = default;
};

// Runs program code in the error frame, for an event that came from the user,
// the timer or the system. Every path from a Qt event into the program goes
// through it. Never throws: an untrapped RuntimeError goes to the first of
// `origin` and its parents that is an UntrappedErrorSink (none: it is
// dropped), running out of memory as error 7, any other exception as error
// 51. Either way the program goes on. A handler stopped by Pending is parked
// to run again, through this frame, for as long as `origin` lives.
void inErrorFrame(QObject* origin, const Handler& handler) noexcept;

// Skip-on-failure: a step that fails is abandoned silently and the caller goes
// on with the next one. What the step stored before failing stays stored.
template <typename Step>
void step(Step&& body) {
    try {
        body();
    } catch (const RuntimeError&) {
    }
}

// A trap that looks at the error and then resumes with the next statement.
template <typename Step, typename Trap>
void trapped(Step&& body, Trap&& trap) {
    try {
        body();
    } catch (const RuntimeError& error) {
        trap(error);
    }
}

}  // namespace dorvella
