#include "accessibility.h"

#include "bus.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <atomic>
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

// A healthy bus answers within a few milliseconds of the start on an idle
// machine, but a loaded one can hold it up much longer (past 50 ms in most
// starts beside 32 busy loops on two cores): a slow answer is still an
// answer, and the screen reader is kept. Only a bus that has not answered
// by then is taken for silent. Waiting costs a slow bus nothing: Qt's bridge
// would wait for it just as long. A daemon that has been stopped cannot
// answer, and is given up on at once.
constexpr std::chrono::milliseconds kAnswerWithin{5000};
// How often the wait looks whether the daemon has been stopped meanwhile.
constexpr std::chrono::milliseconds kLookAgain{10};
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

// Whether a process has been stopped (SIGSTOP, or held by a debugger):
// procfs answers from the kernel's own records, at once.
bool isStopped(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return false;
    // "pid (name) S ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.read(512);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size()) return false;
    const char state = line.at(close + 2);
    return state == 'T' || state == 't';
}

// Whether a bus daemon listens on `where` and answers the first step of the
// handshake. A stopped daemon's socket takes the connection and never answers.
// `peer` is told the daemon's process once connected, 0 when not known.
bool answers(const QByteArray& where, std::atomic<pid_t>& peer) {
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
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        peer = credentials.pid;  // 0 for a daemon outside this process's namespace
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
    std::atomic<pid_t> peer{0};    // the daemon being asked, once connected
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
                if ((any = answers(socket, state.peer))) break;
            const std::lock_guard lock(state.mutex);
            state.answered = any;
            state.changed.notify_all();
        }).detach();
    } catch (...) {
        state.asked = false;  // no thread: nothing is known, nothing changes
    }
}

void keepAccessibilityOffASilentBus(const std::function<void()>& makeBridge) {
    Check& state = check();
    if (!state.asked) return;
    std::unique_lock lock(state.mutex);
    const Clock::time_point deadline = state.started + kAnswerWithin;
    while (!state.answered.has_value() && Clock::now() < deadline &&
           !isStopped(state.peer.load())) {
        state.changed.wait_until(lock, std::min(deadline, Clock::now() + kLookAgain),
                                 [&] { return state.answered.has_value(); });
    }
    // A bus that refused at once fails Qt's connection at once too.
    if (state.answered.has_value()) return;
    state.asked = false;
    lock.unlock();
    // Qt's bridge reads the address once, as it is made: made here, it takes
    // the address that leads nowhere, and the environment is put back, so
    // that no program started from this one (the help viewer) inherits it.
    qputenv("AT_SPI_BUS_ADDRESS", kNowhere);
    makeBridge();
    qunsetenv("AT_SPI_BUS_ADDRESS");
    std::fputs(
        "Dorvella: the session bus does not answer; screen readers cannot follow this "
        "window until Dorvella is started again.\n",
        stderr);
}

}  // namespace dorvella::platform
