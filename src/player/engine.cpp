// The engine's state machine, on the UI thread. It owns the current item's
// pipeline through a small port (pipeline_port.h), sends it commands tagged
// with the run they belong to, and takes its reports. The state changes in
// one place, moveTo; each call from outside ends by telling what it changed,
// once and whole (act). The pipelines themselves
// (gst_pipeline.cpp) run on threads of their own, so nothing here waits.
#include "engine.h"

#include "core/timer_source.h"
#include "gst_pipeline.h"
#include "let_go.h"
#include "mailbox.h"
#include "media_framework.h"
#include "output_loss.h"
#include "pipeline_port.h"
#include "platform/volume.h"
#include "still_watch.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace dorvella::player {

namespace {

// How often the stall watchdog looks at a playing item's position.
constexpr int kStallCheckMs = 500;

// The length of an item that has not told it (yet): an mp3 without a header
// that gives it is measured by its parser only after its first half second,
// and some streams never tell it.
constexpr double kUnknownLength = -1.0;

// What the status line adds while an item plays without its sound output.
constexpr QLatin1String kNoSoundOutput("no sound output");

}  // namespace

struct Engine::Impl {
    Engine* owner;
    EngineOptions options;
    PipelineFactory factory;
    QString setupError;
    std::shared_ptr<Mailbox> mailbox;

    std::shared_ptr<PipelinePort> pipeline;  // the current item's; null when none
    QString drive;                           // the drive that holds the current item
    LetGoPipelines letGone;
    std::uint64_t lastId = 0;
    Run run = 0;

    // Plain state, UI thread only.
    EngineState state = EngineState::Empty;
    QString reason;  // why it failed (Failed), or what is amiss while it plays
    QString path;
    // Kept once stopped or ended, and while the output is back; negative while
    // the item has not told its length.
    double knownDuration = kUnknownLength;

    std::unique_ptr<LimitTimer> openLimit;
    // The watchdog: looks at an opening or playing item's pipeline, for a
    // position that stands still too long and for a sound output that holds it.
    std::unique_ptr<LimitTimer> watchdog;
    int watchEveryMs = kStallCheckMs;
    StillWatch still;
    // The sound output went away: the item goes on where it was in a new
    // pipeline, tried again on `outputRetry`.
    std::unique_ptr<LimitTimer> outputRetry;
    OutputLoss loss;

    std::uint64_t item = 0;  // items opened so far
    int volume = 50;
    bool muted = false;
    bool hasVideo = false;  // a frame of the current item shows

    // What the signals last told, so that each tells only a change.
    int acting = 0;  // calls in progress that tell when the outermost ends
    EngineStatus told;
    bool newFrame = false;              // a frame came since the last signals
    std::vector<ItemOutcome> finished;  // not told yet
    QSize videoSize;                    // the video area in device pixels, for every pipeline made

    Impl(Engine* engine, const EngineOptions& engineOptions, PipelineFactory make)
        : owner(engine),
          options(engineOptions),
          factory(std::move(make)),
          letGone(engineOptions.maxAbandonedPerDrive, engineOptions.maxAbandoned),
          still(engineOptions.stallLimitMs, engineOptions.outputHeldMs),
          loss(engineOptions.outputFallbackMs) {
        if (!options.driveOf)
            options.driveOf = [](const QString& p) { return platform::volumeOf(p); };
        if (!options.timers) options.timers = systemTimers();
        mailbox = std::make_shared<Mailbox>(
            owner, [this](std::uint64_t id, Run from, const Report& report) {
                act([&] { receive(id, from, report); });
            });
        openLimit = options.timers->timer([this] { act([&] { openingTakesTooLong(); }); });
        watchEveryMs = std::min(kStallCheckMs, std::max(1, options.stallLimitMs / 4));
        watchdog = options.timers->timer([this] { act([&] { watch(); }); });
        outputRetry = options.timers->timer([this] { act([&] { retryOutput(); }); });
    }

