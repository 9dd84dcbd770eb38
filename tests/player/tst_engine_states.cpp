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
#include "test_clock.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

using namespace dorvella::player;

namespace {

// One item's pipeline as the state machine sees it. Its thread ends when it is
// retired, unless it is stuck, as on a drive that does not answer.
class StandIn final : public PipelinePort {
public:
    StandIn(std::uint64_t id, AudioOutput output, std::shared_ptr<Mailbox> mailbox,
            QStringList* log)
        : id_(id), output_(output), mailbox_(std::move(mailbox)), log_(log) {}

    std::uint64_t id() const override { return id_; }

    void open(Run run, const QByteArray&, double startAt) override {
        run_ = run;
        note(QStringLiteral("open r%1 at %2 %3")
                 .arg(run)
                 .arg(startAt)
                 .arg(output_ == AudioOutput::Desktop ? "desktop" : "clocked"));
    }
    void pause(Run run) override { take(run, QStringLiteral("pause")); }
    void resume(Run run) override { take(run, QStringLiteral("resume")); }
    void rewind(Run run) override { take(run, QStringLiteral("rewind")); }
    void seek(Run run, double seconds) override {
        take(run, QStringLiteral("seek to %1").arg(seconds));
    }
    void setVolume(int percent, bool muted) override {
        note(QStringLiteral("volume %1%2").arg(percent).arg(muted ? " muted" : ""));
    }
    void setVideoSize(QSize) override {}
    void retire() override {
        note(QStringLiteral("retire"));
        retired_ = true;
        if (!stuck) endThread();
    }

    double position() const override { return moving ? position_ += 0.1 : position_; }
    double duration() const override { return duration_; }
    bool threadEnded() const override { return threadEnded_; }
    StuckIn stuckIn() const override { return waitsIn; }

    // What the pipeline's thread would post, in its current run unless told.
    void report(Report::Kind kind, Run run = 0, const QString& text = {}) {
        mailbox_->post(id_, run ? run : run_, Report{kind, text});
    }

    // The stuck call returns: everything let go of, the thread ends.
    void endThread() {
        if (threadEnded_ || !retired_) return;
        threadEnded_ = true;
        mailbox_->post(id_, 0, Report{Report::Kind::ThreadEnded, {}});
    }

    Run run() const { return run_; }

    bool stuck = false;   // retiring leaves its thread running
    bool moving = false;  // its position moves on each time it is read
    StuckIn waitsIn = StuckIn::Source;
    mutable double position_ = 0.0;
    double duration_ = -1.0;

private:
    void take(Run run, const QString& what) {
        run_ = run;
        note(QStringLiteral("%1 r%2").arg(what).arg(run));
    }
    void note(const QString& what) { *log_ << QStringLiteral("p%1 %2").arg(id_).arg(what); }

