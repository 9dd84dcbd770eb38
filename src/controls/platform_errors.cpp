#include "platform_errors.h"

#include "core/runtime.h"
#include "platform/errors.h"

#include <algorithm>
#include <initializer_list>

namespace dorvella {

namespace {

bool isAnyOf(std::error_code error, std::initializer_list<std::errc> conditions) {
    return std::any_of(conditions.begin(), conditions.end(),
                       [error](std::errc condition) { return error == condition; });
}

bool isPermission(std::error_code error) {
    return isAnyOf(error, {std::errc::permission_denied, std::errc::operation_not_permitted});
}

}  // namespace

int folderErrorNumber(std::error_code error) {
    if (!error) return 0;
    if (isAnyOf(error, {std::errc::no_such_file_or_directory, std::errc::not_a_directory}))
        return err::kPathNotFound;
    if (isPermission(error)) return err::kPermissionDenied;
    // A medium taken out, a network share gone, a stick pulled out part-way.
    if (isAnyOf(error, {std::errc::no_such_device, std::errc::no_such_device_or_address,
                        std::errc::io_error, std::errc::not_connected, std::errc::timed_out}))
        return err::kDeviceUnavailable;
    return err::kPathFileAccessError;
}

int driveErrorNumber(std::error_code error) {
    if (!error) return 0;
    if (isPermission(error)) return err::kPermissionDenied;
    // Any other failure to enter a drive means the drive cannot be reached.
    return err::kDeviceUnavailable;
}

bool isMissingDocument(std::error_code error) {
    // Exactly this code: a shell's "path not found" from a system category
    // may compare equal to the condition, and it is not a missing document.
    return error == std::make_error_code(std::errc::no_such_file_or_directory);
}

int documentErrorNumber(std::error_code error) {
    if (error == platform::Error::libraryMissing) return err::kFileNotFound;
    if (error == platform::Error::functionMissing) return err::kDllFunctionNotFound;
    return 0;
}

}  // namespace dorvella
