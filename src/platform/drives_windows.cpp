/*
 * Windows drive and folder access: drive letters from the logical-drive mask, making a drive
 * current once it is known to hold a medium, listing a folder's visible entries, and turning paths
 * into absolute backslash form. Win32 failures pass through translate() into errno conditions, so
 * callers can tell a missing path, a refusal and an unreachable drive apart. watchDrives() returns
 * an object that watches device arrival and removal for as long as it lives. listFolder() and
 * parentFolder() build on cleanFolder(), whose drive roots keep their trailing backslash.
 */
#include "drives.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>

#include <windows.h>

#include <dbt.h>
#include <direct.h>
#include <memory>

namespace dorvella::platform {

namespace {

// Deleter for the search handle; the check is needed because INVALID_HANDLE_VALUE is not null, so
// unique_ptr would hand it here.
struct FindCloser {
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
};

// Windows errors as the errno conditions callers tell apart; the C++ library
// cannot be relied on to map system errors to them on MinGW.
std::error_code translate(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_NOT_READY:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_UNRECOGNIZED_VOLUME:
            return std::make_error_code(std::errc::no_such_device);
        // Any other code keeps its Windows value under the system category.
        default:
            return {static_cast<int>(code), std::system_category()};
    }
}

// Windows tells every top-level window of a device that arrived or left.
class DeviceWatch : public QObject, public QAbstractNativeEventFilter {
public:
    // With no application object the filter is never installed and the callback never runs.
    explicit DeviceWatch(std::function<void()> changed) : changed_(std::move(changed)) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~DeviceWatch() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    // Always returns false, so Qt and any other filter still see every message.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_DEVICECHANGE &&
            (msg->wParam == DBT_DEVICEARRIVAL || msg->wParam == DBT_DEVICEREMOVECOMPLETE)) {
            // Re-read after the message has been answered, not inside it.
            QMetaObject::invokeMethod(
                this, [this] { changed_(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> changed_;
};

// Keeps only the first two characters: "d:" or "d:\music" both give "d:\".
QString nativeRoot(const QString& drive) {
    return drive.left(2) + QLatin1Char('\\');
}

}  // namespace

QString separator() {
    return QStringLiteral("\\");
}

std::vector<QString> listDrives() {
    std::vector<QString> drives;
    const DWORD mask = GetLogicalDrives();
    // Bit i stands for the letter 'a' + i: a mask of 0xC gives "c:" and "d:".
    for (int i = 0; i < 26; ++i) {
        if (mask & (1u << i)) drives.push_back(QString(QChar(u'a' + i)) + QLatin1Char(':'));
    }
    return drives;
}

QString driveOf(const QString& folder) {
    // Lower case and two characters: "C:/Music" gives "c:".
    return QDir::toNativeSeparators(QDir(folder).absolutePath()).left(2).toLower();
}

std::error_code changeDrive(const QString& drive) {
    // Whatever the reason, a drive that cannot be made current cannot be reached.
    const std::error_code unreachable = std::make_error_code(std::errc::no_such_device);
    if (drive.size() < 2 || !drive.at(0).isLetter()) return unreachable;
    // _chdrive counts from 1 for A: "C:" or "c:" gives 3.
    const int number = drive.at(0).toLower().unicode() - u'a' + 1;
    // A drive without a medium answers the volume query with an error.
    const std::wstring root = nativeRoot(drive).toStdWString();
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0))
        return unreachable;
    if (_chdrive(number) != 0) return unreachable;
    return {};
}

// The caller owns the watch; destroying it removes the filter.
std::unique_ptr<QObject> watchDrives(std::function<void()> changed) {
    return std::make_unique<DeviceWatch>(std::move(changed));
}

std::vector<FolderEntry> listFolder(const QString& folder, std::error_code& error) {
    error.clear();
    const std::wstring pattern =
        QDir::toNativeSeparators(cleanFolder(folder) + QStringLiteral("/*")).toStdWString();
    WIN32_FIND_DATAW data{};
    std::unique_ptr<void, FindCloser> find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                                            FindExSearchNameMatch, nullptr,
                                                            FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE) {
        find.release();
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) error = translate(code);  // not found: an empty root
        return {};
    }
    std::vector<FolderEntry> entries;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        // Skips the two navigation entries and anything hidden or marked as a system file.
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find.get(), &data));
    // The end of the listing, or a medium taken out part-way: only the error tells.
    if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES) {
        // A listing cut short is dropped whole rather than returned in part.
        error = translate(code);
        return {};
    }
    return entries;
}

// False with an error when the path cannot be read; false with no error when it is a file.
bool isFolder(const QString& path, std::error_code& error) {
    error.clear();
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = translate(GetLastError());
        return false;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

QString cleanFolder(const QString& folder) {
    QString path = QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    // A bare "C:" gets its backslash, since on its own it names that drive's current folder, not
    // its root.
    if (path.size() == 2 && path.at(1) == QLatin1Char(':')) path += QLatin1Char('\\');
    return path;
}

QString parentFolder(const QString& folder) {
    const QString path = cleanFolder(folder);
    // Roots such as "C:\" have no parent and give an empty string.
    if (path.size() <= 3) return {};
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    // A cut at or before index 2 keeps the root: "C:\Music" gives "C:\", "C:\Music\Rock" gives
    // "C:\Music".
    return cut <= 2 ? path.left(3) : path.left(cut);
}

}  // namespace dorvella::platform
