#include "volume.h"

#include <QStringList>

namespace dorvella::platform {

namespace {

bool isDriveLetter(QStringView path) {
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

// The volume a path names itself, or an empty string.
QString namedVolume(QString path) {
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QLatin1String twoSeparators("\\\\");
    if (!path.startsWith(twoSeparators))
        return isDriveLetter(path) ? path.left(2).toCaseFolded() : QString();
    QStringList parts = path.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // The Win32 namespaces: "\\?\C:\x" and "\\.\C:\x", "\\?\UNC\server\share\x",
    // "\\?\Volume{...}\x".
    if (!parts.isEmpty() &&
        (parts.first() == QLatin1String("?") || parts.first() == QLatin1String("."))) {
        parts.removeFirst();
        if (parts.isEmpty()) return {};
        if (isDriveLetter(parts.first())) return parts.first().left(2).toCaseFolded();
        if (parts.first().compare(QLatin1String("UNC"), Qt::CaseInsensitive) != 0)
            return (QStringLiteral("\\\\?\\") + parts.first()).toCaseFolded();
        parts.removeFirst();
    }
    // A share: the server and the share's name together are the drive.
    if (parts.isEmpty()) return {};
    return (twoSeparators + parts.mid(0, 2).join(QLatin1Char('\\'))).toCaseFolded();
}

}  // namespace

QString windowsVolumeOf(const QString& path, const QString& currentFolder) {
    const QString volume = namedVolume(path);
    return volume.isEmpty() ? namedVolume(currentFolder) : volume;
}

}  // namespace dorvella::platform
