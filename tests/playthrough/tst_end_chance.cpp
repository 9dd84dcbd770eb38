// What the line beside the end options says before the night, against
// stand-in option buttons and a stand-in question to the system: asked when
// an action is chosen and when the playlist starts, an answer about an action
// no longer chosen dropped, and nothing said for "yes", for "Do nothing" or
// when the system does not answer.
#include "playthrough/end_chance.h"
#include "stand_in_controls.h"

#include <QTest>

using namespace dorvella;
using platform::PowerAction;
using platform::PowerChance;

namespace {

// The exact line expected when the system asks a password for shutdown; the scripted rows and the
// table of answers both compare against it, so its wording is checked in both tests.
const QString kPasswordToShutDown = QStringLiteral(
    "This computer asks for a password to shut down, so it will not shut down by itself");
const QString kPasswordToRestart = QStringLiteral(
    "This computer asks for a password to restart, so it will not restart by itself");

// Turns a step's last word into an answer: "unknown" maps straight to PowerChance::Unknown, the
// case of the system not answering, and every other word goes through platform::powerChanceFrom,
// the same conversion everyAnswerInWords checks.
PowerChance chanceNamed(const QString& word) {
    if (word == "unknown") return PowerChance::Unknown;
    return platform::powerChanceFrom(word);
}

}  // namespace

class TstEndChance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineFollowsTheAnswers_data();
    void lineFollowsTheAnswers();
    void everyAnswerInWords_data();
    void everyAnswerInWords();
};

// Each row is a script of steps: "choose X" checks the shutdown option, the reboot option or
// neither and tells EndChance; "start" tells it the playlist starts; "answer action word" hands it
// a reply. "asked" lists, in order, the actions the question callback received, and "line" is the
// caption after the last step.
void TstEndChance::lineFollowsTheAnswers_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("line");

    QTest::newRow("shutdown, a password asked")
        << QStringList{"choose shutdown", "answer shutdown challenge"} << QStringList{"shutdown"}
        << kPasswordToShutDown;
    QTest::newRow("shutdown, allowed: nothing said")
        << QStringList{"choose shutdown", "answer shutdown yes"} << QStringList{"shutdown"} << "";
    QTest::newRow("restart, a password asked")
        << QStringList{"choose reboot", "answer reboot challenge"} << QStringList{"reboot"}
        << kPasswordToRestart;
    QTest::newRow("no answer: nothing said")
        << QStringList{"choose shutdown", "answer shutdown unknown"} << QStringList{"shutdown"}
        << "";
    // "choose nothing" leaves both options unchecked, so no question is sent even when the
    // playlist starts.
    QTest::newRow("do nothing: never asked, nothing said")
        << QStringList{"choose nothing", "start"} << QStringList{} << "";
    QTest::newRow("do nothing after a refusal: the line goes")
        << QStringList{"choose shutdown", "answer shutdown challenge", "choose nothing"}
        << QStringList{"shutdown"} << "";
    // Switching to reboot asks about reboot and clears the refusal about shutdown at once, before
    // any answer about reboot arrives.
    QTest::newRow("another action: what was said of the first goes at once")
        << QStringList{"choose shutdown", "answer shutdown challenge", "choose reboot"}
        << QStringList{"shutdown", "reboot"} << "";
    // The shutdown refusal arrives after reboot was chosen, so it concerns an action no longer
    // chosen and the caption stays empty.
    QTest::newRow("an answer about the action no longer chosen is dropped")
        << QStringList{"choose shutdown", "choose reboot", "answer shutdown challenge"}
        << QStringList{"shutdown", "reboot"} << "";
    // Starting the playlist asks again, which is why "shutdown" appears twice in asked, and the
    // later answer replaces the earlier one.
    QTest::newRow("asked again as the playlist starts; the new answer stands")
        << QStringList{"choose shutdown", "answer shutdown yes", "start",
                       "answer shutdown challenge"}
        << QStringList{"shutdown", "shutdown"} << kPasswordToShutDown;
    QTest::newRow("the refusal lifted by the time the playlist starts")
        << QStringList{"choose shutdown", "answer shutdown challenge", "start",
                       "answer shutdown yes"}
        << QStringList{"shutdown", "shutdown"} << "";
    // Choosing the same action again asks again but, unlike a switch of action, keeps the refusal
    // shown until the new answer comes.
    QTest::newRow("the same action chosen again keeps the line until the answer")
        << QStringList{"choose shutdown", "answer shutdown challenge", "choose shutdown"}
        << QStringList{"shutdown", "shutdown"} << kPasswordToShutDown;
}

void TstEndChance::lineFollowsTheAnswers() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, asked);
    QFETCH(QString, line);

    // option1 plays the shutdown button and option2 the reboot button; the lambda records each
    // question EndChance sends, so both the count and the order of questions are checked.
    stand_in::Option option1, option2;
    stand_in::Caption shown;
    QStringList questions;
    playthrough::EndChance chance(option1, option2, shown, [&](PowerAction action) {
        questions << (action == PowerAction::Shutdown ? "shutdown" : "reboot");
    });
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == "choose") {
            // Both flags are set on every choose, so choosing one action clears the other, and any
            // word other than shutdown or reboot leaves both false.
            option1.chosen = words[1] == "shutdown";
            option2.chosen = words[1] == "reboot";
            chance.optionChosen();
        } else if (words[0] == "start") {
            chance.playlistStarts();
        } else if (words[0] == "answer") {
            // Any action word other than "shutdown" is taken as Reboot.
            chance.answered(words[1] == "shutdown" ? PowerAction::Shutdown : PowerAction::Reboot,
                            chanceNamed(words[2]));
        } else {
            // A misspelt step fails the row instead of being skipped, which would let a wrong
            // script pass.
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
    }
    QCOMPARE(questions, asked);
    QCOMPARE(shown.caption, line);
}

// Checks endChanceText alone, for each answer word and both actions, without option buttons or a
// question callback.
void TstEndChance::everyAnswerInWords_data() {
    QTest::addColumn<PowerAction>("action");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("words");
    const PowerAction off = PowerAction::Shutdown, restart = PowerAction::Reboot;
    QTest::newRow("shutdown yes") << off << "yes"
                                  << "";
    QTest::newRow("shutdown challenge") << off << "challenge" << kPasswordToShutDown;
    QTest::newRow("shutdown no")
        << off << "no"
        << "This computer does not allow this user to shut it down, so it will not shut down by "
           "itself";
    QTest::newRow("shutdown na")
        << off << "na"
        << "This computer cannot be shut down from here, so it will not shut down by itself";
    // A word outside the four used above gives no line, the same as "yes".
    QTest::newRow("shutdown, a word logind does not use") << off << "maybe"
                                                          << "";
    QTest::newRow("restart yes") << restart << "yes"
                                 << "";
    QTest::newRow("restart challenge") << restart << "challenge" << kPasswordToRestart;
    QTest::newRow("restart no")
        << restart << "no"
        << "This computer does not allow this user to restart it, so it will not restart by itself";
    QTest::newRow("restart na")
        << restart << "na"
        << "This computer cannot be restarted from here, so it will not restart by itself";
}

void TstEndChance::everyAnswerInWords() {
    QFETCH(PowerAction, action);
    QFETCH(QString, answer);
    QFETCH(QString, words);
    QCOMPARE(playthrough::endChanceText(action, platform::powerChanceFrom(answer)), words);
}

// Runs without a GUI application, since no widget is built here.
QTEST_GUILESS_MAIN(TstEndChance)
#include "tst_end_chance.moc"
