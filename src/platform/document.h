// Opening a document with the desktop's application for it, and the folder
// the program runs from. One implementation per platform (document_*.cpp,
// appfolder_*.cpp), chosen by CMake.
#pragma once

#include <QString>

namespace dorvella::platform {

// Results of openDocument, in the shell's numbering: above 32 the document
// was handed to its application; 32 and below is a failure.
namespace open_result {
inline constexpr int kFileNotFound = 2;    // the file does not exist
inline constexpr int kAccessDenied = 5;    // not a file that may be read
inline constexpr int kNoAssociation = 31;  // no application to open it with
inline constexpr int kStarted = 42;        // any value above 32 means success
}  // namespace open_result

// The folder that holds the running executable, symbolic links resolved,
// without a trailing separator except at a root.
QString applicationFolder();

// Asks the desktop to open `file` (a bare file name) from `folder` with the
// operation "open", and returns at once without waiting for the viewer.
// Returns a result of open_result's numbering. Linux never raises; Windows
// raises 53 or 453 when the shell's function cannot be bound.
int openDocument(const QString& file, const QString& folder);

}  // namespace dorvella::platform
