// The engine's state machine against stand-in pipelines: each command in each
// state, the reports of earlier runs dropped, the per-drive bound on pipelines
// that are stuck, the stall and open limits, a pipeline that cannot start and
// the sound output going away. No media framework runs: the stand-ins record
// the commands they are given, a script plays their reports, and the limits
// run on a clock the script moves.
#include "player/engine.h"
#include "player/engine_events.h"
#include "player/mailbox.h"
#include "player/pipeline_port.h"
#include "player/stand_in_pipeline.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

using namespace dorvella::player;

namespace {

using StandIn = StandInPipeline;

// An engine whose pipelines are stand-ins, driven by a script of steps.
struct Rig {
    explicit Rig(EngineOptions options = {},
                 std::shared_ptr<TestClock> time = std::make_shared<TestClock>())
        : clock(std::move(time)), made(clock) {
        // The drive of "/a/x.wav" is "/a": no storage is looked at.
        options.driveOf = [](const QString& path) { return path.section(QLatin1Char('/'), 0, 1); };
        options.timers = clock;
        engine = std::make_unique<Engine>(options, made.factory());
        events = std::make_unique<media::EngineEvents>(engine.get());
    }

    StandIn& latest() { return made.latest(); }
    StandIn& pipeline(int id) { return made.pipeline(id); }

    // Runs one step: a command to the engine ("open /a/1.wav", "play", "pause",
    // "stop", "unload", "seek 2"), a report of the latest pipeline in its
    // current run ("opened", "ended", "failed", "output failed", "no output", "length 4",
    // "at 2", "told": the length changed), or of pipeline 1 in run 1 ("p1 r1 ended"); "stuck" makes
    // the next pipelines hang in a read of their file and stay stuck once retired, "stays" keeps
    // the latest pipeline's thread running once retired, "p1 returns"
    // ends pipeline 1's calls and thread. Where the latest pipeline (or "p1 ...") waits: "reads"
    // (a read that does not return), "read returns", "in the output" (data into the output that
    // does not return), "changes the output's state" (a state change of it that does not),
    // "holds preroll" (the output's data call holds the first buffer), "output returns",
    // "waits in the output" (its read returns, and data into the output does not), "waits in
    // nothing" (every call returns), "frame" (a video frame comes). "wait 1000" moves the clock
    // 1000 ms on; "volume 30" and "mute" are commands too.
    void step(const QString& line) {
        QStringList words = line.split(QLatin1Char(' '));
        StandIn* target = made.pipelines.empty() ? nullptr : &latest();
        Run run = 0;
        const auto numbered = [](const QString& word, char letter) {
            return word.size() > 1 && word[0] == QLatin1Char(letter) && word[1].isDigit();
        };
        if (words.size() > 2 && numbered(words[0], 'p') && numbered(words[1], 'r')) {
            target = &pipeline(words[0].mid(1).toInt());
            run = words[1].mid(1).toULongLong();
            words = words.mid(2);
        } else if (words.size() > 1 && numbered(words[0], 'p')) {
            target = &pipeline(words[0].mid(1).toInt());
            words = words.mid(1);
        }
        const QString verb = words.join(QLatin1Char(' '));
        const QString arg = words.value(1);
        if (words[0] == "open") return engine->open(arg);
        if (verb == "play") return engine->play();
        if (verb == "pause") return engine->pause();
        if (words[0] == "volume") return engine->setVolume(arg.toInt());
        if (verb == "mute") return engine->setMuted(true);
        if (verb == "stop") return engine->stop();
        if (verb == "unload") return engine->unload();
        if (words[0] == "seek") return engine->seek(arg.toDouble());
        if (words[0] == "wait") return clock->advance(arg.toLongLong());
        if (verb == "stuck") return void(made.nextStuck = true);
        if (verb == "stays") return void(target->stuck = true);
        if (verb == "cannot start") return void(made.cannotStart = true);
        QVERIFY2(target, qPrintable(line));
        if (verb == "returns") return target->endThread();
        if (verb == "reads") return target->reads();
        if (verb == "read returns") return target->readsReturn();
        if (verb == "in the output") return target->writesToOutput();
        if (verb == "changes the output's state") return target->changesOutputState();
        if (verb == "holds preroll") return void(target->holdsPreroll = true);
        if (verb == "output returns") return target->outputReturns();
        if (verb == "waits in the output") {
            target->readsReturn();
            return target->writesToOutput();
        }
        if (verb == "waits in nothing") {
            target->readsReturn();
            return target->outputReturns();
        }
        if (words[0] == "length") return void(target->duration_ = arg.toDouble());
        if (words[0] == "at") return void(target->position_ = arg.toDouble());
        if (verb == "opened") return target->report(Report::Kind::Opened, run);
        if (verb == "told") return target->report(Report::Kind::DurationChanged, run);
        if (verb == "ended") return target->report(Report::Kind::Ended, run);
        if (verb == "failed") return target->report(Report::Kind::Failed, run, "bad file");
        if (verb == "output failed")
            return target->report(Report::Kind::OutputFailed, run, "server gone");
        if (verb == "no output") return target->report(Report::Kind::NoOutput, run);
        if (verb == "frame") return target->showsFrame();
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + line));
    }

    // Each step, then what it posted, delivered; between "hold" and "deliver"
    // reports wait in the queue, as those already on their way do.
    void play(const QStringList& steps) {
        for (const QString& line : steps) {
            if (line == "hold" || line == "deliver") {
                holding = line == "hold";
            } else {
                step(line);
            }
            if (!holding) QCoreApplication::sendPostedEvents();
        }
    }

    bool holding = false;
    const std::shared_ptr<TestClock> clock;
    StandInPipelines made;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<media::EngineEvents> events;
};

