// How handlers run: one at a time on the UI thread, with the three ways of
// treating a failure that the program uses.
#pragma once

#include "runtime.h"

#include <QObject>

#include <functional>

namespace dorvella {

using Handler = std::function<void()>;

// Where an error that no handler traps ends up: the window that shows it to
// the user, for the events of its own controls.
class UntrappedErrorSink {
public:
    virtual void reportUntrapped(const RuntimeError& error) = 0;

protected:
    ~UntrappedErrorSink() = default;
};

// The error frame: runs program code for an event that came from the user,
// the timer or the system. Every path from a Qt event into the program goes
// through it. Never throws: an untrapped RuntimeError goes to the first of
// `origin` and its parents that is an UntrappedErrorSink (none: it is
// dropped), running out of memory as error 7, any other exception as error
// 51. Either way the program goes on.
void dispatch(QObject* origin, const Handler& handler) noexcept;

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
