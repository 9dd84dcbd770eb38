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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dorvella::platform {

namespace {

using Clock = std::chrono::steady_clock;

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

// A folder's entries, read one at a time; none when it cannot be read.
class Directory {
public:
    explicit Directory(const QByteArray& path) : dir_(::opendir(path.constData())) {}
    ~Directory() {
        if (dir_) ::closedir(dir_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    const dirent* next() const { return dir_ ? ::readdir(dir_) : nullptr; }

private:
    DIR* dir_;
};

// The inodes of the sockets listening at `where` (a path, or an abstract name
// after a NUL), from the kernel's table of Unix sockets.
std::vector<QByteArray> listeningSockets(const QByteArray& where) {
    // The table shows an abstract name with "@" for its leading NUL.
    const QByteArray shown = where.startsWith('\0') ? '@' + where.mid(1) : where;
    constexpr const char* kListening = "00010000";  // __SO_ACCEPTCON
    std::vector<QByteArray> inodes;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly)) return inodes;
    // Read whole: the kernel's files tell no size.
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines.mid(1)) {  // the heading first
        // "Num RefCount Protocol Flags Type St Inode Path"
        const QList<QByteArray> fields = line.trimmed().split(' ');
        QList<QByteArray> columns;
        for (const QByteArray& field : fields)
            if (!field.isEmpty()) columns << field;
        if (columns.size() < 8 || columns[3] != kListening) continue;
        if (columns.mid(7).join(' ') == shown) inodes.push_back(columns[6]);
    }
    return inodes;
}

// The processes of this user that hold one of the sockets listening at
// `where`: whoever may take a connection there. A daemon started with
// --fork, or handed the socket by a service manager, is not the process
// that listened, which is all the socket itself tells of its daemon.
std::vector<pid_t> socketHolders(const QByteArray& where) {
    std::vector<QByteArray> links;
    for (const QByteArray& inode : listeningSockets(where))
        links.push_back("socket:[" + inode + ']');
    std::vector<pid_t> holders;
    if (links.empty()) return holders;
    const Directory proc("/proc");
    while (const dirent* process = proc.next()) {
        char* end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
        // Another user's descriptors cannot be read; a session bus is ours.
        const QByteArray folder = QByteArray("/proc/") + process->d_name;
        struct stat owner {};
        if (::stat(folder.constData(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
        const Directory fds(folder + "/fd");
        while (const dirent* fd = fds.next()) {
            char target[64];
            const QByteArray path = folder + "/fd/" + fd->d_name;
            const ssize_t length = ::readlink(path.constData(), target, sizeof target);
            if (length <= 0) continue;
            const QByteArray link(target, qsizetype(length));
            if (std::find(links.begin(), links.end(), link) == links.end()) continue;
            holders.push_back(pid_t(pid));
            break;
        }
    }
    return holders;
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
    std::chrono::milliseconds answerWithin{kBusAnswerWithin};
    bool asked = false;            // there is a session bus to check
    std::optional<bool> answered;  // set once known
    std::atomic<pid_t> peer{0};    // the process that listened, once connected
    std::vector<pid_t> holders;    // those that hold the listening sockets, once found
};

// Whether a process that would take the connection has been stopped: the one
// that listened, or one that holds a listening socket.
bool daemonStopped(const Check& state) {
    if (isStopped(state.peer.load())) return true;
    return std::any_of(state.holders.begin(), state.holders.end(), isStopped);
}

Check& check() {
    static Check state;
    return state;
}

}  // namespace

void startAccessibilityBusCheck(std::chrono::milliseconds answerWithin) {
    Check& state = check();
    // Set by hand, the bridge's own bus: Qt never asks the session bus.
    if (qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")) return;
    bool othersToo = false;
    const QList<QByteArray> sockets = unixSockets(busAddress(BusKind::Session), &othersToo);
    // No bus to wait on, or one that cannot be checked: Qt is left as it is.
    if (sockets.isEmpty() || othersToo) return;
    state.started = Clock::now();
    state.answerWithin = answerWithin;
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
        return;
    }
    // Who holds the sockets is looked up beside the question, so that a bus
    // that answers is not held up by the look.
    try {
        std::thread([sockets, &state] {
            std::vector<pid_t> found;
            for (const QByteArray& socket : sockets) {
                const std::vector<pid_t> some = socketHolders(socket);
                found.insert(found.end(), some.begin(), some.end());
            }
            const std::lock_guard lock(state.mutex);
            state.holders = std::move(found);
            state.changed.notify_all();
        }).detach();
    } catch (...) {
        // Without the look, only the process that listened is watched.
    }
}

void keepAccessibilityOffASilentBus(const std::function<void()>& makeBridge) {
    Check& state = check();
    if (!state.asked) return;
    std::unique_lock lock(state.mutex);
    const Clock::time_point deadline = state.started + state.answerWithin;
    while (!state.answered.has_value() && Clock::now() < deadline && !daemonStopped(state)) {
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
