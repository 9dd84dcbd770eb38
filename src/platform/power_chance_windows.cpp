#include "power_chance.h"

#include <QMetaObject>

#include <windows.h>

#include <vector>

namespace dorvella::platform {

namespace {

// Whether this process's user holds the shutdown privilege, which
// Shutdown.exe enables for itself: held (enabled or not) is Yes, missing
// is No. Local and at once: Windows asks no password for it.
PowerChance shutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return PowerChance::Unknown;
    LUID shutdown{};
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool read = size > 0 &&
                      LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &shutdown) &&
                      GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) return PowerChance::Unknown;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& held = privileges->Privileges[i];
        if (held.Luid.LowPart == shutdown.LowPart && held.Luid.HighPart == shutdown.HighPart)
            return (held.Attributes & SE_PRIVILEGE_REMOVED) ? PowerChance::No : PowerChance::Yes;
    }
    return PowerChance::No;
}

}  // namespace

struct PowerChanceQuestion::State {};

PowerChanceQuestion::PowerChanceQuestion(QObject* parent)
    : QObject(parent), d_(std::make_unique<State>()) {}

PowerChanceQuestion::~PowerChanceQuestion() = default;

void PowerChanceQuestion::ask(PowerAction action) {
    // Told as an answer comes on Linux: after the call, never within it.
    const PowerChance chance = shutdownPrivilege();
    QMetaObject::invokeMethod(
        this, [this, action, chance] { Q_EMIT answered(action, chance); }, Qt::QueuedConnection);
}

}  // namespace dorvella::platform