QString stateOf(const Engine& engine) {
    return media::stateLine(engine.state(),
                            engine.state() == EngineState::Failed ? engine.errorText() : QString());
}

// The state with its reason, whatever the state.
QString lineOf(const Engine& engine) {
    return media::stateLine(engine.state(), engine.reason());
}

}  // namespace

class TstEngineStates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandsInEachState_data();
    void commandsInEachState();
    void reportsOfAnEarlierRunAreDropped_data();
    void reportsOfAnEarlierRunAreDropped();
    void stuckPipelinesAreBoundedPerDrive_data();
    void stuckPipelinesAreBoundedPerDrive();
    void itemThatCannotStartFails();
    void stalledItemFails_data();
    void stalledItemFails();
    void soundOutputGoingAwayKeepsTheItem_data();
    void soundOutputGoingAwayKeepsTheItem();
    void whereAPipelineWaitsIsBlamed_data();
    void whereAPipelineWaitsIsBlamed();
    void outputLossKeepsTheItemsPlace_data();
    void outputLossKeepsTheItemsPlace();
    void blameFollowsTheEvidence_data();
    void blameFollowsTheEvidence();
    void frozenOutputIsLeftAsFastAsALostOne_data();
    void frozenOutputIsLeftAsFastAsALostOne();
    void outputThatComesBackDoesNotCutTheItem_data();
    void outputThatComesBackDoesNotCutTheItem();
    void eachCallIsToldOnceWhole_data();
    void eachCallIsToldOnceWhole();
};

void TstEngineStates::commandsInEachState_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("commands");

    const QStringList playing{"open /a/1.wav", "length 4", "opened"};
    const QStringList toldPlaying{"Opening", "duration 4", "Playing"};
    const QStringList started{"p1 open r1 at 0 desktop"};

    QTest::newRow("open, then opened") << playing << "Playing" << toldPlaying << started;
    QTest::newRow("opening: pause, play, seek do nothing")
        << QStringList{"open /a/1.wav", "pause", "play", "seek 2"} << "Opening"
        << QStringList{"Opening"} << started;
    QTest::newRow("opening: stop lets the pipeline go; play opens anew")
        << QStringList{"open /a/1.wav", "stop", "play"} << "Opening"
        << QStringList{"Opening", "Stopped", "Opening"}
        << QStringList{"p1 open r1 at 0 desktop", "p1 retire", "p2 open r2 at 0 desktop"};
    QTest::newRow("opening: failed")
        << QStringList{"open /a/1.wav", "failed"} << "Failed (bad file)"
        << QStringList{"Opening", "duration 0", "Failed (bad file)", "finished Failed"}
        << QStringList{"p1 open r1 at 0 desktop", "p1 retire"};
    // A length not told yet is unknown while the item plays, never 0; once
    // told, and each time it changes, it is told again.
    QTest::newRow("playing: length told later, then refined")
        << QStringList{"open /a/1.mp3", "opened",     "at 0.4", "length 5.47",
                       "told",          "length 4.4", "told"}
        << "Playing" << QStringList{"Opening", "Playing", "duration 5", "duration 4"} << started;
    QTest::newRow("playing: length never told, ended")
        << QStringList{"open /a/1.mp3", "opened", "pause", "play", "ended"} << "Ended"
        << QStringList{"Opening", "Playing", "Paused", "Playing", "Ended", "finished Ended"}
        << started + QStringList{"p1 pause r1", "p1 resume r1", "p1 rewind r1"};
    QTest::newRow("playing: pause, play") << playing + QStringList{"pause", "play"} << "Playing"
                                          << toldPlaying + QStringList{"Paused", "Playing"}
                                          << started + QStringList{"p1 pause r1", "p1 resume r1"};
    QTest::newRow("playing: play and open's report again do nothing")
        << playing + QStringList{"play", "opened"} << "Playing" << toldPlaying << started;
    QTest::newRow("playing: seek within the length")
        << playing + QStringList{"seek 2", "seek 9"} << "Playing" << toldPlaying
        << started + QStringList{"p1 seek to 2 r1", "p1 seek to 4 r1"};
    QTest::newRow("playing: ended, then play from the beginning")
        << playing + QStringList{"ended", "play", "opened"} << "Playing"
        << toldPlaying + QStringList{"Ended",   "finished Ended", "duration unknown",
                                     "Opening", "duration 4",     "Playing"}
        << started + QStringList{"p1 rewind r1", "p1 resume r2"};
    QTest::newRow("playing: stop keeps the length; play opens again in a new run")
        << playing + QStringList{"stop", "length -1", "play"} << "Opening"
        << toldPlaying + QStringList{"Stopped", "duration unknown", "Opening"}
        << started + QStringList{"p1 rewind r2", "p1 resume r3"};
    QTest::newRow("playing: failed")
        << playing + QStringList{"failed", "play", "pause", "stop"} << "Failed (bad file)"
        << toldPlaying + QStringList{"duration 0", "Failed (bad file)", "finished Failed"}
        << started + QStringList{"p1 retire"};
    QTest::newRow("paused: stop, ended report ignored")
        << playing + QStringList{"pause", "stop", "ended"} << "Stopped"
        << toldPlaying + QStringList{"Paused", "Stopped"}
        << started + QStringList{"p1 pause r1", "p1 rewind r2"};
    QTest::newRow("stopped: pause, stop, seek do nothing")
        << playing + QStringList{"stop", "pause", "stop", "seek 1"} << "Stopped"
        << toldPlaying + QStringList{"Stopped"} << started + QStringList{"p1 rewind r2"};
    QTest::newRow("ended: a second ended report is not a second end")
        << playing + QStringList{"ended", "ended"} << "Ended"
        << toldPlaying + QStringList{"Ended", "finished Ended"}
        << started + QStringList{"p1 rewind r1"};
    QTest::newRow("any: unload lets go") << playing + QStringList{"unload", "play"} << "Empty"
                                         << toldPlaying + QStringList{"duration unknown", "Empty"}
                                         << started + QStringList{"p1 retire"};
    QTest::newRow("any: a new item replaces the one playing")
        << playing + QStringList{"open /a/2.wav"} << "Opening"
        << toldPlaying + QStringList{"duration unknown", "Opening"}
        << started + QStringList{"p1 retire", "p2 open r2 at 0 desktop"};
    QTest::newRow("empty: transport does nothing") << QStringList{"play", "pause", "stop", "seek 1"}
                                                   << "Empty" << QStringList{} << QStringList{};
}

