#include "process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>

#include <memory>
#include <utility>

namespace dorvella::platform {

// Sets up the start of `command` the way this platform starts programs;
// returns why it cannot start, or an empty string. One per platform
// (process_linux.cpp, process_windows.cpp).
QString prepareWatched(QProcess& process, const ProcessCommand& command);

namespace {

QString firstLine(const QByteArray& output) {
    for (const QByteArray& line : output.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (!text.isEmpty()) return text;
    }
    return {};
}

QString programName(const ProcessCommand& command) {
    return QFileInfo(command.program).fileName();
}

}  // namespace

void startWatchedProcess(const ProcessCommand& command, CommandFinished finished) {
    // Owned by the application: never waited for, and gone with it.
    auto* process = new QProcess(QCoreApplication::instance());
    const auto report = [process, done = std::make_shared<CommandFinished>(std::move(finished))](
                            const CommandResult& result) {
        process->deleteLater();
        if (!*done) return;  // once only
        const CommandFinished call = std::exchange(*done, nullptr);
        call(result);
    };

    const QString refused = prepareWatched(*process, command);
    if (!refused.isEmpty()) {
        // Later, from the event loop, as for every other outcome.
        QMetaObject::invokeMethod(
            process,
            [report, refused] {
                report({false, refused});
            },
            Qt::QueuedConnection);
        return;
    }
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const QString name = programName(command);
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, report, name](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;  // finished() follows
            report(
                {false,
                 QStringLiteral("%1 could not be started: %2").arg(name, process->errorString())});
        });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, report, name](int exitCode, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && exitCode == 0) return report({true, {}});
            QString why = firstLine(process->readAllStandardError());
            if (why.isEmpty())
                why = status == QProcess::CrashExit
                          ? QStringLiteral("%1 stopped unexpectedly").arg(name)
                          : QStringLiteral("%1 ended with exit code %2").arg(name).arg(exitCode);
            report({false, why});
        });
    process->start();
}

}  // namespace dorvella::platform
