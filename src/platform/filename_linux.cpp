#include "filename.h"

#include <QFile>

namespace dorvella::platform {

QByteArray glibFileName(const QString& path) {
    return QFile::encodeName(path);
}

}  // namespace dorvella::platform
