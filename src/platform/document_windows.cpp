#include "document.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>
#include <type_traits>

namespace dorvella::platform {

namespace {

using ShellExecuteAFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

struct LibraryFreer {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

// ShellExecuteA of shell32.dll, bound by name when it is first called, so that
// shell32 is not among the executable's static imports. The library stays
// loaded for the rest of the run. Null, with `error` set, when it cannot be bound.
ShellExecuteAFunction shellExecuteA(std::error_code& error) {
    static Library shell32;
    static ShellExecuteAFunction function = nullptr;
    if (function) return function;
    if (!shell32) shell32.reset(LoadLibraryW(L"shell32.dll"));
    if (!shell32) {
        error = Error::libraryMissing;
        return nullptr;
    }
    function = reinterpret_cast<ShellExecuteAFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell32.get(), "ShellExecuteA")));
    if (!function) error = Error::functionMissing;
    return function;
}

// The shell's failure numbers (32 and below): its own, and some Windows errors.
std::error_code shellError(INT_PTR result) {
    switch (result) {
        case 0:
        case SE_ERR_OOM:
            return std::make_error_code(std::errc::not_enough_memory);
        case SE_ERR_FNF:
            // Callers tell a missing document apart by exactly this code.
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case SE_ERR_ACCESSDENIED:
            return std::make_error_code(std::errc::permission_denied);
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE:
            return Error::noApplication;
        case SE_ERR_SHARE:
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
        case SE_ERR_DLLNOTFOUND:
            return Error::openFailed;
        default:
            return {static_cast<int>(result), std::system_category()};
    }
}

// A wide text in the system's ANSI code page; characters it lacks become '?'.
std::string toAnsi(const QString& text) {
    const std::wstring wide = text.toStdWString();
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), size,
                        nullptr, nullptr);
    return ansi;
}

}  // namespace

std::error_code openDocument(const QString& file, const QString& folder) {
    std::error_code error;
    const ShellExecuteAFunction shellExecute = shellExecuteA(error);
    if (!shellExecute) return error;
    const std::string operation = toAnsi(QStringLiteral("open"));
    const std::string document = toAnsi(file);
    const std::string parameters = toAnsi(QString());
    const std::string directory = toAnsi(folder);
    const HINSTANCE result = shellExecute(nullptr, operation.c_str(), document.c_str(),
                                          parameters.c_str(), directory.c_str(), SW_SHOWNORMAL);
    // The result is a number dressed as a handle: above 32 on success.
    const INT_PTR number = reinterpret_cast<INT_PTR>(result);
    if (number > 32) return {};
    return shellError(number);
}

}  // namespace dorvella::platform
