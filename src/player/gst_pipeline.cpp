// One item's playbin and the thread that drives it. Every call that may wait
// (state changes, which open the file; queries; seeks) runs on that thread, in
// the order sent, never on the UI thread. A call stuck on storage that does
// not answer holds only this thread: the engine then abandons the pipeline,
// which lets go of everything once the call returns, if ever. Bus messages
// are copied into plain reports on the thread that posts them, tagged with
// the run they belong to.
#include "gst_pipeline.h"

#include "failure_text.h"
#include "gst_handles.h"
#include "mailbox.h"
#include "media_framework.h"
#include "sink_bins.h"
#include "wait_evidence.h"

#include <gst/pbutils/missing-plugins.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace dorvella::player {

namespace {

// playbin's flags: audio, video, software volume; no subtitles or visualisation.
constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagText = 1u << 2;
constexpr guint kPlayFlagSoftVolume = 1u << 4;
// The video sink brings its own scaler and converter (makeVideoSink): playbin
// then adds none of its own in front of it, which would double the work and
// the caps negotiation of every item.
constexpr guint kPlayFlagNativeVideo = 1u << 6;

constexpr double kNanoseconds = 1e9;

// How often a playing pipeline's thread asks for the position and length.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

QString fromUtf8(const gchar* text) {
    return QString::fromUtf8(text ? text : "");
}

class GstPipeline final : public PipelinePort {
public:
    using Command = std::function<void(GstPipeline&)>;

    static std::shared_ptr<PipelinePort> start(std::uint64_t id, const PipelineSettings& settings,
                                               std::shared_ptr<Mailbox> mailbox) {
        std::shared_ptr<GstPipeline> pipeline(new GstPipeline(id, std::move(mailbox), settings));
        // Detached, holding its own reference: nobody ever waits for a thread
        // that may be stuck in open() for good.
        std::thread([pipeline] { pipeline->loop(); }).detach();
        return pipeline;
    }

    GstPipeline(const GstPipeline&) = delete;
    GstPipeline& operator=(const GstPipeline&) = delete;

    std::uint64_t id() const override { return id_; }

    void open(Run run, const QByteArray& uri, double startAt) override {
        send(run, [uri, startAt](GstPipeline& p) { p.play(uri, startAt); });
    }
    void pause(Run run) override {
        send(run, [](GstPipeline& p) { p.changeState(GST_STATE_PAUSED); });
    }
    void resume(Run run) override {
        send(run, [](GstPipeline& p) { p.changeState(GST_STATE_PLAYING); });
    }
    void rewind(Run run) override {
        send(run, [](GstPipeline& p) { p.changeState(GST_STATE_READY); });
    }
    void seek(Run run, double seconds) override {
        {
            // From now on the position reads as the target until the seek has
            // been made, whatever a poll in flight finds.
            const std::lock_guard lock(positionMutex_);
            ++seeksPending_;
            position_ = seconds;
        }
        send(run, [seconds](GstPipeline& p) { p.seekTo(seconds); });
    }
    void setVolume(int percent, bool muted) override {
        send(0, [percent, muted](GstPipeline& p) {
            if (p.playbin_) setSinkVolume(p.playbin_.get(), percent, muted);
        });
    }
    void setVideoSize(QSize devicePixels) override {
        send(0, [devicePixels](GstPipeline& p) {
            if (p.playbin_) setVideoSinkSize(p.playbin_.get(), devicePixels);
        });
    }

    void retire() override {
        silenced_ = true;
        {
            const std::lock_guard lock(mutex_);
            retiring_ = true;
            commands_.clear();  // nothing more to open or play
        }
        wake_.notify_one();
    }

    double position() const override {
        const std::lock_guard lock(positionMutex_);
        return position_;
    }
    double duration() const override { return duration_; }
    bool threadEnded() const override { return threadEnded_; }

    WaitsIn waitsIn() const override { return evidence_.where(); }

private:
    struct Queued {
        Run run;  // 0: whichever run is current
        Command command;
    };

    GstPipeline(std::uint64_t id, std::shared_ptr<Mailbox> mailbox,
                const PipelineSettings& settings)
        : id_(id), mailbox_(std::move(mailbox)), settings_(settings) {}

