// Failures of the platform layer that no errno value names. Everything else
// the platform reports as a std::error_code of the generic category (errno
// values) or, for a Windows error with no errno counterpart, of the system
// category.
#pragma once

#include <system_error>
#include <type_traits>

namespace dorvella::platform {

enum class Error {
    // The desktop has no application to open the document with.
    noApplication = 1,
    // The desktop could not hand the document to its application.
    openFailed,
    // A library bound by name at run time could not be loaded.
    libraryMissing,
    // A library was loaded but lacks the function bound by name.
    functionMissing,
};

const std::error_category& errorCategory();

std::error_code make_error_code(Error error);

}  // namespace dorvella::platform

template <>
struct std::is_error_code_enum<dorvella::platform::Error> : std::true_type {};