void TstEngineStates::commandsInEachState() {
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    QFETCH(QStringList, events);
    QFETCH(QStringList, commands);

    Rig rig;
    rig.play(steps);

    QCOMPARE(stateOf(*rig.engine), state);
    // Joined, so that a difference shows whole.
    QCOMPARE(rig.events->lines.join(" | "), events.join(" | "));
    QCOMPARE(rig.made.commands.join(" | "), commands.join(" | "));
}

void TstEngineStates::reportsOfAnEarlierRunAreDropped_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("ends");  // items told as played to their end

    const QStringList playing{"open /a/1.wav", "length 4", "opened"};
    QTest::newRow("ended, queued before stop, delivered after play")
        << playing + QStringList{"hold", "ended", "stop", "play", "deliver"} << "Opening" << 0;
    QTest::newRow("opened, queued before stop, delivered after play")
        << playing + QStringList{"stop", "hold", "p1 r2 opened", "play", "deliver"} << "Opening"
        << 0;
    QTest::newRow("failed, queued before stop, delivered after play")
        << playing + QStringList{"hold", "failed", "stop", "play", "deliver"} << "Opening" << 0;
    QTest::newRow("ended and opened of the run that ended, after play")
        << playing + QStringList{"ended", "play", "p1 r1 ended", "p1 r1 opened"} << "Opening" << 1;
    QTest::newRow("the item before's ended, after a new open")
        << playing + QStringList{"hold", "ended", "open /a/2.wav", "deliver", "opened"} << "Playing"
        << 0;
    QTest::newRow("the item before's failure while the next opens")
        << playing + QStringList{"hold", "failed", "open /a/2.wav", "deliver"} << "Opening" << 0;
    QTest::newRow("the current run's report is taken")
        << playing + QStringList{"stop", "play", "p1 r3 opened"} << "Playing" << 0;
}

void TstEngineStates::reportsOfAnEarlierRunAreDropped() {
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    QFETCH(int, ends);

    Rig rig;
    rig.play(steps);

    QCOMPARE(stateOf(*rig.engine), state);
    QCOMPARE(rig.events->lines.count("finished Ended"), ends);
    QVERIFY(!rig.events->lines.contains("finished Failed"));
}

