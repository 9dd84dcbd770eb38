#include "process.h"

#include <QProcess>

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace dorvella::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

}  // namespace

bool startProcess(const ProcessCommand& command) {
    // Without a full path CreateProcessW would search the application folder
    // and the current folder first, where anyone may place a file of that name.
    if (command.program.isEmpty()) return false;
    const std::wstring application = command.program.toStdWString();
    // CreateProcessW may write into the command line, so it gets its own copy.
    std::wstring commandLine = command.commandLine.toStdWString();

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(command.windowStyle);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &info))
        return false;
    // Not waited for: both handles go at once, and with them the last
    // reference this process holds to the new one.
    const Handle process(info.hProcess);
    const Handle thread(info.hThread);
    return true;
}

QString prepareWatched(QProcess& process, const ProcessCommand& command) {
    if (command.program.isEmpty()) return QStringLiteral("the system folder cannot be read");
    process.setProgram(command.program);
    // The command line goes over exactly as written, and the program's first
    // window shows as asked; the error output still comes back through Qt's pipe.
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
