// Starting another program and learning later how it ended. One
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
    // Linux: a bare name is looked up on the absolute entries of PATH alone,
    // never in the current folder; a name with a '/' is used as it is.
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

// How a watched program ended.
struct CommandResult {
    bool succeeded = false;
    // Why not, in one line for the user: the first line of the program's error
    // output, or what kept it from starting or from ending well.
    QString error;
};
using CommandFinished = std::function<void(const CommandResult&)>;

// Starts the program without a shell and without ever waiting for it.
// Linux: a bare name is looked up on the absolute entries of PATH alone, the
// arguments are handed over unchanged, and the program runs in the root
// folder, so that it keeps no browsed drive busy. Windows: the program is
// started from its full path with the command line unchanged and its first
// window shown as asked.
// `finished` is called once, later, from this thread's event loop, when the
// program has ended or could not be started (then with the reason); nothing
// is shown and nothing is thrown, so the caller decides what a failure means.
// Its standard output is thrown away and its error output kept for the
// result. Once the result is in, the program has been reaped: no child of
// ours is left behind. A program still running when the application ends is
// ended with it.
void startWatchedProcess(const ProcessCommand& command, CommandFinished finished);

}  // namespace dorvella::platform
