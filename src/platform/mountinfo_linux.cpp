#include "mountinfo.h"

#include "filename.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace dorvella::platform {

namespace {

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes a blank, a tab, a new line and a backslash in a mount
// point or source as three octal digits after a backslash (\040, \011, \012,
// \134). Other bytes stand as they are and need not be UTF-8: they are carried
// as file names are, so that a mount point compares equal to the paths of the
// files on it and opens again.
QString unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            out.append(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                         (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.append(field[i]);
    }
    return nameFromDisk(out);
}

bool isUnder(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder ||
           (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

}  // namespace

std::vector<Mount> parseMountInfo(const QByteArray& text) {
    std::vector<Mount> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash < 0 || dash + 2 >= fields.size() || !fields[4].startsWith('/')) continue;
        mounts.push_back({unescapeMountField(fields[4]), QString::fromLatin1(fields[dash + 1]),
                          unescapeMountField(fields[dash + 2])});
    }
    return mounts;
}

std::vector<Mount> readMountInfo() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Read to the end in one go: procfs files report size 0.
    return parseMountInfo(file.readAll());
}

QString mountPointOf(const std::vector<Mount>& mounts, const QString& absolutePath) {
    QString path = QDir::cleanPath(absolutePath);
    // cleanPath keeps a ".." above the root; the kernel takes "/.." as "/".
    while (path == QLatin1String("/..") || path.startsWith(QLatin1String("/../")))
        path.remove(0, 3);
    if (path.isEmpty()) path = QStringLiteral("/");
    QString best = QStringLiteral("/");
    for (const Mount& m : mounts) {
        if (m.point.size() > best.size() && isUnder(path, m.point)) best = m.point;
    }
    return best;
}

}  // namespace dorvella::platform