    void send(Run run, Command command) {
        {
            const std::lock_guard lock(mutex_);
            if (retiring_) return;
            commands_.push_back({run, std::move(command)});
        }
        wake_.notify_one();
    }

    void report(Report what) {
        if (!silenced_) mailbox_->post(id_, run_, std::move(what));
    }

    // --- this pipeline's thread ------------------------------------------

    void loop() {
        build();
        std::unique_lock lock(mutex_);
        for (;;) {
            if (commands_.empty() && !retiring_) {
                if (polling_)
                    wake_.wait_for(lock, kPollInterval);
                else
                    wake_.wait(lock);
            }
            if (!commands_.empty()) {
                Queued next = std::move(commands_.front());
                commands_.pop_front();
                lock.unlock();
                if (next.run != 0) run_ = next.run;
                next.command(*this);
                lock.lock();
            } else if (retiring_) {
                break;
            } else if (polling_) {
                lock.unlock();
                poll();
                lock.lock();
            }
        }
        lock.unlock();
        tearDown();
        threadEnded_ = true;
        mailbox_->post(id_, 0, Report{Report::Kind::ThreadEnded, {}});
    }

    void build() {
        GstElement* made = gst_element_factory_make("playbin", nullptr);
        if (!made) {
            report({Report::Kind::Failed,
                    QStringLiteral("GStreamer's playbin element is not installed")});
            return;
        }
        playbin_.reset(GST_ELEMENT(gst_object_ref_sink(made)));

        guint flags = 0;
        g_object_get(playbin_.get(), "flags", &flags, nullptr);
        // The volume is our own element in front of the audio sink: playbin's
        // soft volume leaves a volume element behind with every pipeline it
        // ends (GStreamer 1.22, about 5 kB an item).
        flags = (flags | kPlayFlagVideo | kPlayFlagAudio) & ~(kPlayFlagText | kPlayFlagSoftVolume);
        g_object_set(playbin_.get(), "flags", flags, nullptr);

        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = &GstPipeline::onPreroll;
        callbacks.new_sample = &GstPipeline::onSample;
        if (GstElement* sink = makeVideoSink(settings_.videoSize, callbacks, this)) {
            if (GST_IS_BIN(sink))
                g_object_set(playbin_.get(), "flags", flags | kPlayFlagNativeVideo, nullptr);
            g_object_set(playbin_.get(), "video-sink", sink, nullptr);  // takes the floating ref
        }
        if (GstElement* sink = makeAudioSink(settings_.audio)) {
            audioSink_ = sink;  // owned by playbin from here on
            evidence_.watchOutput(sink);
            g_object_set(playbin_.get(), "audio-sink", sink, nullptr);
        }
        // Made for each file opened, before it is started.
        g_signal_connect(playbin_.get(), "source-setup",
                         G_CALLBACK(+[](GstElement*, GstElement* source, gpointer data) {
                             static_cast<GstPipeline*>(data)->evidence_.watchSource(source);
                         }),
                         this);
        setSinkVolume(playbin_.get(), settings_.volume, settings_.muted);

        bus_.reset(gst_element_get_bus(playbin_.get()));
        gst_bus_set_sync_handler(bus_.get(), &GstPipeline::onBusMessage, this, nullptr);
    }

    void tearDown() {
        // Stopping joins the streaming threads, so no callback outlives this.
        if (playbin_) gst_element_set_state(playbin_.get(), GST_STATE_NULL);
        // Connected on its own before playbin took it up, if it ever did.
        if (audioSink_) gst_element_set_state(audioSink_, GST_STATE_NULL);
        if (bus_) gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
        bus_.reset();
        audioSink_ = nullptr;
        playbin_.reset();
    }

    void play(const QByteArray& uri, double startAt) {
        if (!playbin_) return;
        {
            const std::lock_guard lock(factsMutex_);
            facts_ = {};
        }
        outputFailed_ = false;
        startAt_ = startAt;
        g_object_set(playbin_.get(), "uri", uri.constData(), nullptr);
        connectOutput();
        // An item that goes on from where another pipeline left it prerolls
        // first, so that it is heard from there and not from its beginning.
        changeState(startAt > 0.0 ? GST_STATE_PAUSED : GST_STATE_PLAYING);
    }

