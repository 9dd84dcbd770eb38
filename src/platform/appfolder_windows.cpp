#include "document.h"

#include <windows.h>

#include <string>

namespace dorvella::platform {

QString applicationFolder() {
    // The path of the running executable; the buffer grows until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    // A root keeps its separator ("C:\"), any other folder loses it.
    path.resize(slash == 2 && path[1] == L':' ? slash + 1 : slash);
    return QString::fromStdWString(path);
}

}  // namespace dorvella::platform
