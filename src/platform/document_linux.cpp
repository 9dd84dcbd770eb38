#include "document.h"

#include "searchpath.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace dorvella::platform {

std::error_code openDocument(const QString& file, const QString& folder) {
    const QDir dir(folder);
    const QFileInfo document(dir.absoluteFilePath(file));
    if (!document.exists()) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (!document.isFile() || !document.isReadable())
        return std::make_error_code(std::errc::permission_denied);

    // The freedesktop way: xdg-open picks the user's application for the
    // file's type. Started as a program with its argument (no shell, so no
    // quoting to get wrong) and not waited for.
    const QString opener = findOnPath(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return Error::noApplication;
    if (!QProcess::startDetached(opener, {document.absoluteFilePath()}, dir.absolutePath()))
        return Error::noApplication;
    return {};
}

}  // namespace dorvella::platform
