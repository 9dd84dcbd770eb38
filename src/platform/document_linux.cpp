#include "document.h"

#include "searchpath.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace dorvella::platform {

int openDocument(const QString& file, const QString& folder) {
    const QDir dir(folder);
    const QFileInfo document(dir.absoluteFilePath(file));
    if (!document.exists()) return open_result::kFileNotFound;
    if (!document.isFile() || !document.isReadable()) return open_result::kAccessDenied;

    // The freedesktop way: xdg-open picks the user's application for the
    // file's type. Started as a program with its argument (no shell, so no
    // quoting to get wrong) and not waited for.
    const QString opener = findOnPath(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return open_result::kNoAssociation;
    if (!QProcess::startDetached(opener, {document.absoluteFilePath()}, dir.absolutePath()))
        return open_result::kNoAssociation;
    return open_result::kStarted;
}

}  // namespace dorvella::platform
