// A D-Bus daemon of the test's own: started with a configuration of its own
// in a temporary folder, with no services to start on demand, so that
// nothing a test does reaches the desktop's buses. It goes with this object.
// It is started one of the ways real systems start one: in the foreground
// (--nofork), forked into the background as dbus-launch and desktop sessions
// do (--fork: the process that made the socket has gone), or handed its
// listening socket by a parent that stays, as a service manager's socket
// activation does (the test process is that parent).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace private_bus {

enum class Start { Foreground, Forked, SocketActivated };

class PrivateBus {
public:
    // Starts the daemon and waits for its address; error() says why there is none.
    explicit PrivateBus(Start how = Start::Foreground) : how_(how) { error_ = start(); }
    ~PrivateBus() {
        if (!stop() && daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();  // still stopped (SIGSTOP) by its test
            daemon_.waitForFinished(10000);
        }
        if (listening_ >= 0) ::close(listening_);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty once the daemon has told its address.
    const QString& error() const { return error_; }
    // Its address, as DBUS_SESSION_BUS_ADDRESS takes it.
    const QByteArray& address() const { return address_; }
    // The daemon's process (a forked daemon is not the one started).
    qint64 processId() const { return pid_; }

    // Asks the daemon to end and waits for it: whether it ended in time.
    bool stop() {
        if (pid_ <= 0) return true;
        ::kill(pid_t(pid_), SIGCONT);  // a stopped daemon cannot end
        if (how_ != Start::Forked) {
            if (daemon_.state() == QProcess::NotRunning) return true;
            daemon_.terminate();
            return daemon_.waitForFinished(10000);
        }
        // Not our child: gone once no signal can reach it.
        ::kill(pid_t(pid_), SIGTERM);
        const bool ended = QTest::qWaitFor(
            [this] { return ::kill(pid_t(pid_), 0) != 0 && errno == ESRCH; }, 10000);
        if (!ended) ::kill(pid_t(pid_), SIGKILL);
        return ended;
    }

private:
    QString start() {
        if (!folder_.isValid()) return QStringLiteral("no temporary folder");
        // Also where Debian puts it, for a test that has emptied PATH.
        QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"),
                                                     {QStringLiteral("/usr/bin")});
        if (program.isEmpty())
            return QStringLiteral("dbus-daemon not found (Debian package dbus-daemon)");
        const QString socketPath = folder_.filePath(QStringLiteral("bus"));
        const QString listen = how_ == Start::SocketActivated
                                   ? QStringLiteral("systemd:")
                                   : QStringLiteral("unix:dir=") + folder_.path();
        QFile config(folder_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) return config.errorString();
        // No raw string here: moc reads this header too, and loses its braces in one.
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC\n"
                           " \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>%1</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n")
                .arg(listen)
                .toUtf8());
        config.close();
        QStringList arguments{QStringLiteral("--config-file=") + config.fileName(),
                              QStringLiteral("--print-address=1")};
        switch (how_) {
            case Start::Foreground:
                arguments << QStringLiteral("--nofork");
                // Stopped by a test, it would outlive one that ends early: it goes with the test.
                daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
                break;
            case Start::Forked:
                arguments << QStringLiteral("--fork") << QStringLiteral("--print-pid=1");
                break;
            case Start::SocketActivated: {
                if (const QString why = makeSocket(socketPath); !why.isEmpty()) return why;
                arguments << QStringLiteral("--nofork");
                // As systemd hands a socket over: descriptor 3, and the two
                // variables naming it, LISTEN_PID the daemon's own (a shell
                // sets it to its own and becomes the daemon). Between fork and
                // exec only what is safe there: no allocation, no setenv.
                const int socket = listening_;
                daemon_.setChildProcessModifier([socket] {
                    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                    if (socket == 3)
                        ::fcntl(3, F_SETFD, 0);
                    else
                        ::dup2(socket, 3);
                });
                arguments.prepend(program);
                arguments.prepend(QStringLiteral("LISTEN_FDS=1 LISTEN_PID=$$ exec \"$0\" \"$@\""));
                arguments.prepend(QStringLiteral("-c"));
                program = QStringLiteral("/bin/sh");
                break;
            }
        }
        daemon_.setProgram(program);
        daemon_.setArguments(arguments);
        daemon_.start();
        if (!daemon_.waitForStarted()) return daemon_.errorString();
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 10000))
            return QStringLiteral("dbus-daemon told no address");
        address_ = daemon_.readLine().trimmed();
        if (address_.isEmpty()) return QStringLiteral("dbus-daemon told an empty address");
        pid_ = daemon_.processId();
        if (how_ == Start::SocketActivated) address_ = "unix:path=" + QFile::encodeName(socketPath);
        if (how_ == Start::Forked) {
            if (!QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 10000))
                return QStringLiteral("dbus-daemon told no process");
            pid_ = daemon_.readLine().trimmed().toLongLong();
            // The parent ends once the daemon is ready.
            const bool ended =
                daemon_.state() == QProcess::NotRunning || daemon_.waitForFinished(10000);
            if (!ended || pid_ <= 0) return QStringLiteral("dbus-daemon did not fork");
        }
        return {};
    }

    // The listening socket a service manager would make, kept open here.
    QString makeSocket(const QString& path) {
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (listening_ < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
            return QStringLiteral("no socket");
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        if (::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening_, 64) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }

    const Start how_;
    QTemporaryDir folder_;
    QProcess daemon_;
    QByteArray address_;
    QString error_;
    qint64 pid_ = 0;
    int listening_ = -1;
};

}  // namespace private_bus