void TstEngineStates::stuckPipelinesAreBoundedPerDrive_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("abandoned");

    const QString refusedDrive =
        "Failed (its drive is not responding (earlier items on it are stuck))";
    const QString refusedAll = "Failed (the drives of earlier items are not responding)";
    const QStringList twoStuckOnA{"stuck", "open /a/1.wav", "open /a/2.wav", "unload", "wait 2000"};

    QTest::newRow("a third item on the drive is refused")
        << twoStuckOnA + QStringList{"open /a/3.wav"} << refusedDrive << 2;
    QTest::newRow("an item on another drive opens")
        << twoStuckOnA + QStringList{"open /b/1.wav"} << "Opening" << 2;
    QTest::newRow("the drive opens again once a stuck call returns")
        << twoStuckOnA + QStringList{"p1 returns", "open /a/3.wav"} << "Opening" << 1;
    QTest::newRow("past the bound for the program, every drive is refused")
        << twoStuckOnA +
               QStringList{"open /b/1.wav", "open /c/1.wav", "unload", "wait 2000", "open /d/1.wav"}
        << refusedAll << 4;
    QTest::newRow("pipelines that end at once never count")
        << QStringList{"open /a/1.wav", "open /a/2.wav", "open /a/3.wav", "open /a/4.wav"}
        << "Opening" << 0;
    // As when an arrow key held down opens each row it passes, with a large
    // soundfont on a loaded machine: pipelines still ending, however long
    // they take, count only while they wait on the drive.
    QTest::newRow("pipelines still ending, waiting on nothing, never count")
        << QStringList{"open /a/1.mid", "stays",         "wait 30",       "open /a/2.mid",
                       "stays",         "wait 30",       "open /a/3.mid", "stays",
                       "wait 9000",     "open /a/4.mid", "stays",         "open /a/5.wav"}
        << "Opening" << 4;
    QTest::newRow("pipelines inside a read count at once")
        << QStringList{"stuck", "open /a/1.wav", "open /a/2.wav", "open /a/3.wav"} << refusedDrive
        << 2;
    QTest::newRow("a read that returns no longer counts, though its thread goes on")
        << QStringList{"stuck", "open /a/1.wav", "open /a/2.wav", "p1 read returns",
                       "open /a/3.wav"}
        << "Opening" << 2;
    QTest::newRow("pipelines held by the sound output never count against the drive")
        << QStringList{"open /a/1.wav",       "stays",         "waits in the output",
                       "wait 1500",           "open /a/2.wav", "stays",
                       "waits in the output", "wait 1500",     "open /a/3.wav"}
        << "Opening (no sound output)" << 2;
}

void TstEngineStates::stuckPipelinesAreBoundedPerDrive() {
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    QFETCH(int, abandoned);

    EngineOptions options;
    options.maxAbandonedPerDrive = 2;
    options.maxAbandoned = 4;
    Rig rig(options);
    rig.play(steps);

    QCOMPARE(lineOf(*rig.engine), state);
    QCOMPARE(rig.engine->abandoned(), abandoned);
}

void TstEngineStates::itemThatCannotStartFails() {
    Rig rig;
    rig.play({"cannot start", "open /a/1.wav"});
    QCOMPARE(rig.engine->state(), EngineState::Failed);
    QVERIFY2(rig.engine->errorText().startsWith("it could not be started ("),
             qPrintable(rig.engine->errorText()));
    QCOMPARE(rig.events->lines.last(), "finished Failed");

    // The next item is put as usual once threads can be started again.
    rig.made.cannotStart = false;
    rig.play({"open /a/2.wav", "opened"});
    QCOMPARE(rig.engine->state(), EngineState::Playing);
}

void TstEngineStates::stalledItemFails_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");

    const QStringList playing{"open /a/1.wav", "length 9", "opened", "at 2"};
    QTest::newRow("playing, standing still in a read")
        << playing + QStringList{"reads"} << "Failed (its drive stopped answering)";
    QTest::newRow("playing, standing still, waiting on nothing")
        << playing << "Failed (it stopped playing: nothing moved for 10 seconds)";
    QTest::newRow("paused") << playing + QStringList{"reads", "pause"} << "Paused";
    QTest::newRow("stopped") << playing + QStringList{"reads", "stop"} << "Stopped";
    QTest::newRow("never opened, inside a read")
        << QStringList{"open /a/1.wav", "reads"}
        << "Failed (it did not open within 10 seconds; its drive may not be responding)";
    QTest::newRow("never opened, waiting on nothing")
        << QStringList{"open /a/1.wav"} << "Failed (it did not open within 10 seconds)";
}

