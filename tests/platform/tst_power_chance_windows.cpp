// Whether Windows will let this user shut down or restart, asked before the
// night: the shutdown privilege in the process's token, read again here
// through the same calls a user's own tools use, and the answer told after
// the question, never within it.
#include "platform/power_chance.h"

#include <QSignalSpy>
#include <QTest>

#include <windows.h>

using dorvella::platform::PowerAction;
using dorvella::platform::PowerChance;
using dorvella::platform::PowerChanceQuestion;

Q_DECLARE_METATYPE(dorvella::platform::PowerAction)
Q_DECLARE_METATYPE(dorvella::platform::PowerChance)

namespace {

// Whether the token holds the shutdown privilege, asked by its name.
bool holdsShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    LUID shutdown{};
    LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &shutdown);
    PRIVILEGE_SET wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privilege[0].Luid = shutdown;
    BOOL enabled = FALSE;
    // Held but not enabled is still held: ask for it as if enabled.
    wanted.Privilege[0].Attributes = SE_PRIVILEGE_ENABLED;
    PrivilegeCheck(token, &wanted, &enabled);
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    bool held = false;
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
            held = held || (privileges->Privileges[i].Luid.LowPart == shutdown.LowPart &&
                            privileges->Privileges[i].Luid.HighPart == shutdown.HighPart);
    }
    CloseHandle(token);
    return held || enabled;
}

}  // namespace

class TstPowerChance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersFromThePrivilege_data();
    void answersFromThePrivilege();
};

void TstPowerChance::answersFromThePrivilege_data() {
    QTest::addColumn<PowerAction>("action");
    QTest::newRow("shutdown") << PowerAction::Shutdown;
    QTest::newRow("restart") << PowerAction::Reboot;
}

void TstPowerChance::answersFromThePrivilege() {
    QFETCH(PowerAction, action);
    PowerChanceQuestion question;
    QSignalSpy answers(&question, &PowerChanceQuestion::answered);
    question.ask(action);
    QVERIFY(answers.isEmpty());  // told after the call
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers[0][0].value<PowerAction>(), action);
    const PowerChance chance = answers[0][1].value<PowerChance>();
    qInfo("answered %d", int(chance));
    QCOMPARE(chance, holdsShutdownPrivilege() ? PowerChance::Yes : PowerChance::No);
}

QTEST_GUILESS_MAIN(TstPowerChance)
#include "tst_power_chance_windows.moc"
