// Run-time errors, checked arithmetic and rounding shared by every handler.
//
// Handlers fail by throwing RuntimeError with the error's number; list indices
// and counters are 16-bit, seconds 32-bit, and every sum on them is checked so
// that an overflow is an error (6) and never a wrap-around.
#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

namespace dorvella {

namespace err {
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kInternalError = 51;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kObjectNotSet = 91;
inline constexpr int kInvalidPropertyValue = 380;
inline constexpr int kInvalidPropertyArrayIndex = 381;
inline constexpr int kDllFunctionNotFound = 453;
}  // namespace err

// The usual description for an error number.
QString errorDescription(int number);

class RuntimeError : public std::exception {
public:
    explicit RuntimeError(int number) : number_(number) {}
    int number() const noexcept { return number_; }
    QString description() const { return errorDescription(number_); }
    const char* what() const noexcept override { return "dorvella runtime error"; }

private:
    int number_;
};

[[noreturn]] inline void raiseError(int number) {
    throw RuntimeError(number);
}

namespace detail {
template <typename T>
T checked(long long value) {
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        raiseError(err::kOverflow);
    return static_cast<T>(value);
}
}  // namespace detail

inline std::int16_t add16(std::int16_t a, std::int16_t b) {
    return detail::checked<std::int16_t>(static_cast<long long>(a) + b);
}
inline std::int16_t sub16(std::int16_t a, std::int16_t b) {
    return detail::checked<std::int16_t>(static_cast<long long>(a) - b);
}
inline std::int32_t add32(std::int32_t a, std::int32_t b) {
    return detail::checked<std::int32_t>(static_cast<long long>(a) + b);
}
inline std::int32_t sub32(std::int32_t a, std::int32_t b) {
    return detail::checked<std::int32_t>(static_cast<long long>(a) - b);
}
// Narrowing a count or index to 16 bits is checked like a sum.
inline std::int16_t to16(long long value) {
    return detail::checked<std::int16_t>(value);
}

// Seconds to whole seconds: nearest, halves to even; NaN and values outside
// the 32-bit range are an overflow.
inline std::int32_t roundSeconds(double seconds) {
    if (std::isnan(seconds)) raiseError(err::kOverflow);
    double whole = std::floor(seconds);
    const double fraction = seconds - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    if (whole < -2147483648.0 || whole > 2147483647.0) raiseError(err::kOverflow);
    return static_cast<std::int32_t>(whole);
}

}  // namespace dorvella