// Watched on one clock beside an item whose position moves and one that
// stands still: nothing gives up before the limit, and at the limit only
// what stands still or never opened does.
void TstEngineStates::stalledItemFails() {
    QFETCH(QStringList, steps);
    QFETCH(QString, state);

    const auto clock = std::make_shared<TestClock>();
    Rig rig({}, clock);
    rig.play(steps);
    Rig moving({}, clock);
    moving.play({"open /a/1.wav", "length 9", "opened"});
    moving.latest().moving = true;
    Rig still({}, clock);
    still.play({"open /a/1.wav", "length 9", "opened"});
    still.latest().stuck = true;
    still.latest().reads();

    clock->advance(std::min(kOpenLimitMs, kStallLimitMs) - 1);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(still.engine->state(), EngineState::Playing);
    QVERIFY(rig.engine->state() != EngineState::Failed);

    // The watchdog looks every half second: a position unchanged for longer
    // than the limit is seen by the next look after it.
    clock->advance(std::max(kOpenLimitMs, kStallLimitMs) + 1001 -
                   std::min(kOpenLimitMs, kStallLimitMs));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(stateOf(*still.engine), "Failed (its drive stopped answering)");
    QCOMPARE(still.events->lines.last(), "finished Failed");
    QCOMPARE(still.made.commands.last(), "p1 retire");
    QCOMPARE(still.engine->abandoned(), 1);  // stuck: counted until its call returns
    still.play({"p1 returns"});
    QCOMPARE(still.engine->abandoned(), 0);
    QCOMPARE(stateOf(*rig.engine), state);
    QCOMPARE(moving.engine->state(), EngineState::Playing);

    // Much later, with no look missed, still nothing else gives up.
    clock->advance(10 * kStallLimitMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(stateOf(*rig.engine), state);
    QCOMPARE(moving.engine->state(), EngineState::Playing);
}

void TstEngineStates::soundOutputGoingAwayKeepsTheItem_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("fallbackMs");
    // Each new pipeline's output fails too, until one is opened that says this.
    QTest::addColumn<QString>("awaited");
    QTest::addColumn<QStringList>("then");
    QTest::addColumn<QString>("told");         // the last thing told
    QTest::addColumn<QString>("lastCommand");  // how it ends

    const QStringList lost{"open /a/1.wav", "length 9", "opened", "at 3", "output failed"};
    const int never = 600000;
    const int soon = kOutputFallbackMs;

    QTest::newRow("back within the fallback time: the desktop output again")
        << lost << never << "at 3 desktop" << QStringList{"opened"} << "Playing"
        << "p2 open r2 at 3 desktop";
    QTest::newRow("never back: the clocked output, saying so")
        << lost << soon << "at 3 clocked" << QStringList{"opened"} << "Playing (no sound output)"
        << "at 3 clocked";
    QTest::newRow("the next item tries the desktop output again")
        << lost << soon << "at 3 clocked" << QStringList{"opened", "open /a/2.wav"} << "Opening"
        << "at 0 desktop";
    QTest::newRow("cannot open on any output while opening")
        << QStringList{"open /a/1.wav", "output failed"} << never << "p2 open r2 at 0 desktop"
        << QStringList{} << "Opening (no sound output)"
        << "p2 open r2 at 0 desktop";
    QTest::newRow("paused while without output: goes on from there when played")
        << lost + QStringList{"pause", "seek 5"} << never << "" << QStringList{"play"}
        << "Playing (no sound output)"
        << "p2 open r2 at 5 desktop";
    QTest::newRow("the desktop has no output: plays without sound, saying so")
        << QStringList{"open /a/1.wav", "no output", "opened"} << never << "" << QStringList{}
        << "Playing (no sound output)"
        << "p1 open r1 at 0 desktop";
    QTest::newRow("still no output on the desktop when tried again: tried until it is")
        << lost << never << "p2 open r2 at 3 desktop" << QStringList{"no output"}
        << "Playing (no sound output)"
        << "p2 retire";
    QTest::newRow("stopped while without output")
        << lost + QStringList{"stop"} << never << "" << QStringList{} << "Stopped"
        << "p1 retire";
}

void TstEngineStates::soundOutputGoingAwayKeepsTheItem() {
    QFETCH(QStringList, steps);
    QFETCH(int, fallbackMs);
    QFETCH(QString, awaited);
    QFETCH(QStringList, then);
    QFETCH(QString, told);
    QFETCH(QString, lastCommand);

    EngineOptions options;
    options.outputFallbackMs = fallbackMs;
    Rig rig(options);
    rig.play(steps);
    QCOMPARE(stateOf(*rig.engine), media::nameOf(rig.engine->state()));
    const auto seen = [&] { return !rig.made.commands.filter(awaited).isEmpty(); };
    while (!awaited.isEmpty() && !seen()) {
        // Each retry makes a new pipeline, whose output fails too.
        const std::size_t made = rig.made.pipelines.size();
        rig.play({QStringLiteral("wait %1").arg(kOutputRetryMs)});
        QVERIFY(rig.made.pipelines.size() > made);
        if (!seen()) rig.play({"output failed"});
    }
    rig.play(then);

    QCOMPARE(rig.events->lines.last(), told);
    // The monitor never sees the item end or fail for want of an output.
    QVERIFY(!rig.events->lines.contains("finished Failed"));
    QVERIFY(!rig.events->lines.contains("finished Ended"));
    QVERIFY2(rig.made.commands.last().endsWith(lastCommand), qPrintable(rig.made.commands.last()));
}

void TstEngineStates::whereAPipelineWaitsIsBlamed_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("told");  // the last thing told
    QTest::addColumn<bool>("drivesFault");

    const QStringList opening{"stuck", "open /a/1.wav"};
    const QStringList playing{"stuck", "open /a/1.wav", "length 9", "opened", "at 2"};
    // Its thread stays once let go of, held by the output; later ones are healthy.
    const QStringList openingHeld{"open /a/1.wav", "stays"};
    const QStringList playingHeld{"open /a/1.wav", "length 9", "opened", "at 2", "stays"};
    const QString openLimit = QStringLiteral("wait %1").arg(kOpenLimitMs);
    // The watchdog looks every half second: stood still for longer than the
    // limit by the look after it.
    const QString stallLimit = QStringLiteral("wait %1").arg(kStallLimitMs + 1000);

    QTest::newRow("opening, waiting in its source")
        << opening + QStringList{openLimit} << "finished Failed" << true;
    QTest::newRow("opening, waiting in the sound output")
        << openingHeld + QStringList{"waits in the output", openLimit}
        << "Opening (no sound output)" << false;
    QTest::newRow("playing, standing still in its source")
        << playing + QStringList{stallLimit} << "finished Failed" << true;
    QTest::newRow("playing, standing still in the sound output")
        << playingHeld + QStringList{"waits in the output", stallLimit}
        << "Playing (no sound output)" << false;
}

