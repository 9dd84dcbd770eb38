// A D-Bus daemon of the test's own: started with a configuration of its own
// in a temporary folder, with no services to start on demand, so that
// nothing a test does reaches the desktop's buses. It goes with this object.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>

namespace private_bus {

class PrivateBus {
public:
    // Starts the daemon and waits for its address; error() says why there is none.
    PrivateBus() { error_ = start(); }
    ~PrivateBus() {
        if (stop()) return;
        daemon_.kill();  // still stopped (SIGSTOP) by its test
        daemon_.waitForFinished(10000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty once the daemon has told its address.
    const QString& error() const { return error_; }
    // Its address, as DBUS_SESSION_BUS_ADDRESS takes it.
    const QByteArray& address() const { return address_; }
    qint64 processId() const { return daemon_.processId(); }

    // Asks the daemon to end and reaps it: whether it ended in time.
    bool stop() {
        if (daemon_.state() == QProcess::NotRunning) return true;
        daemon_.terminate();
        return daemon_.waitForFinished(10000);
    }

private:
    QString start() {
        if (!folder_.isValid()) return QStringLiteral("no temporary folder");
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return QStringLiteral("dbus-daemon not found (Debian package dbus-daemon)");
        QFile config(folder_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) return config.errorString();
        // No raw string here: moc reads this header too, and loses its braces in one.
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC\n"
                           " \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:dir=%1</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n")
                .arg(folder_.path())
                .toUtf8());
        config.close();
        daemon_.setProgram(program);
        // Stopped by a test, it would outlive one that ends early: it goes with the test.
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.setArguments({QStringLiteral("--config-file=") + config.fileName(),
                              QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        daemon_.start();
        if (!daemon_.waitForStarted()) return daemon_.errorString();
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 10000))
            return QStringLiteral("dbus-daemon told no address");
        address_ = daemon_.readLine().trimmed();
        if (address_.isEmpty()) return QStringLiteral("dbus-daemon told an empty address");
        return {};
    }

    QTemporaryDir folder_;
    QProcess daemon_;
    QByteArray address_;
    QString error_;
};

}  // namespace private_bus
