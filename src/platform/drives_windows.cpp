#include "drives.h"

#include "core/runtime.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>

#include <windows.h>

#include <dbt.h>
#include <direct.h>
#include <memory>

namespace dorvella::platform {

namespace {

struct FindCloser {
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
};

[[noreturn]] void raiseForError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            raiseError(err::kPathNotFound);
        case ERROR_ACCESS_DENIED:
            raiseError(err::kPermissionDenied);
        case ERROR_NOT_READY:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_UNRECOGNIZED_VOLUME:
            raiseError(err::kDeviceUnavailable);
        default:
            raiseError(err::kPathFileAccessError);
    }
}

// Windows tells every top-level window of a device that arrived or left.
class DeviceWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit DeviceWatch(std::function<void()> changed) : changed_(std::move(changed)) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~DeviceWatch() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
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

QString nativeRoot(const QString& drive) {
    return drive.left(2) + QLatin1Char('\\');
}

}  // namespace

QString separator() {
    return QStringLiteral("\\");
}

// GLib's file names are UTF-8 on Windows, whatever the ANSI code page is.
QByteArray glibFileName(const QString& path) {
    return path.toUtf8();
}

std::vector<QString> listDrives() {
    std::vector<QString> drives;
    const DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (mask & (1u << i)) drives.push_back(QString(QChar(u'a' + i)) + QLatin1Char(':'));
    }
    return drives;
}

QString driveOf(const QString& folder) {
    return QDir::toNativeSeparators(QDir(folder).absolutePath()).left(2).toLower();
}

void changeDrive(const QString& drive) {
    if (drive.size() < 2 || !drive.at(0).isLetter()) raiseError(err::kDeviceUnavailable);
    const int number = drive.at(0).toLower().unicode() - u'a' + 1;
    // A drive without a medium answers the volume query with an error.
    const std::wstring root = nativeRoot(drive).toStdWString();
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0))
        raiseError(err::kDeviceUnavailable);
    if (_chdrive(number) != 0) raiseError(err::kDeviceUnavailable);
}

std::unique_ptr<QObject> watchDrives(std::function<void()> changed) {
    return std::make_unique<DeviceWatch>(std::move(changed));
}

std::vector<FolderEntry> listFolder(const QString& folder) {
    const std::wstring pattern =
        QDir::toNativeSeparators(cleanFolder(folder) + QStringLiteral("/*")).toStdWString();
    WIN32_FIND_DATAW data{};
    std::unique_ptr<void, FindCloser> find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                                            FindExSearchNameMatch, nullptr,
                                                            FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE) {
        find.release();
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return {};  // an empty root
        raiseForError(code);
    }
    std::vector<FolderEntry> entries;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find.get(), &data));
    return entries;
}

QString cleanFolder(const QString& folder) {
    QString path = QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    if (path.size() == 2 && path.at(1) == QLatin1Char(':')) path += QLatin1Char('\\');
    return path;
}

QString parentFolder(const QString& folder) {
    const QString path = cleanFolder(folder);
    if (path.size() <= 3) return {};
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut <= 2 ? path.left(3) : path.left(cut);
}

}  // namespace dorvella::platform
