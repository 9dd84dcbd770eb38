// A private desktop sound server for the tests: Debian's PulseAudio with a
// null sink, listening only in a runtime folder of its own (PipeWire's pulse
// server looks the same to its clients). The test process is pointed at it
// through XDG_RUNTIME_DIR, as a desktop session points its programs, and the
// server can be killed and started again mid-item, as a crash, an upgrade at
// night or a restarted session does.
#pragma once

#include "platform/stub_programs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <signal.h>

class SoundServer {
public:
    SoundServer() {
        // Found before a test narrows PATH down to its stubs.
        const QStringList system{QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
        server_ = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"), system);
        control_ = QStandardPaths::findExecutable(QStringLiteral("pactl"), system);
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Clients never start a server of their own when this one is gone.
        QFile config(runtime_.filePath(QStringLiteral("client.conf")));
        if (config.open(QIODevice::WriteOnly)) config.write("autospawn = no\n");
        config.close();
        runtimeDir_ = std::make_unique<stub::EnvironmentGuard>("XDG_RUNTIME_DIR",
                                                               QFile::encodeName(runtime_.path()));
        clientConfig_ = std::make_unique<stub::EnvironmentGuard>(
            "PULSE_CLIENTCONFIG", QFile::encodeName(config.fileName()));
    }
    ~SoundServer() { kill(); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Whether the programs are installed and the folder made.
    bool usable() const { return runtime_.isValid() && !server_.isEmpty() && !control_.isEmpty(); }

    // Starts the server and waits until it answers.
    bool start() {
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->start(server_,
                        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("-n"), QStringLiteral("--load=module-null-sink"),
                         QStringLiteral("--load=module-native-protocol-unix")});
        if (!process_->waitForStarted()) return false;
        return QTest::qWaitFor(
                   [&] { return answers() || process_->state() == QProcess::NotRunning; }, 20000) &&
               answers();
    }

    // Gone at once, without a word to its clients.
    void kill() {
        if (!process_) return;
        process_->kill();
        process_->waitForFinished();
        process_.reset();
    }

    // Stops answering without a word, its socket kept open, as a hung or
    // swapped-out server does; thaw() wakes it.
    void freeze() { signal(SIGSTOP); }
    void thaw() { signal(SIGCONT); }

    bool answers() const { return run({QStringLiteral("info")}).has_value(); }

    // How many streams play into the server now: open and not corked. A
    // pulsesink first opens a corked stream for a moment to probe the formats,
    // and a paused item's stream is corked too.
    int playing() const {
        const std::optional<QByteArray> out =
            run({QStringLiteral("list"), QStringLiteral("sink-inputs")});
        return out ? int(out->count("Corked: no")) : -1;
    }

    // Waits until one stream, and only one, plays into the server. Each look
    // asks the server anew and streams come and go between looks (the probe,
    // two items meeting at a change), so the first look that sees it settles
    // it: a condition looked at again, as QTRY_VERIFY does, may have moved on.
    bool waitUntilOnePlays(int timeoutMs) const {
        return QTest::qWaitFor([this] { return playing() == 1; }, timeoutMs);
    }

private:
    void signal(int number) {
        if (process_ && process_->processId() > 0) ::kill(pid_t(process_->processId()), number);
    }

    std::optional<QByteArray> run(const QStringList& arguments) const {
        QProcess pactl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The field names untranslated, whatever the machine's language.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        pactl.setProcessEnvironment(environment);
        pactl.start(control_, arguments);
        if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
            pactl.exitCode() != 0)
            return std::nullopt;
        return pactl.readAllStandardOutput();
    }

    QTemporaryDir runtime_;
    QString server_, control_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<stub::EnvironmentGuard> runtimeDir_, clientConfig_;
};
