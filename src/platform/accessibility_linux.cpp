#include "accessibility.h"

#include "bus.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dorvella::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A healthy bus answers within a few milliseconds of the start, also on a
// busy machine (0.3 to 6 ms measured with the load at 6 on two cores); the
// window is built some 10 ms after the start. Only a start whose bus is
// silent waits, and then for the rest of this.
constexpr std::chrono::milliseconds kAnswerWithin{50};
// Where Qt's bridge finds nothing: /dev/null is no folder.
constexpr const char* kNowhere = "unix:path=/dev/null/no-accessibility-bus";

class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The socket addresses of the Unix transports in a D-Bus address list, in
// its order. Other transports (tcp, launchd…) cannot be checked here.
QList<QByteArray> unixSockets(const QString& addresses, bool* othersToo) {
    QList<QByteArray> sockets;
    for (const QString& address : addresses.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!address.startsWith(QLatin1String("unix:"))) {
            *othersToo = true;
            continue;
        }
        for (const QString& pair : address.mid(5).split(QLatin1Char(','))) {
            const QByteArray value =
                QByteArray::fromPercentEncoding(pair.section(u'=', 1).toUtf8());
            if (pair.startsWith(QLatin1String("path=")))
                sockets << value;
            else if (pair.startsWith(QLatin1String("abstract=")))
                sockets << QByteArray(1, '\0') + value;
            else if (pair.startsWith(QLatin1String("dir=")) ||
                     pair.startsWith(QLatin1String("tmpdir=")))
                *othersToo = true;  // a server's address, not a client's
        }
    }
    return sockets;
}

// Whether a bus daemon listens on `where` and answers the first step of the
// handshake. A stopped daemon's socket takes the connection and never answers.
bool answers(const QByteArray& where) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (where.isEmpty() || std::size_t(where.size()) > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, where.constData(), std::size_t(where.size()));
    const Socket socket;
    if (socket.fd() < 0) return false;
    // The thread ends some time after a silent bus, as libdbus gives up.
    const timeval limit{30, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(where.size()));
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return false;
    const QByteArray request =
        QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::getuid()).toHex() + "\r\n";
    if (::send(socket.fd(), request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) !=
        request.size())
        return false;
    // Any line is an answer: OK, REJECTED or ERROR all come from a live daemon.
    char reply[64];
    return ::recv(socket.fd(), reply, sizeof reply, 0) > 0;
}

struct Check {
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point started;
    bool asked = false;            // there is a session bus to check
    std::optional<bool> answered;  // set once known
};

Check& check() {
    static Check state;
    return state;
}

}  // namespace

void startAccessibilityBusCheck() {
    Check& state = check();
    // Set by hand, the bridge's own bus: Qt never asks the session bus.
    if (qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")) return;
    bool othersToo = false;
    const QList<QByteArray> sockets = unixSockets(busAddress(BusKind::Session), &othersToo);
    // No bus to wait on, or one that cannot be checked: Qt is left as it is.
    if (sockets.isEmpty() || othersToo) return;
    state.started = Clock::now();
    state.asked = true;
    try {
        std::thread([sockets, &state] {
            bool any = false;
            for (const QByteArray& socket : sockets)
                if ((any = answers(socket))) break;
            const std::lock_guard lock(state.mutex);
            state.answered = any;
            state.changed.notify_all();
        }).detach();
    } catch (...) {
        state.asked = false;  // no thread: nothing is known, nothing changes
    }
}

void keepAccessibilityOffASilentBus() {
    Check& state = check();
    if (!state.asked) return;
    std::unique_lock lock(state.mutex);
    state.changed.wait_until(lock, state.started + kAnswerWithin,
                             [&] { return state.answered.has_value(); });
    // A bus that refused at once fails Qt's connection at once too.
    if (state.answered.has_value()) return;
    state.asked = false;
    lock.unlock();
    qputenv("AT_SPI_BUS_ADDRESS", kNowhere);
    std::fputs(
        "Dorvella: the session bus does not answer; screen readers cannot follow this "
        "window until Dorvella is started again.\n",
        stderr);
}

}  // namespace dorvella::platform
