// Opening a document with the desktop's application for it, and the folder
// the program runs from. One implementation per platform (document_*.cpp,
// appfolder_*.cpp), chosen by CMake.
#pragma once

#include "errors.h"

#include <QString>

#include <system_error>

namespace dorvella::platform {

// The folder that holds the running executable, symbolic links resolved,
// without a trailing separator except at a root.
QString applicationFolder();

// Asks the desktop to open `file` (a bare file name) from `folder` with the
// operation "open", and returns at once without waiting for the viewer.
// Returns an empty code once the document was handed to its application;
// otherwise exactly std::errc::no_such_file_or_directory (generic category)
// when the file does not exist, permission_denied when it is not a file that
// may be read, Error::noApplication when there is no application to open it
// with, and on Windows Error::libraryMissing or Error::functionMissing when
// the shell's function cannot be bound, Error::openFailed or a system error
// for any other failure of the shell.
std::error_code openDocument(const QString& file, const QString& folder);

}  // namespace dorvella::platform