    ~Impl() {
        mailbox->close();
        // Never waits: a pipeline stuck in a call is left to its thread.
        letGo();
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // --- telling ---------------------------------------------------------

    // Runs one call from outside (a command, a report, a timer) and then
    // tells what it changed, once, however many steps it took.
    template <typename Step>
    void act(Step step) {
        ++acting;
        step();
        --acting;
        tell();
    }

    // The one place the state changes. Told at the end of the call in progress.
    void moveTo(EngineState next, const QString& why = {}) {
        if (next == EngineState::Failed) finished.push_back(ItemOutcome::Failed);
        if (next == EngineState::Ended) finished.push_back(ItemOutcome::Ended);
        state = next;
        reason = why;
        if (!opening()) openLimit->stop();
        keepWatch();
        tell();
    }

    // The watchdog runs while a pipeline opens or plays; each change between
    // the two starts its looks afresh.
    void keepWatch() {
        const bool playing = state == EngineState::Playing && pipeline && !loss.reopening();
        if (!pipeline || !(playing || opening())) return watchdog->stop();
        if (watchdog->isActive() && still.playing() == playing) return;
        still.restart(playing);
        watchdog->start(watchEveryMs);
    }

    // What the engine is now, whole, then a new frame, then the items that
    // finished: what changed since the last time.
    void tell() {
        if (acting > 0) return;
        // A copy is told: a listener's command tells again from within.
        if (const EngineStatus now = owner->status(); now != told) {
            told = now;
            Q_EMIT owner->changed(now);
        }
        if (std::exchange(newFrame, false)) Q_EMIT owner->frameChanged();
        for (const std::vector<ItemOutcome> outcomes = std::exchange(finished, {});
             const ItemOutcome outcome : outcomes)
            Q_EMIT owner->itemFinished(outcome);
    }

    // --- facts -----------------------------------------------------------

    bool running() const {
        return state == EngineState::Opening || state == EngineState::Playing ||
               state == EngineState::Paused;
    }

    bool opening() const { return state == EngineState::Opening || loss.reopening(); }

    // Whether the item counts as playing for the time it is without its output.
    bool wouldPlay() const {
        return state == EngineState::Playing || state == EngineState::Opening;
    }

    double lengthNow() const {
        const double seconds = pipeline && !loss.reopening() ? pipeline->duration() : -1.0;
        return seconds >= 0.0 ? seconds : knownDuration;
    }

    double positionNow() const {
        if (!pipeline || loss.reopening()) return loss.resumeAt();
        return std::max(pipeline->position(), 0.0);
    }

    // No frame shows from now on, until the pipeline `id` (0: none) sends one.
    void showFramesOf(std::uint64_t id) {
        mailbox->show(id);
        hasVideo = false;
        newFrame = false;
    }

    // --- pipelines -------------------------------------------------------

    // Lets go of the current pipeline; it counts against what it waits on
    // until its thread ends (let_go.h).
    void letGo() {
        openLimit->stop();
        watchdog->stop();
        loss.abandonReopening();
        showFramesOf(0);
        if (!pipeline) return;
        pipeline->retire();
        letGone.add(std::move(pipeline), drive);
        pipeline.reset();
    }

    // Whether a pipeline let go of is inside the sound output now: until it
    // returns, trying that output again would only hold one more.
    bool outputHeld() {
        letGone.forgetEnded();
        return letGone.holdOutput();
    }

    // Where the current pipeline waits now; nowhere when there is none.
    WaitsIn waitsIn() const { return pipeline ? pipeline->waitsIn() : WaitsIn::Nothing; }

    // Starts a new pipeline for the current path on `output`, from `startAt`
    // seconds, in a new run; fails the item if it cannot.
    bool startPipeline(AudioOutput output, double startAt) {
        const QByteArray uri = fileUri(path).toUtf8();
        if (uri.isEmpty()) {
            fail(QStringLiteral("the name cannot be turned into a file address"));
            return false;
        }
        letGone.forgetEnded();
        if (const QString refused = letGone.refusal(drive); !refused.isEmpty()) {
            fail(refused);
            return false;
        }
        try {
            pipeline =
                factory(++lastId, PipelineSettings{output, volume, muted, videoSize}, mailbox);
        } catch (const std::exception& error) {
            fail(QStringLiteral("it could not be started (%1)")
                     .arg(QString::fromLocal8Bit(error.what())));
            return false;
        }
        ++run;
        showFramesOf(pipeline->id());
        pipeline->open(run, uri, startAt);
        openLimit->start(options.openLimitMs);
        keepWatch();
        return true;
    }

    // --- transitions -----------------------------------------------------

    void open(const QString& file) {
        letGo();
        outputRetry->stop();
        loss.reset();
        knownDuration = kUnknownLength;
        path = file;
        drive = file.isEmpty() ? QString() : options.driveOf(file);
        ++item;
        const bool silent = options.audio != AudioOutput::Clocked && outputHeld();
        moveTo(EngineState::Opening, silent ? QString(kNoSoundOutput) : QString());
        if (!setupError.isEmpty()) return fail(setupError);
        startPipeline(silent ? AudioOutput::Clocked : options.audio, 0.0);
    }

    void unload() {
        letGo();
        outputRetry->stop();
        loss.reset();
        path.clear();
        knownDuration = kUnknownLength;
        moveTo(EngineState::Empty);
    }

    void fail(const QString& why) {
        letGo();
        outputRetry->stop();
        loss.reset();
        knownDuration = 0.0;
        moveTo(EngineState::Failed, why);
    }

    // Played to its end: back at the beginning, stopped, the length kept, the
    // file let go of.
    void end() {
        if (const std::optional<double> at = loss.earlyEnd(positionNow(), lengthNow()))
            return goOnAfterEarlyEnd(*at);
        knownDuration = lengthNow();
        loss.reset();
        if (pipeline) pipeline->rewind(run);
        showFramesOf(0);
        moveTo(EngineState::Ended);
    }

    void play() {
        switch (state) {
            case EngineState::Stopped:
            case EngineState::Ended:
                if (!pipeline) return open(path);  // stopped before it opened
                // Back from the beginning: the file is opened again, which may
                // take as long as the first time.
                pipeline->resume(++run);
                showFramesOf(pipeline->id());
                openLimit->start(options.openLimitMs);
                moveTo(EngineState::Opening);
                return;
            case EngineState::Paused:
                loss.setRunning(options.timers->nowMs(), true);
                if (!pipeline) {  // paused while its output was away
                    moveTo(EngineState::Playing, reason);
                    return retryOutput();
                }
                pipeline->resume(run);
                moveTo(EngineState::Playing, reason);
                return;
            default:
                return;
        }
    }

    void pause() {
        if (state != EngineState::Playing) return;
        loss.setRunning(options.timers->nowMs(), false);
        if (!pipeline || loss.reopening()) {
            // Nothing plays yet: it goes on from where it was when resumed.
            letGo();
            outputRetry->stop();
        } else {
            pipeline->pause(run);
        }
        moveTo(EngineState::Paused, reason);
    }

    void stop() {
        if (!running()) return;
        if (opening() || !pipeline) {
            letGo();  // nothing to keep of an item that is not open
        } else {
            knownDuration = lengthNow();
            pipeline->rewind(++run);
            showFramesOf(0);
        }
        outputRetry->stop();
        loss.reset();
        moveTo(EngineState::Stopped);
    }

    void seek(double seconds) {
        if (state != EngineState::Playing && state != EngineState::Paused) return;
        const double target = std::clamp(seconds, 0.0, std::max(lengthNow(), 0.0));
        loss.heardAgain();  // where to be heard from is the user's now
        // A pipeline that goes on from elsewhere and is not open yet would
        // lose the seek to its own start: it is made once it is open.
        if (!pipeline || loss.reopening())
            loss.seek(target);
        else
            pipeline->seek(run, target);
        still.moved();
    }

    // The limits: an item that neither opens nor moves on is the fault of
    // where it waits. A sound output that does not answer is not the file's
    // fault: the item goes on without it, as when it goes away.
    void openingTakesTooLong() {
        if (!opening()) return;
        const QString limit =
            QStringLiteral("it did not open within %1 seconds").arg(options.openLimitMs / 1000.0);
        switch (waitsIn()) {
            case WaitsIn::Output:
                return outputLost(true);
            case WaitsIn::Source:
                return fail(limit + QStringLiteral("; its drive may not be responding"));
            case WaitsIn::Nothing:
                return fail(limit);
        }
    }

    void watch() {
        watchdog->start(watchEveryMs);
        const double now = positionNow();
        switch (still.look(options.timers->nowMs(), now, [this] { return waitsIn(); })) {
            case StillWatch::Verdict::Fine:
                return;
            case StillWatch::Verdict::Moving:
                return loss.heardAgain();
            case StillWatch::Verdict::SkippedAhead:
                // An output woken from a freeze skips what it held: the item
                // goes back to where it was heard.
                if (const std::optional<double> heardTo = loss.heardTo()) {
                    pipeline->seek(run, *heardTo);
                    still.moved();
                }
                return loss.heardAgain();
            case StillWatch::Verdict::StillInOutput:
                if (still.playing()) loss.held(now);
                return;
            case StillWatch::Verdict::OutputFrozen:
                // Left as fast as an output that went away.
                return outputLost(true);
            case StillWatch::Verdict::Stalled:
                if (still.lastWait() == WaitsIn::Source)
                    return fail(QStringLiteral("its drive stopped answering"));
                return fail(QStringLiteral("it stopped playing: nothing moved for %1 seconds")
                                .arg(options.stallLimitMs / 1000.0));
        }
    }

    // The sound output could not open, went away or, `held`, stopped
    // answering. Not the file's fault: the item goes on from where it was, in
    // a new pipeline. A held output holds the pipeline let go of too, so the
    // next one goes on at once on the clocked output.
    void outputLost(bool held = false) {
        std::optional<double> at;
        if ((state == EngineState::Playing || state == EngineState::Paused) && pipeline &&
            !loss.reopening()) {
            at = positionNow();
            knownDuration = lengthNow();
        }
        loss.failed(options.timers->nowMs(), at, wouldPlay());
        letGo();
        moveTo(state, kNoSoundOutput);
        if (held)
            retryOutput();
        else
            outputRetry->start(options.outputRetryMs);
    }

    // The item ended before its last second after its output failed or held
    // it: the rest was never heard. It goes on from `at` in a new pipeline,
    // on the desktop output, which has just answered.
    void goOnAfterEarlyEnd(double at) {
        knownDuration = lengthNow();
        loss.failed(options.timers->nowMs(), at, true);
        letGo();
        retryOutput();
    }

    // The desktop opened the item with no sound output to play on. If its
    // output went away during this item, that is the output not back yet;
    // otherwise the item plays on without sound, keeping its time, and says so.
    void noOutput() {
        if (loss.lost()) return outputLost();
        moveTo(state, kNoSoundOutput);
    }

    // Tries the desktop output again; after the fallback time, or while it
    // still holds an earlier pipeline, the output that keeps the clock's pace
    // without sound.
    void retryOutput() {
        if (!wouldPlay()) return;
        const bool fallBack =
            !loss.lost() || loss.fallBackAt(options.timers->nowMs()) || outputHeld();
        const AudioOutput output = fallBack ? AudioOutput::Clocked : options.audio;
        if (!startPipeline(output, loss.resumeAt())) return;
        loss.retry(fallBack, state == EngineState::Playing);
        moveTo(state, reason);
    }

    void opened() {
        if (!opening()) return;
        // Still lost: this pipeline opened on the desktop output, so the sound is back.
        const bool soundBack = loss.lost();
        if (const std::optional<double> target = loss.opened(soundBack))
            pipeline->seek(run, *target);
        moveTo(EngineState::Playing, soundBack ? QString() : reason);
    }

    void receive(std::uint64_t id, Run from, const Report& report) {
        // Reports of an item that is gone, or of an earlier run of this one,
        // even those already queued, are dropped; threads and frames are
        // everyone's.
        const bool current = pipeline && id == pipeline->id() && from == run;
        switch (report.kind) {
            case Report::Kind::ThreadEnded:
                letGone.forgetEnded();
                return;
            case Report::Kind::Frame:
                // Whichever item it came from: the next frame may be announced
                // again. The mailbox keeps only the shown item's frames.
                mailbox->frameAnnounced();
                if (!mailbox->frame().image.isNull()) hasVideo = newFrame = true;
                return;
            case Report::Kind::DurationChanged:
                return;  // told at the end of the call, if it changed what is read
            case Report::Kind::Failed:
                // Only the first error of an item says what went wrong; the rest
                // follow from it.
                if (current && running()) fail(report.text);
                return;
            case Report::Kind::OutputFailed:
                if (current && running()) outputLost();
                return;
            case Report::Kind::NoOutput:
                if (current && opening()) noOutput();
                return;
            case Report::Kind::Ended:
                if (current && running()) end();
                return;
            case Report::Kind::Opened:
                if (current) opened();
                return;
        }
    }

    void setVolume(int percent, bool mute) {
        volume = std::clamp(percent, 0, 100);
        muted = mute;
        if (pipeline) pipeline->setVolume(volume, muted);
    }

    void setVideoSize(QSize devicePixels) {
        if (devicePixels == videoSize) return;
        videoSize = devicePixels;
        if (pipeline) pipeline->setVideoSize(devicePixels);
    }
};

Engine::Engine(const EngineOptions& options, QObject* parent)
    : Engine(options, &startGstPipeline, parent) {
    d_->setupError = startedMediaFramework();
}

Engine::Engine(const EngineOptions& options, PipelineFactory factory, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, options, std::move(factory))) {}