    // The sound output connects to its server on its own, before the file is
    // opened: a server that does not answer holds this call inside the
    // output, and the wait is told from one on the file's drive.
    void connectOutput() {
        if (audioSink_) gst_element_set_state(audioSink_, GST_STATE_READY);
    }

    void changeState(GstState target) {
        if (!playbin_) return;
        // Only a playing item moves; a paused one wakes nobody up.
        polling_ = target == GST_STATE_PLAYING;
        if (target < GST_STATE_PAUSED) setPosition(0.0);
        // Opening the file happens inside this call (READY to PAUSED).
        const GstStateChangeReturn result = gst_element_set_state(playbin_.get(), target);
        if (result == GST_STATE_CHANGE_FAILURE) {
            polling_ = false;
            // The reason is usually already on the bus; this one only counts
            // when nothing else was said.
            if (outputFailed_)
                report({Report::Kind::OutputFailed, QStringLiteral("the sound output failed")});
            else
                report({Report::Kind::Failed, QStringLiteral("it cannot be opened")});
        } else if (result == GST_STATE_CHANGE_NO_PREROLL && target >= GST_STATE_PAUSED) {
            prerolled();
        }
    }

    // Preroll is done: the item is open, and its length known if it has one.
    void prerolled() {
        if (settings_.audio == AudioOutput::Desktop && playsSilently(audioSink_))
            report({Report::Kind::NoOutput, {}});
        if (startAt_ > 0.0) {
            const double at = std::exchange(startAt_, 0.0);
            seekTo(at, false);
            changeState(GST_STATE_PLAYING);
        }
        poll();
        report({Report::Kind::Opened, {}});
    }

    void seekTo(double seconds, bool sent = true) {
        if (playbin_) {
            const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
            gst_element_seek_simple(playbin_.get(), GST_FORMAT_TIME, flags,
                                    gint64(seconds * kNanoseconds));
        }
        const std::lock_guard lock(positionMutex_);
        if (sent) --seeksPending_;
        position_ = seconds;  // the position query fails for a moment after a seek
    }

    bool queryDuration() {
        gint64 nanoseconds = 0;
        if (!gst_element_query_duration(playbin_.get(), GST_FORMAT_TIME, &nanoseconds) ||
            nanoseconds < 0)
            return false;
        const double seconds = double(nanoseconds) / kNanoseconds;
        // Told only when it changes: some formats refine their length as they play.
        if (duration_.exchange(seconds) != seconds) report({Report::Kind::DurationChanged, {}});
        return true;
    }

    void poll() {
        if (!playbin_) return;
        queryDuration();
        gint64 nanoseconds = 0;
        if (gst_element_query_position(playbin_.get(), GST_FORMAT_TIME, &nanoseconds) &&
            nanoseconds >= 0)
            setPosition(double(nanoseconds) / kNanoseconds);
    }

    void setPosition(double seconds) {
        const std::lock_guard lock(positionMutex_);
        if (seeksPending_ == 0) position_ = seconds;
    }

    // --- streaming threads, or this pipeline's own -------------------------

    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        static_cast<GstPipeline*>(data)->handle(message);
        // Everything needed has been copied out. A handler that drops a
        // message owns it.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    // Whether a message comes from the sound output (our audio sink or an
    // element inside it) rather than from the file's source, demuxer or decoder.
    bool fromOutput(GstMessage* message) const {
        GstObject* source = GST_MESSAGE_SRC(message);
        GstElement* output = audioSink_;
        return output && source &&
               (source == GST_OBJECT(output) ||
                gst_object_has_as_ancestor(source, GST_OBJECT(output)));
    }

