#include "process.h"

#include "searchpath.h"

#include <QProcess>

namespace dorvella::platform {

QString prepareWatched(QProcess& process, const ProcessCommand& command) {
    // Looked up here, on the absolute entries of PATH alone, so that what runs
    // never depends on the current folder.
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
