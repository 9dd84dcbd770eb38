// A connection of our own to a D-Bus bus, made and closed without the calling
// thread ever waiting on the bus. QtDBus makes a connection (the handshake and
// the bus's Hello) on a thread of its own and holds the caller until the bus
// answers: up to libdbus's 25 s when the bus's daemon has stopped. Closing one
// waits on that thread too. Both happen here on a thread of their own, so
// that a bus that does not answer holds up nothing but that thread. One
// implementation per platform (bus_linux.cpp; bus_windows.cpp, where the
// desktop has no such bus).
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QDBusConnection;

namespace dorvella::platform {

enum class BusKind { Session, System };

// Where the bus listens, from the environment; empty when there is none to
// try. The session bus is never started for us: without an address, only
// systemd's per-user bus is tried. Safe on any thread.
QString busAddress(BusKind kind);

class BusLink : public QObject {
    Q_OBJECT
public:
    explicit BusLink(BusKind kind, QObject* parent = nullptr);
    // The connection is closed on a thread of its own, also one still being made.
    ~BusLink() override;

    // Starts connecting, unless connected or connecting: opened() or failed()
    // follows. The address is read each time, so that a bus that came later
    // is found; a connection that was lost is replaced.
    void open();
    bool isOpening() const;
    // The connection while it lasts; nullptr before it is made and once lost.
    QDBusConnection* connection() const;

Q_SIGNALS:
    void opened();
    // No bus answered, or none is there: nothing is held, nothing is said.
    void failed();

private:
    struct State;
    std::unique_ptr<State> d_;
};

// systemd-logind's manager on the system bus: sleep locks, and whether a
// power action will be allowed.
inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// Connections being made or closed on threads of their own, in the whole
// program, whose bus has not answered yet.
int busWorkInFlight();
// Of those, the connections being made. QtDBus waits for them when the
// program ends, up to 25 s each where the bus's daemon has stopped.
int busConnectsInFlight();

}  // namespace dorvella::platform