// A pipeline that neither opens nor moves on is the fault of where it waits:
// its source's wait fails the item and counts against the file's drive; the
// sound output's goes on without sound, the item kept, the drive never blamed.
void TstEngineStates::whereAPipelineWaitsIsBlamed() {
    QFETCH(QStringList, steps);
    QFETCH(QString, told);
    QFETCH(bool, drivesFault);

    EngineOptions options;
    options.maxAbandonedPerDrive = 1;
    Rig rig(options);
    rig.play(steps);
    QCOMPARE(rig.events->lines.last(), told);
    QCOMPARE(rig.events->lines.contains("finished Failed"), drivesFault);
    if (!drivesFault) {
        // Tried again from where it was, on the clocked output while the
        // stuck pipeline is still held by the desktop's.
        rig.play({QStringLiteral("wait %1").arg(kOutputRetryMs)});
        QCOMPARE(rig.made.commands.last(), rig.engine->state() == EngineState::Opening
                                               ? "p2 open r2 at 0 clocked"
                                               : "p2 open r2 at 2 clocked");
    }

    // Later, the next item on that drive is refused only if the drive was at fault.
    rig.play({"wait 2000", "open /a/2.wav"});
    QCOMPARE(rig.engine->state(), drivesFault ? EngineState::Failed : EngineState::Opening);
    if (drivesFault) return;
    // Silent from the start while the output holds the stuck pipeline; once
    // it lets go, the next item tries the desktop output again.
    QCOMPARE(rig.events->lines.last(), "Opening (no sound output)");
    QCOMPARE(rig.made.commands.last(), "p3 open r3 at 0 clocked");
    rig.play({"p1 returns", "open /b/1.wav"});
    QCOMPARE(rig.events->lines.last(), "Opening");
    QCOMPARE(rig.made.commands.last(), "p4 open r4 at 0 desktop");
}

void TstEngineStates::outputLossKeepsTheItemsPlace_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("lastCommand");
    QTest::addColumn<QString>("told");  // the last thing told

    const QStringList at10{"open /a/1.wav", "length 60", "opened", "at 10", "output failed"};
    const QString retry = QStringLiteral("wait %1").arg(kOutputRetryMs);

    QTest::newRow("lost while paused: play goes on where it paused")
        << QStringList{"open /a/1.wav", "length 60",     "opened",    "at 42",
                       "pause",         "output failed", "wait 5000", "play"}
        << "p2 open r2 at 42 desktop"
        << "Playing (no sound output)";
    // Away 1 s while playing, then 5 s paused: not yet the 4 s fallback.
    QTest::newRow("time paused does not count towards the fallback")
        << at10 + QStringList{retry, "output failed", "pause", "wait 5000", "play"}
        << "p3 open r3 at 10 desktop"
        << "Playing (no sound output)";
    // Tried every second, failing each time: after 4 s of it, the clocked output.
    QStringList away5s = at10;
    for (int second = 0; second < 4; ++second) away5s << retry << "output failed";
    QTest::newRow("time playing does") << away5s + QStringList{retry} << "p6 open r6 at 10 clocked"
                                       << "Playing (no sound output)";
    QTest::newRow("a seek while it opens again lands once it is open")
        << at10 + QStringList{retry, "seek 30", "opened"} << "p2 seek to 30 r2"
        << "Playing";
    QTest::newRow("stop while it opens again, then play: from the beginning")
        << at10 + QStringList{retry, "stop", "play"} << "p3 open r3 at 0 desktop"
        << "Opening";
    QTest::newRow("stop while without output, then play: from the beginning")
        << at10 + QStringList{"stop", "play"} << "p2 open r2 at 0 desktop"
        << "Opening";
}

void TstEngineStates::outputLossKeepsTheItemsPlace() {
    QFETCH(QStringList, steps);
    QFETCH(QString, lastCommand);
    QFETCH(QString, told);

    Rig rig;
    rig.play(steps);
    QCOMPARE(rig.made.commands.last(), lastCommand);
    QCOMPARE(rig.events->lines.last(), told);
    QVERIFY(!rig.events->lines.contains("finished Failed"));
}

