#include "document.h"

#include "core/runtime.h"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace dorvella::platform {

namespace {

// Runtime errors of a function bound by name that cannot be reached.
constexpr int kDllNotFound = 53;
constexpr int kEntryPointNotFound = 453;

using ShellExecuteAFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

struct LibraryFreer {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

// ShellExecuteA of shell32.dll, bound by name when it is first called, so that
// shell32 is not among the executable's static imports. The library stays
// loaded for the rest of the run.
ShellExecuteAFunction shellExecuteA() {
    static Library shell32;
    static ShellExecuteAFunction function = nullptr;
    if (function) return function;
    if (!shell32) shell32.reset(LoadLibraryW(L"shell32.dll"));
    if (!shell32) raiseError(kDllNotFound);
    function = reinterpret_cast<ShellExecuteAFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell32.get(), "ShellExecuteA")));
    if (!function) raiseError(kEntryPointNotFound);
    return function;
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

int openDocument(const QString& file, const QString& folder) {
    const ShellExecuteAFunction shellExecute = shellExecuteA();
    const std::string operation = toAnsi(QStringLiteral("open"));
    const std::string document = toAnsi(file);
    const std::string parameters = toAnsi(QString());
    const std::string directory = toAnsi(folder);
    const HINSTANCE result = shellExecute(nullptr, operation.c_str(), document.c_str(),
                                          parameters.c_str(), directory.c_str(), SW_SHOWNORMAL);
    // The result is a number dressed as a handle: above 32 on success.
    return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace dorvella::platform