    void handle(GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR:
                failed(message);
                break;
            case GST_MESSAGE_EOS:
                report({Report::Kind::Ended, {}});
                break;
            case GST_MESSAGE_ASYNC_DONE:
                // Queried on this pipeline's thread, never here on a streaming thread.
                send(run_, [](GstPipeline& self) { self.prerolled(); });
                break;
            case GST_MESSAGE_ELEMENT:
                if (gst_is_missing_plugin_message(message)) noteMissingPlugin(message);
                break;
            case GST_MESSAGE_CLOCK_LOST:
                // The audio device went away: pick a new clock.
                send(run_, [](GstPipeline& self) {
                    if (!self.polling_ || !self.playbin_) return;
                    gst_element_set_state(self.playbin_.get(), GST_STATE_PAUSED);
                    gst_element_set_state(self.playbin_.get(), GST_STATE_PLAYING);
                });
                break;
            default:
                break;
        }
    }

    void failed(GstMessage* message) {
        GError* raw = nullptr;
        gst_message_parse_error(message, &raw, nullptr);
        const ErrorPtr error(raw);
        const QString text = error ? fromUtf8(error->message).trimmed() : QString();
        if (fromOutput(message)) {
            outputFailed_ = true;
            report({Report::Kind::OutputFailed, text});
            return;
        }
        const std::lock_guard lock(factsMutex_);
        facts_.error = text;
        facts_.missingPluginError =
            error && g_error_matches(error.get(), GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN);
        if (!facts_.missingCaps.isEmpty() || facts_.missingPluginError)
            facts_.synthesizerInstalled = hasElement("fluiddec");
        report({Report::Kind::Failed, failureText(facts_)});
    }

    // The first plug-in found missing for this item says what to install.
    void noteMissingPlugin(GstMessage* message) {
        const std::lock_guard lock(factsMutex_);
        if (!facts_.missingCaps.isEmpty()) return;
        const StringPtr description(gst_missing_plugin_message_get_description(message));
        facts_.missingDescription = fromUtf8(description.get());
        const GstStructure* details = gst_message_get_structure(message);
        const GValue* detail = gst_structure_get_value(details, "detail");
        if (detail && GST_VALUE_HOLDS_CAPS(detail)) {
            const StringPtr caps(gst_caps_to_string(gst_value_get_caps(detail)));
            facts_.missingCaps = fromUtf8(caps.get());
        } else {
            facts_.missingCaps = facts_.missingDescription;
        }
    }

    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data) {
        static_cast<GstPipeline*>(data)->takeFrame(SamplePtr(gst_app_sink_pull_preroll(sink)));
        return GST_FLOW_OK;
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        static_cast<GstPipeline*>(data)->takeFrame(SamplePtr(gst_app_sink_pull_sample(sink)));
        return GST_FLOW_OK;
    }

    void takeFrame(SamplePtr sample) {
        if (!sample || silenced_) return;
        VideoFrame copy = copyFrame(sample.get());
        if (!copy.image.isNull()) mailbox_->takeFrame(id_, std::move(copy));
    }

    const std::uint64_t id_;
    const std::shared_ptr<Mailbox> mailbox_;
    const PipelineSettings settings_;

    // This pipeline's thread only.
    ObjectPtr<GstElement> playbin_;
    ObjectPtr<GstBus> bus_;
    double startAt_ = 0.0;
    // Our audio sink bin, owned by playbin; read by the bus handler.
    std::atomic<GstElement*> audioSink_{nullptr};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> commands_;  // guarded by mutex_
    bool retiring_ = false;        // guarded by mutex_

    std::atomic<Run> run_{0};  // the run of the command last taken up
    std::atomic<bool> polling_{false};
    std::atomic<bool> silenced_{false};
    std::atomic<bool> threadEnded_{false};
    std::atomic<bool> outputFailed_{false};  // an error of the output came in this open
    std::atomic<double> duration_{-1.0};
    // What its threads are inside, read on any thread (waitsIn).
    WaitEvidence evidence_;
    std::mutex factsMutex_;
    FailureFacts facts_;  // guarded by factsMutex_
    mutable std::mutex positionMutex_;
    double position_ = 0.0;  // guarded by positionMutex_
    int seeksPending_ = 0;   // guarded by positionMutex_
};

}  // namespace

std::shared_ptr<PipelinePort> startGstPipeline(std::uint64_t id, const PipelineSettings& settings,
                                               std::shared_ptr<Mailbox> mailbox) {
    return GstPipeline::start(id, settings, std::move(mailbox));
}

}  // namespace dorvella::player