Engine::~Engine() {
    // Letting go of the item says nothing to anyone: the owner may be half
    // destroyed already (a widget deletes its children in its own destructor).
    blockSignals(true);
}

void Engine::open(const QString& path) {
    d_->act([&] { d_->open(path); });
}

void Engine::unload() {
    d_->act([&] { d_->unload(); });
}

void Engine::play() {
    d_->act([&] { d_->play(); });
}

void Engine::pause() {
    d_->act([&] { d_->pause(); });
}

void Engine::stop() {
    d_->act([&] { d_->stop(); });
}

void Engine::seek(double seconds) {
    d_->act([&] { d_->seek(seconds); });
}

void Engine::setVolume(int percent) {
    d_->act([&] { d_->setVolume(percent, d_->muted); });
}

int Engine::volume() const {
    return d_->volume;
}

void Engine::setMuted(bool muted) {
    d_->act([&] { d_->setVolume(d_->volume, muted); });
}

bool Engine::isMuted() const {
    return d_->muted;
}

EngineStatus Engine::status() const {
    EngineStatus now;
    now.state = d_->state;
    now.reason = d_->reason;
    now.duration = duration();
    now.path = d_->path;
    now.item = d_->item;
    now.volume = d_->volume;
    now.muted = d_->muted;
    now.hasVideo = d_->hasVideo;
    return now;
}

