#include "process.h"

#include "searchpath.h"

#include <QProcess>

namespace dorvella::platform {

bool startProcess(const ProcessCommand& command) {
    // Looked up here, on the absolute entries of PATH alone, so that what runs
    // never depends on the current folder.
    QString program = command.program;
    if (!program.contains(QLatin1Char('/'))) {
        program = findOnPath(program);
        if (program.isEmpty()) return false;
    }
    // startDetached forks twice and reaps the middle process before it
    // returns, so the program becomes the child of init (or of a subreaper),
    // not ours; it reports whether exec succeeded.
    // It runs in the root folder: a working folder on a stick would keep the
    // stick busy for as long as the program runs.
    return QProcess::startDetached(program, command.arguments, QStringLiteral("/"));
}

QString prepareWatched(QProcess& process, const ProcessCommand& command) {
    QString program = command.program;
    if (!program.contains(QLatin1Char('/'))) {
        program = findOnPath(program);
        if (program.isEmpty()) return QStringLiteral("%1 was not found").arg(command.program);
    }
    process.setProgram(program);
    process.setArguments(command.arguments);
    // Never the folder being browsed: a drive shown there must stay free to unmount.
    process.setWorkingDirectory(QStringLiteral("/"));
    return {};
}

}  // namespace dorvella::platform
