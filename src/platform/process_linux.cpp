#include "process.h"

#include <QProcess>
#include <QStandardPaths>

namespace dorvella::platform {

bool startProcess(const ProcessCommand& command) {
    // Looked up here, on PATH alone, so that what runs never depends on the
    // current folder, which is whatever folder the user browsed to last.
    QString program = command.program;
    if (!program.contains(QLatin1Char('/'))) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty()) return false;
    }
    // startDetached forks twice and reaps the middle process before it
    // returns, so the program becomes the child of init (or of a subreaper),
    // not ours; it reports whether exec succeeded.
    return QProcess::startDetached(program, command.arguments);
}

QString prepareWatched(QProcess& process, const ProcessCommand& command) {
    QString program = command.program;
    if (!program.contains(QLatin1Char('/'))) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty()) return QStringLiteral("%1 was not found").arg(command.program);
    }
    process.setProgram(program);
    process.setArguments(command.arguments);
    // Never the folder being browsed: a drive shown there must stay free to unmount.
    process.setWorkingDirectory(QStringLiteral("/"));
    return {};
}

}  // namespace dorvella::platform