    const std::uint64_t id_;
    const AudioOutput output_;
    const std::shared_ptr<Mailbox> mailbox_;
    QStringList* const log_;
    Run run_ = 0;
    bool retired_ = false;
    bool threadEnded_ = false;
};

// An engine whose pipelines are stand-ins, driven by a script of steps.
struct Rig {
    explicit Rig(EngineOptions options = {},
                 std::shared_ptr<TestClock> time = std::make_shared<TestClock>())
        : clock(std::move(time)) {
        // The drive of "/a/x.wav" is "/a": no storage is looked at.
        options.driveOf = [](const QString& path) { return path.section(QLatin1Char('/'), 0, 1); };
        options.timers = clock;
        engine = std::make_unique<Engine>(
            options,
            [this](std::uint64_t id, const PipelineSettings& settings,
                   std::shared_ptr<Mailbox> mailbox) -> std::shared_ptr<PipelinePort> {
                if (cannotStart)
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again),
                        "no thread");
                auto made =
                    std::make_shared<StandIn>(id, settings.audio, std::move(mailbox), &commands);
                made->stuck = nextStuck;
                pipelines.push_back(made);
                return made;
            });
        events = std::make_unique<media::EngineEvents>(engine.get());
    }

    StandIn& latest() { return *pipelines.back(); }
    StandIn& pipeline(int id) { return *pipelines.at(std::size_t(id - 1)); }

    // Runs one step: a command to the engine ("open /a/1.wav", "play", "pause",
    // "stop", "unload", "seek 2"), a report of the latest pipeline in its
    // current run ("opened", "ended", "failed", "output failed", "no output", "length 4",
    // "at 2", "told": the length changed), or of pipeline 1 in run 1 ("p1 r1 ended"); "stuck" makes
    // the next pipelines stuck once retired, "p1 returns" ends pipeline 1's thread; "waits in the
    // output": where the latest pipeline says it waits when asked (in its source otherwise);
    // "wait 1000" moves the clock 1000 ms on.
    void step(const QString& line) {
        QStringList words = line.split(QLatin1Char(' '));
        StandIn* target = pipelines.empty() ? nullptr : &latest();
        Run run = 0;
        if (words.size() > 2 && words[0].startsWith('p') && words[1].startsWith('r')) {
            target = &pipeline(words[0].mid(1).toInt());
            run = words[1].mid(1).toULongLong();
            words = words.mid(2);
        } else if (words.size() > 1 && words[0].startsWith('p') && words[0].size() > 1 &&
                   words[0][1].isDigit()) {
            target = &pipeline(words[0].mid(1).toInt());
            words = words.mid(1);
        }
        const QString verb = words.join(QLatin1Char(' '));
        const QString arg = words.value(1);
        if (words[0] == "open") return engine->open(arg);
        if (verb == "play") return engine->play();
        if (verb == "pause") return engine->pause();
        if (verb == "stop") return engine->stop();
        if (verb == "unload") return engine->unload();
        if (words[0] == "seek") return engine->seek(arg.toDouble());
        if (words[0] == "wait") return clock->advance(arg.toLongLong());
        if (verb == "stuck") return void(nextStuck = true);
        if (verb == "cannot start") return void(cannotStart = true);
        QVERIFY2(target, qPrintable(line));
        if (verb == "returns") return target->endThread();
        if (verb == "waits in the output") return void(target->waitsIn = StuckIn::Output);
        if (words[0] == "length") return void(target->duration_ = arg.toDouble());
        if (words[0] == "at") return void(target->position_ = arg.toDouble());
        if (verb == "opened") return target->report(Report::Kind::Opened, run);
        if (verb == "told") return target->report(Report::Kind::DurationChanged, run);
        if (verb == "ended") return target->report(Report::Kind::Ended, run);
        if (verb == "failed") return target->report(Report::Kind::Failed, run, "bad file");
        if (verb == "output failed")
            return target->report(Report::Kind::OutputFailed, run, "server gone");
        if (verb == "no output") return target->report(Report::Kind::NoOutput, run);
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + line));
    }

    // Each step, then what it posted, delivered; between "hold" and "deliver"
    // reports wait in the queue, as those already on their way do.
    void play(const QStringList& steps) {
        bool holding = false;
        for (const QString& line : steps) {
            if (line == "hold" || line == "deliver") {
                holding = line == "hold";
            } else {
                step(line);
            }
            if (!holding) QCoreApplication::sendPostedEvents();
        }
    }

    const std::shared_ptr<TestClock> clock;
    bool cannotStart = false;
    bool nextStuck = false;
    QStringList commands;
    std::vector<std::shared_ptr<StandIn>> pipelines;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<media::EngineEvents> events;
};

QString stateOf(const Engine& engine) {
    return media::stateLine(engine.state(),
                            engine.state() == EngineState::Failed ? engine.errorText() : QString());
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
    QCOMPARE(rig.commands.join(" | "), commands.join(" | "));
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
    // As when an arrow key held down opens each row it passes: pipelines still
    // ending count only once they have outlived the grace.
    QTest::newRow("pipelines still ending within the grace never count")
        << QStringList{"stuck",         "open /a/1.wav", "wait 30",      "open /a/2.wav",
                       "wait 30",       "open /a/3.wav", "wait 30",      "open /a/4.wav",
                       "p1 returns",    "p2 returns",    "p3 returns",   "wait 30",
                       "open /a/5.wav", "wait 1999",     "open /a/6.wav"}
        << "Opening" << 2;
    QTest::newRow("pipelines that outlive the grace count")
        << QStringList{"stuck",     "open /a/1.wav", "open /a/2.wav", "open /a/3.wav",
                       "wait 1999", "open /a/4.wav", "wait 1",        "open /a/5.wav"}
        << refusedDrive << 4;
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

    QCOMPARE(stateOf(*rig.engine), state);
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
    rig.cannotStart = false;
    rig.play({"open /a/2.wav", "opened"});
    QCOMPARE(rig.engine->state(), EngineState::Playing);
}

