#include "process.h"

#include <QProcess>

#include <windows.h>

#include <memory>
#include <string>

namespace dorvella::platform {

QString prepareWatched(QProcess& process, const ProcessCommand& command) {
    if (command.program.isEmpty()) return QStringLiteral("the system folder cannot be read");
    process.setProgram(command.program);
    // The command line goes over exactly as written, and the program's first
    // window shows as asked; the error output still comes back through Qt's pipe.
    // The executable is named by its full path: from the command line alone
    // CreateProcessW would search the application folder and the current folder
    // first, where anyone may place a file of that name.
    auto commandLine = std::make_shared<std::wstring>(command.commandLine.toStdWString());
    const auto application = std::make_shared<std::wstring>(command.program.toStdWString());
    const WORD show = static_cast<WORD>(command.windowStyle);
    process.setCreateProcessArgumentsModifier(
        [commandLine, application, show](QProcess::CreateProcessArguments* arguments) {
            arguments->applicationName = application->c_str();
            arguments->arguments = commandLine->data();
            arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            arguments->startupInfo->wShowWindow = show;
        });
    return {};
}

}  // namespace dorvella::platform
