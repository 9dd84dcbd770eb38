// Whether the system will carry out a shutdown or restart that the end of the
// playlist asks for with nobody there: asked before the night, so that a
// refusal is told while someone can still act on it. One implementation per
// platform (power_chance_linux.cpp: logind; power_chance_windows.cpp: the
// shutdown privilege), chosen by CMake.
#pragma once

#include "power.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace dorvella::platform {

enum class PowerChance {
    Unknown,       // the system did not answer: nothing is known
    Yes,           // it will be carried out
    Challenge,     // a password would be asked for: nothing happens unattended
    No,            // not allowed for this user, or held back
    NotAvailable,  // the system cannot do it from here
};

// logind's word for it, as CanPowerOff and CanReboot answer: "yes",
// "challenge", "no" or "na"; anything else is Unknown.
PowerChance powerChanceFrom(const QString& answer);

class PowerChanceQuestion : public QObject {
    Q_OBJECT
public:
    explicit PowerChanceQuestion(QObject* parent = nullptr);
    ~PowerChanceQuestion() override;

    // Asks whether `action` will be allowed, and returns at once: never waits
    // on the system. Only the latest question is answered; one the system
    // does not answer in time is answered Unknown.
    void ask(PowerAction action);

Q_SIGNALS:
    void answered(dorvella::platform::PowerAction action, dorvella::platform::PowerChance chance);

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace dorvella::platform
