// One item's pipeline as the engine sees it, without a media framework: it
// records the commands it is given, posts the reports a test script plays,
// and tells where it waits from the calls its "threads" are inside, timed on
// the test's clock and read by the same rule as a real pipeline's. Its thread
// ends when it is retired, unless it is stuck, as on a drive that does not
// answer.
#pragma once

#include "core/timer_source.h"
#include "player/mailbox.h"
#include "player/open_calls.h"
#include "player/pipeline_port.h"

#include <QImage>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

class StandInPipeline final : public dorvella::player::PipelinePort {
public:
    using Run = dorvella::player::Run;
    using Report = dorvella::player::Report;

    StandInPipeline(std::uint64_t id, dorvella::player::AudioOutput output,
                    std::shared_ptr<dorvella::player::Mailbox> mailbox, QStringList* log,
                    std::shared_ptr<dorvella::TimerSource> clock)
        : id_(id),
          output_(output),
          mailbox_(std::move(mailbox)),
          log_(log),
          clock_(std::move(clock)),
          source_([c = clock_] { return c->nowMs(); }),
          outputState_([c = clock_] { return c->nowMs(); }),
          outputData_([c = clock_] { return c->nowMs(); }) {}

    std::uint64_t id() const override { return id_; }

    void open(Run run, const QByteArray&, double startAt) override {
        run_ = run;
        note(QStringLiteral("open r%1 at %2 %3")
                 .arg(run)
                 .arg(startAt)
                 .arg(output_ == dorvella::player::AudioOutput::Desktop ? "desktop" : "clocked"));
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
    dorvella::player::WaitsIn waitsIn() const override {
        return dorvella::player::whereItWaits(
            {source_.longestMs(), outputState_.longestMs(), outputData_.longestMs(), holdsPreroll});
    }

    // What the pipeline's thread would post, in its current run unless told.
    void report(Report::Kind kind, Run run = 0, const QString& text = {}) {
        mailbox_->post(id_, run ? run : run_, Report{kind, text});
    }

    // A video frame comes, as the pipeline's video sink hands it over.
    void showsFrame() {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        mailbox_->takeFrame(id_, dorvella::player::VideoFrame{image, 4.0 / 3.0});
    }

    // A thread goes into a call that does not return until told: a read of
    // the file, a state change of the sound output, or data into it.
    void reads() { reads_.push_back(source_.enter()); }
    void changesOutputState() { outputCalls_.push_back(outputState_.enter()); }
    void writesToOutput() { outputCalls_.push_back(outputData_.enter()); }
    // The calls return: the reads, those into the output.
    void readsReturn() { reads_.clear(); }
    void outputReturns() { outputCalls_.clear(); }

    // The stuck calls return: everything let go of, the thread ends.
    void endThread() {
        readsReturn();
        outputReturns();
        if (threadEnded_ || !retired_) return;
        threadEnded_ = true;
        mailbox_->post(id_, 0, Report{Report::Kind::ThreadEnded, {}});
    }

    Run run() const { return run_; }

    bool stuck = false;                           // retiring leaves its thread running
    bool moving = false;                          // its position moves on each time it is read
    bool holdsPreroll = false;                    // the output's data call holds the first buffer
    dorvella::player::PipelineSettings settings;  // what it was made with
    mutable double position_ = 0.0;
    double duration_ = -1.0;

private:
    void take(Run run, const QString& what) {
        run_ = run;
        note(QStringLiteral("%1 r%2").arg(what).arg(run));
    }
    void note(const QString& what) { *log_ << QStringLiteral("p%1 %2").arg(id_).arg(what); }

    const std::uint64_t id_;
    const dorvella::player::AudioOutput output_;
    const std::shared_ptr<dorvella::player::Mailbox> mailbox_;
    QStringList* const log_;
    const std::shared_ptr<dorvella::TimerSource> clock_;
    dorvella::player::OpenCalls source_, outputState_, outputData_;
    std::vector<dorvella::player::OpenCalls::Call> reads_, outputCalls_;
    Run run_ = 0;
    bool retired_ = false;
    bool threadEnded_ = false;
};

// Makes an engine's pipelines as stand-ins and keeps them, in the order made,
// with the commands they are given.
struct StandInPipelines {
    explicit StandInPipelines(std::shared_ptr<dorvella::TimerSource> time)
        : clock(std::move(time)) {}

    dorvella::player::PipelineFactory factory() {
        return [this](std::uint64_t id, const dorvella::player::PipelineSettings& settings,
                      std::shared_ptr<dorvella::player::Mailbox> mailbox)
                   -> std::shared_ptr<dorvella::player::PipelinePort> {
            if (cannotStart)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
            auto made = std::make_shared<StandInPipeline>(id, settings.audio, std::move(mailbox),
                                                          &commands, clock);
            made->stuck = nextStuck;
            if (nextStuck) made->reads();
            made->settings = settings;
            pipelines.push_back(made);
            return made;
        };
    }

    StandInPipeline& latest() { return *pipelines.back(); }
    StandInPipeline& pipeline(int id) { return *pipelines.at(std::size_t(id - 1)); }

    const std::shared_ptr<dorvella::TimerSource> clock;
    bool cannotStart = false;  // making a pipeline throws, as a thread that cannot start
    bool nextStuck = false;    // the next pipelines hang in a read and stay stuck once retired
    QStringList commands;
    std::vector<std::shared_ptr<StandInPipeline>> pipelines;
};
