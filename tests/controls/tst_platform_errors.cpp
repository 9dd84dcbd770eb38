// The one mapping from the platform's error codes to the program's run-time
// error numbers: listings, drive changes and the help document.
#include "controls/platform_errors.h"

#include "core/runtime.h"
#include "error_code_text.h"
#include "platform/errors.h"

#include <QTest>

#include <cerrno>
#include <system_error>

using namespace dorvella;
using platform::Error;

// Lets std::error_code serve as a QTest data column.
Q_DECLARE_METATYPE(std::error_code)

namespace {

// A code in the generic category for the given condition.
std::error_code generic(std::errc condition) {
    return std::make_error_code(condition);
}

}  // namespace

class TstPlatformErrors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderErrors_data();
    void folderErrors();
    void driveErrors_data();
    void driveErrors();
    void documentErrors_data();
    void documentErrors();
};

// Missing or non-folder paths give path not found, refused access gives permission denied, device
// and link failures give device unavailable, and other failures fall to the general path/file
// access error.
void TstPlatformErrors::folderErrors_data() {
    QTest::addColumn<std::error_code>("error");
    QTest::addColumn<int>("number");
    // An empty code, value 0, maps to 0: no run-time error.
    QTest::newRow("none") << std::error_code() << 0;
    QTest::newRow("missing") << generic(std::errc::no_such_file_or_directory)
                             << int(err::kPathNotFound);
    QTest::newRow("not a folder") << generic(std::errc::not_a_directory) << int(err::kPathNotFound);
    QTest::newRow("may not be read")
        << generic(std::errc::permission_denied) << int(err::kPermissionDenied);
    QTest::newRow("not permitted")
        << generic(std::errc::operation_not_permitted) << int(err::kPermissionDenied);
    QTest::newRow("device gone") << generic(std::errc::no_such_device)
                                 << int(err::kDeviceUnavailable);
    QTest::newRow("no such device or address")
        << generic(std::errc::no_such_device_or_address) << int(err::kDeviceUnavailable);
    QTest::newRow("input/output error")
        << generic(std::errc::io_error) << int(err::kDeviceUnavailable);
    QTest::newRow("not connected")
        << generic(std::errc::not_connected) << int(err::kDeviceUnavailable);
    QTest::newRow("timed out") << generic(std::errc::timed_out) << int(err::kDeviceUnavailable);
    // The system's own codes count by the condition they stand for.
    QTest::newRow("missing, as the system names it")
        << std::error_code(ENOENT, std::system_category()) << int(err::kPathNotFound);
    // Codes outside the named groups land on the general access error.
    QTest::newRow("too many open files")
        << generic(std::errc::too_many_files_open) << int(err::kPathFileAccessError);
    QTest::newRow("name too long")
        << generic(std::errc::filename_too_long) << int(err::kPathFileAccessError);
    // A platform::Error becomes a std::error_code through its own category and also lands on the
    // general access error.
    QTest::newRow("a platform failure")
        << std::error_code(Error::openFailed) << int(err::kPathFileAccessError);
}

void TstPlatformErrors::folderErrors() {
    QFETCH(std::error_code, error);
    QFETCH(int, number);
    QCOMPARE(folderErrorNumber(error), number);
}

// Unlike a folder, a missing drive path or one that is not a folder counts as an unavailable
// device, not as a path not found.
void TstPlatformErrors::driveErrors_data() {
    QTest::addColumn<std::error_code>("error");
    QTest::addColumn<int>("number");
    QTest::newRow("none") << std::error_code() << 0;
    QTest::newRow("may not be entered")
        << generic(std::errc::permission_denied) << int(err::kPermissionDenied);
    QTest::newRow("not permitted")
        << generic(std::errc::operation_not_permitted) << int(err::kPermissionDenied);
    QTest::newRow("missing") << generic(std::errc::no_such_file_or_directory)
                             << int(err::kDeviceUnavailable);
    QTest::newRow("not a folder") << generic(std::errc::not_a_directory)
                                  << int(err::kDeviceUnavailable);
    QTest::newRow("device gone") << generic(std::errc::no_such_device)
                                 << int(err::kDeviceUnavailable);
    QTest::newRow("input/output error")
        << generic(std::errc::io_error) << int(err::kDeviceUnavailable);
}

void TstPlatformErrors::driveErrors() {
    QFETCH(std::error_code, error);
    QFETCH(int, number);
    QCOMPARE(driveErrorNumber(error), number);
}

// Most failures to open the help document give no run-time error number; only a missing library or
// a missing function in it do.
void TstPlatformErrors::documentErrors_data() {
    QTest::addColumn<std::error_code>("error");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<int>("number");
    QTest::newRow("opened") << std::error_code() << false << 0;
    QTest::newRow("missing") << generic(std::errc::no_such_file_or_directory) << true << 0;
    // Unlike the folder mapping, the system's own ENOENT is not taken as a missing document; only
    // the generic condition is.
    QTest::newRow("missing-file condition from the system")
        << std::error_code(ENOENT, std::system_category()) << false << 0;
    QTest::newRow("not readable") << generic(std::errc::permission_denied) << false << 0;
    // A missing application or a failed shell call is neither missing nor numbered.
    QTest::newRow("no application") << std::error_code(Error::noApplication) << false << 0;
    QTest::newRow("shell failed") << std::error_code(Error::openFailed) << false << 0;
    QTest::newRow("library missing")
        << std::error_code(Error::libraryMissing) << false << int(err::kFileNotFound);
    QTest::newRow("function missing")
        << std::error_code(Error::functionMissing) << false << int(err::kDllFunctionNotFound);
}

void TstPlatformErrors::documentErrors() {
    QFETCH(std::error_code, error);
    QFETCH(bool, missing);
    QFETCH(int, number);
    // Each row checks both the missing flag and the error number.
    QCOMPARE(isMissingDocument(error), missing);
    QCOMPARE(documentErrorNumber(error), number);
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstPlatformErrors)
#include "tst_platform_errors.moc"