void TstEngineStates::blameFollowsTheEvidence_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("driveRefused");  // the next item on drive /a is refused at once

    const QString stallLimit = QStringLiteral("wait %1").arg(kStallLimitMs + 1000);
    const QString driveStopped = "Failed (its drive stopped answering)";
    // After a flushing seek, the audio sink waits for its new first buffer
    // inside its own pad, as the demuxer's read hangs on the drive.
    QTest::newRow("seek, then the source hangs")
        << QStringList{"open /a/1.mp4", "length 60", "opened",  "at 20",
                       "seek 25",       "at 25",     "stays",   "holds preroll",
                       "in the output", "reads",     stallLimit}
        << driveStopped << true;
    QTest::newRow("reopened after an output loss, then the source hangs")
        << QStringList{"open /a/1.mp4", "length 60",
                       "opened",        "at 20",
                       "output failed", QStringLiteral("wait %1").arg(kOutputRetryMs),
                       "opened",        "stays",
                       "holds preroll", "in the output",
                       "reads",         stallLimit}
        << driveStopped << true;
    // The output waits for data; the data waits on the read.
    QTest::newRow("a read and an output call both open")
        << QStringList{"open /a/1.wav", "length 9",      "opened", "at 2",
                       "stays",         "in the output", "reads",  stallLimit}
        << driveStopped << true;
    QTest::newRow("a state change of the output that does not return")
        << QStringList{"open /a/1.wav", "length 9", "opened",
                       "at 2",          "stays",    "changes the output's state",
                       stallLimit}
        << "Playing (no sound output)" << false;
    // Eight items opened 800 ms apart while the server is frozen: each one's
    // output holds it, none is the drive's.
    QStringList frozen;
    for (int item = 1; item <= 8; ++item)
        frozen << QStringLiteral("open /a/%1.wav").arg(item) << "stays"
               << "waits in the output"
               << "wait 800";
    QTest::newRow("the output holds each item while the list moves on")
        << frozen << "Opening (no sound output)" << false;
    QTest::newRow("a slow healthy teardown, longer than any grace")
        << QStringList{"open /a/1.mid", "length 9",         "opened",        "at 2",
                       "stays",         "waits in nothing", "open /a/2.mid", "stays",
                       "wait 9000",     "open /a/3.mid",    "stays"}
        << "Opening" << false;
}

// A pipeline let go of counts against its drive only while one of its
// threads is inside a read there, and against the output only while one is
// inside the output, whatever flags, seeks or reopens came before.
void TstEngineStates::blameFollowsTheEvidence() {
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    QFETCH(bool, driveRefused);

    EngineOptions options;
    options.maxAbandonedPerDrive = 1;
    Rig rig(options);
    rig.play(steps);
    QCOMPARE(lineOf(*rig.engine), state);
    // A drive's wait is never told as the output's: nothing is, once the item played.
    if (driveRefused) {
        const QStringList since = rig.events->lines.mid(rig.events->lines.lastIndexOf("Playing"));
        QVERIFY2(!since.join(' ').contains("no sound output"), qPrintable(since.join(" | ")));
    }

    rig.play({"open /a/next.wav"});
    QCOMPARE(rig.engine->state(), driveRefused ? EngineState::Failed : EngineState::Opening);
    // Another drive's item opens, whatever waits on /a.
    rig.play({"open /b/local.wav", "opened"});
    QCOMPARE(rig.engine->state(), EngineState::Playing);
}

void TstEngineStates::frozenOutputIsLeftAsFastAsALostOne_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("leftAfterMs");  // from the first look that saw it play

    const QStringList playing{"open /a/1.wav", "length 8", "opened", "at 3", "stays"};
    // Looks every half second: the position first stands still at the second.
    QTest::newRow("frozen while playing")
        << playing + QStringList{"waits in the output"} << kOutputHeldMs + 500;
    QTest::newRow("frozen while it opens")
        << QStringList{"open /a/1.wav", "stays", "waits in the output"}
        << kOutputHeldMs + 1500;  // seen once its call has been inside past a call's time
}

// The item goes on on the clocked output once the output has held it past
// its limit, well before the stall limit, and says so.
void TstEngineStates::frozenOutputIsLeftAsFastAsALostOne() {
    QFETCH(QStringList, steps);
    QFETCH(int, leftAfterMs);

    Rig rig;
    rig.play(steps);
    rig.play({QStringLiteral("wait %1").arg(leftAfterMs - 1)});
    QCOMPARE(rig.made.pipelines.size(), std::size_t(1));
    QVERIFY(!lineOf(*rig.engine).contains("no sound output"));
    rig.play({"wait 1"});
    QVERIFY2(lineOf(*rig.engine).endsWith("(no sound output)"), qPrintable(lineOf(*rig.engine)));
    QVERIFY2(rig.made.commands.last().endsWith("clocked"), qPrintable(rig.made.commands.last()));
    QVERIFY(!rig.events->lines.contains("finished Failed"));
}

