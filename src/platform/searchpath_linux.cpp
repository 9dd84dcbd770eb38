#include "searchpath.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace dorvella::platform {

QString findOnPath(const QString& name) {
    QStringList folders;
    const QStringList entries = qEnvironmentVariable("PATH").split(QLatin1Char(':'));
    for (const QString& entry : entries)
        if (QDir::isAbsolutePath(entry)) folders << entry;
    // An empty list would make the lookup fall back to the whole PATH.
    if (folders.isEmpty()) return {};
    return QStandardPaths::findExecutable(name, folders);
}

}  // namespace dorvella::platform
