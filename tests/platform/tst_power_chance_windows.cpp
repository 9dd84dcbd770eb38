// Whether Windows will let this user shut down or restart, asked before the
// night: the shutdown privilege in the process's token. Held (as a user's
// token holds it, disabled until Shutdown.exe enables it) is a yes; taken out
// of the token is a no. The answer is told after the question, never within it.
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

// Takes the shutdown privilege out of this process's token, for good.
bool removeShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES removal{};
    removal.PrivilegeCount = 1;
    removal.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
    const bool done =
        LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &removal.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token, FALSE, &removal, 0, nullptr, nullptr) &&
        GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return done;
}

PowerChance answerTo(PowerAction action) {
    PowerChanceQuestion question;
    QSignalSpy answers(&question, &PowerChanceQuestion::answered);
    question.ask(action);
    if (!answers.isEmpty()) return PowerChance::Unknown;  // told within the call
    if (!answers.wait(10000) || answers.size() != 1) return PowerChance::Unknown;
    if (answers[0][0].value<PowerAction>() != action) return PowerChance::Unknown;
    return answers[0][1].value<PowerChance>();
}

}  // namespace

class TstPowerChance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersFromThePrivilege();
};

// In this order: once removed, the privilege does not come back to the process.
void TstPowerChance::answersFromThePrivilege() {
    QCOMPARE(answerTo(PowerAction::Shutdown), PowerChance::Yes);
    QCOMPARE(answerTo(PowerAction::Reboot), PowerChance::Yes);
    QVERIFY(removeShutdownPrivilege());
    QCOMPARE(answerTo(PowerAction::Shutdown), PowerChance::No);
    QCOMPARE(answerTo(PowerAction::Reboot), PowerChance::No);
}

QTEST_GUILESS_MAIN(TstPowerChance)
#include "tst_power_chance_windows.moc"
