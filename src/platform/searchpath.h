// Finding a program by its bare name (Linux).
#pragma once

#include <QString>

namespace dorvella::platform {

// The first executable file named `name` in the absolute folders of PATH, or
// an empty string. Empty and relative entries of PATH stand for the current
// folder, which is wherever the program was started: they are skipped, so
// that no program lying in some folder can pass for a system command.
QString findOnPath(const QString& name);

}  // namespace dorvella::platform