void TstEngineStates::stalledItemFails_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");

    const QStringList playing{"open /a/1.wav", "length 9", "opened", "at 2"};
    QTest::newRow("playing, standing still") << playing << "Failed (its drive stopped answering)";
    QTest::newRow("paused") << playing + QStringList{"pause"} << "Paused";
    QTest::newRow("stopped") << playing + QStringList{"stop"} << "Stopped";
    QTest::newRow("never opened") << QStringList{"open /a/1.wav"}
                                  << "Failed (it did not open within 10 seconds; its drive may "
                                     "not be responding)";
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
    QCOMPARE(still.commands.last(), "p1 retire");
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
    const auto seen = [&] { return !rig.commands.filter(awaited).isEmpty(); };
    while (!awaited.isEmpty() && !seen()) {
        // Each retry makes a new pipeline, whose output fails too.
        const std::size_t made = rig.pipelines.size();
        rig.play({QStringLiteral("wait %1").arg(kOutputRetryMs)});
        QVERIFY(rig.pipelines.size() > made);
        if (!seen()) rig.play({"output failed"});
    }
    rig.play(then);

    QCOMPARE(rig.events->lines.last(), told);
    // The monitor never sees the item end or fail for want of an output.
    QVERIFY(!rig.events->lines.contains("finished Failed"));
    QVERIFY(!rig.events->lines.contains("finished Ended"));
    QVERIFY2(rig.commands.last().endsWith(lastCommand), qPrintable(rig.commands.last()));
}

void TstEngineStates::whereAPipelineWaitsIsBlamed_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("told");  // the last thing told
    QTest::addColumn<bool>("drivesFault");

    const QStringList opening{"stuck", "open /a/1.wav"};
    const QStringList playing{"stuck", "open /a/1.wav", "length 9", "opened", "at 2"};
    const QString openLimit = QStringLiteral("wait %1").arg(kOpenLimitMs);
    // The watchdog looks every half second: stood still for longer than the
    // limit by the look after it.
    const QString stallLimit = QStringLiteral("wait %1").arg(kStallLimitMs + 1000);

    QTest::newRow("opening, waiting in its source")
        << opening + QStringList{openLimit} << "finished Failed" << true;
    QTest::newRow("opening, waiting in the sound output")
        << opening + QStringList{"waits in the output", openLimit} << "Opening (no sound output)"
        << false;
    QTest::newRow("playing, standing still in its source")
        << playing + QStringList{stallLimit} << "finished Failed" << true;
    QTest::newRow("playing, standing still in the sound output")
        << playing + QStringList{"waits in the output", stallLimit} << "Playing (no sound output)"
        << false;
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
        QCOMPARE(rig.commands.last(), rig.engine->state() == EngineState::Opening
                                          ? "p2 open r2 at 0 clocked"
                                          : "p2 open r2 at 2 clocked");
    }

    // Once the grace is over, the next item on that drive is refused only if
    // the drive was at fault.
    rig.play({QStringLiteral("wait %1").arg(kEndingGraceMs), "open /a/2.wav"});
    QCOMPARE(rig.engine->state(), drivesFault ? EngineState::Failed : EngineState::Opening);
    if (drivesFault) return;
    // Silent from the start while the output holds the stuck pipeline; once
    // it lets go, the next item tries the desktop output again.
    QCOMPARE(rig.events->lines.last(), "Opening (no sound output)");
    QCOMPARE(rig.commands.last(), "p3 open r3 at 0 clocked");
    rig.play({"p1 returns", "open /b/1.wav"});
    QCOMPARE(rig.events->lines.last(), "Opening");
    QCOMPARE(rig.commands.last(), "p4 open r4 at 0 desktop");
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
    QCOMPARE(rig.commands.last(), lastCommand);
    QCOMPARE(rig.events->lines.last(), told);
    QVERIFY(!rig.events->lines.contains("finished Failed"));
}

QTEST_GUILESS_MAIN(TstEngineStates)
#include "tst_engine_states.moc"
