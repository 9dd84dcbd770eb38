// What the platform's failures mean to the handlers: the run-time error
// numbers they raise and trap. The one place that turns the platform's
// std::error_code values into the program's numbers.
#pragma once

#include <system_error>

namespace dorvella {

// A folder that cannot be listed: 76 when it is missing, 70 when it may not be
// read, 68 when its device cannot be reached, 75 for anything else; 0 for no
// error.
int folderErrorNumber(std::error_code error);

// A drive that cannot be made current: 70 when it may not be entered, 68 for
// anything else; 0 for no error.
int driveErrorNumber(std::error_code error);

// The help document is not where it was looked for: the user is told so.
bool isMissingDocument(std::error_code error);

// A failure to open the help document that is raised: 53 when the shell's
// library cannot be loaded, 453 when its function is not in it. 0 for every
// other outcome, which passes without a word.
int documentErrorNumber(std::error_code error);

}  // namespace dorvella
