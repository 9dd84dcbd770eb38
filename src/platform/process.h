// Starting another program and leaving it to run on its own. One
// implementation per platform (process_linux.cpp, process_windows.cpp),
// chosen by CMake.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace dorvella::platform {

// Show-window values of the Windows process start.
namespace window_style {
inline constexpr int kNormal = 1;
inline constexpr int kMinimizedWithFocus = 2;
}  // namespace window_style

// A program to start and what it is given. Each platform reads its own fields.
struct ProcessCommand {
    // Linux: a bare name is looked up on PATH (and only there, never in the
    // current folder); a name with a '/' is used as it is.
    // Windows: the full path of the executable, never searched for.
    QString program;
    // Linux: the arguments, each handed over as it is (no shell, no quoting).
    QStringList arguments;
    // Windows: the whole command line, program name included, handed over
    // unchanged; the started program parses it itself.
    QString commandLine;
    // Windows: how the new program's first window is shown. No meaning on Linux.
    int windowStyle = window_style::kNormal;
};

// Starts the program without a shell and without waiting for it; no child
// process of ours is left behind, running or dead. Returns whether the
// program started. A program that cannot be found or executed gives false:
// nothing is shown and nothing is thrown, so the caller decides what a failed
// start means.
bool startProcess(const ProcessCommand& command);

// How a watched program ended.
struct CommandResult {
    bool succeeded = false;
    // Why not, in one line for the user: the first line of the program's error
    // output, or what kept it from starting or from ending well.
    QString error;
};
using CommandFinished = std::function<void(const CommandResult&)>;

// Starts the program as startProcess does, but watches it without ever
// waiting: `finished` is called once, later, from this thread's event loop,
// when the program has ended or could not be started. Its standard output is
// thrown away and its error output kept for the result. A program still
// running when the application ends is ended with it.
void startWatchedProcess(const ProcessCommand& command, CommandFinished finished);

}  // namespace dorvella::platform