void TstEngineStates::outputThatComesBackDoesNotCutTheItem_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("lastCommand");

    // Held for two looks, within the limit, then woken: the end comes at once.
    const QStringList woken{"open /a/1.wav",       "length 8",  "opened",         "at 3",
                            "waits in the output", "wait 2000", "output returns", "at 3.3"};
    QTest::newRow("woken: the item goes on from where it was heard")
        << woken + QStringList{"ended"} << "Playing"
        << "p2 open r2 at 3 desktop";
    // Woken, the output skips what it held: the position jumps on.
    QTest::newRow("woken: a skip goes back to where it was heard")
        << QStringList{"open /a/1.wav",
                       "length 8",
                       "opened",
                       "at 3",
                       "waits in the output",
                       "wait 2000",
                       "output returns",
                       "at 5",
                       "wait 500"}
        << "Playing"
        << "p1 seek to 3 r1";
    QTest::newRow("a seek while the output holds it is the user's")
        << QStringList{"open /a/1.wav", "length 8", "opened",         "at 3", "waits in the output",
                       "wait 2000",     "seek 6",   "output returns", "at 6", "wait 500"}
        << "Playing"
        << "p1 seek to 6 r1";
    QTest::newRow("and if it ends early again, the end stands")
        << woken + QStringList{"ended", "opened", "at 4", "ended"} << "Ended"
        << "p2 rewind r2";
    QTest::newRow("an end in the last second is the item's") << QStringList{"open /a/1.wav",
                                                                            "length 8",
                                                                            "opened",
                                                                            "at 3",
                                                                            "waits in the output",
                                                                            "wait 2000",
                                                                            "output returns",
                                                                            "at 7.5",
                                                                            "wait 500",
                                                                            "ended"}
                                                             << "Ended"
                                                             << "p1 rewind r1";
    QTest::newRow("a length never told: the end stands")
        << QStringList{"open /a/1.wav", "opened",         "at 3", "waits in the output",
                       "wait 2000",     "output returns", "ended"}
        << "Ended"
        << "p1 rewind r1";
    QTest::newRow("no output fault: an early end is the item's (a file cut short)")
        << QStringList{"open /a/1.wav", "length 8", "opened", "at 3", "ended"} << "Ended"
        << "p1 rewind r1";
    QTest::newRow("after the output went away and came back")
        << QStringList{"open /a/1.wav", "length 8",
                       "opened",        "at 3",
                       "output failed", QStringLiteral("wait %1").arg(kOutputRetryMs),
                       "opened",        "at 3.5",
                       "ended"}
        << "Playing"
        << "p3 open r3 at 3.5 desktop";
}

void TstEngineStates::outputThatComesBackDoesNotCutTheItem() {
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    QFETCH(QString, lastCommand);

    Rig rig;
    rig.play(steps);
    QCOMPARE(lineOf(*rig.engine), state);
    QCOMPARE(rig.made.commands.last(), lastCommand);
    QCOMPARE(rig.events->lines.count("finished Ended"), state == "Ended" ? 1 : 0);
}

void TstEngineStates::eachCallIsToldOnceWhole_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("told");  // values told in all

    const QStringList playing{"open /a/1.mp4", "length 4", "opened"};
    const QStringList toldPlaying{"Opening", "duration 4", "Playing"};
    QTest::newRow("a frame as it opens")
        << QStringList{"open /a/1.mp4", "length 4", "frame", "opened"}
        << QStringList{"Opening", "video", "frame", "duration 4", "Playing"} << 3;
    QTest::newRow("frames while it plays: each told, the value once")
        << playing + QStringList{"frame", "frame"}
        << toldPlaying + QStringList{"video", "frame", "frame"} << 3;
    QTest::newRow("stop clears the frame, and tells no frame")
        << playing + QStringList{"frame", "stop"}
        << toldPlaying + QStringList{"video", "frame", "Stopped", "no video"} << 4;
    QTest::newRow("its end clears the frame")
        << playing + QStringList{"frame", "ended"}
        << toldPlaying + QStringList{"video", "frame", "Ended", "no video", "finished Ended"} << 4;
    QTest::newRow("a new item clears the frame")
        << playing + QStringList{"frame", "open /a/2.mp4"}
        << toldPlaying + QStringList{"video", "frame", "duration unknown", "Opening", "no video"}
        << 4;
    QTest::newRow("a frame on its way when its item is let go of is not told")
        << playing + QStringList{"hold", "frame", "open /a/2.mp4", "deliver"}
        << toldPlaying + QStringList{"duration unknown", "Opening"} << 3;
    QTest::newRow("volume and mute, each a call")
        << playing + QStringList{"volume 30", "mute"} << toldPlaying << 4;
}

// Whatever a call changes (a command, a report, a limit), it is told at its
// end as one value, the engine as it is then; a new frame after it, and only
// when there is one.
void TstEngineStates::eachCallIsToldOnceWhole() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);
    QFETCH(int, told);

    Rig rig;
    QList<EngineStatus> values;
    connect(rig.engine.get(), &Engine::changed, this,
            [&](const EngineStatus& now) { values << now; });
    for (const QString& line : steps) {
        const qsizetype before = values.size();
        rig.play({line});
        QVERIFY2(values.size() - before <= 1, qPrintable(line));
        if (values.size() > before)
            QVERIFY2(values.last() == rig.engine->status(), qPrintable(line));
    }
    QCOMPARE(rig.events->lines.join(" | "), events.join(" | "));
    QCOMPARE(values.size(), told);
}

QTEST_GUILESS_MAIN(TstEngineStates)
#include "tst_engine_states.moc"