EngineState Engine::state() const {
    return d_->state;
}

QString Engine::path() const {
    return d_->path;
}

QString Engine::errorText() const {
    return d_->state == EngineState::Failed ? d_->reason : QString();
}

QString Engine::reason() const {
    return d_->reason;
}

std::optional<double> Engine::duration() const {
    double seconds = d_->knownDuration;
    switch (d_->state) {
        case EngineState::Empty:
        case EngineState::Opening:
            return std::nullopt;
        case EngineState::Failed:
            return 0.0;
        case EngineState::Playing:
        case EngineState::Paused:
            seconds = d_->lengthNow();
            break;
        case EngineState::Stopped:
        case EngineState::Ended:
            break;  // the pipeline no longer knows; the last answer stands
    }
    // Not known yet is not 0: an item of length 0 would be over at once.
    if (seconds < 0.0) return std::nullopt;
    return seconds;
}

double Engine::position() const {
    if (d_->state != EngineState::Playing && d_->state != EngineState::Paused) return 0.0;
    return d_->positionNow();
}

VideoFrame Engine::frame() const {
    return d_->mailbox->frame();
}

void Engine::setVideoSize(QSize devicePixels) {
    d_->act([&] { d_->setVideoSize(devicePixels); });
}

int Engine::abandoned() const {
    d_->letGone.forgetEnded();
    return d_->letGone.size();
}

}  // namespace dorvella::player
