// The GStreamer adapter: the one file that talks to GStreamer. playbin does
// the opening, decoding and output; video comes back through an appsink as
// RGBx frames copied into QImages. The bus is never watched from a GLib main
// loop (there is none on Windows): a sync handler only schedules a queued
// call, and the messages are popped and handled on the user-interface thread.
#include "engine.h"

#include "platform/drives.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/streamvolume.h>
#include <gst/gst.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace dorvella::playback {

namespace {

// Owners for the GStreamer and GLib handles this file touches.
struct ObjectUnref {
    // gst_object_unref takes a gpointer, so this one deleter serves every GstObject type that
    // ObjectPtr is used with.
    void operator()(void* object) const noexcept { gst_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Each deleter calls the matching GLib or GStreamer release, so a handle is let go of on every
// return path, early returns included.
struct MessageUnref {
    void operator()(GstMessage* message) const noexcept { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

struct SampleUnref {
    void operator()(GstSample* sample) const noexcept { gst_sample_unref(sample); }
};
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;

struct CapsUnref {
    void operator()(GstCaps* caps) const noexcept { gst_caps_unref(caps); }
};
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct StringFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};
using StringPtr = std::unique_ptr<gchar, StringFree>;

// A video frame's memory, readable while this lives.
class MappedFrame {
public:
    // Maps the buffer for reading at construction. mapped() tells whether that worked, and the
    // destructor unmaps only a frame that was mapped.
    MappedFrame(GstVideoInfo* info, GstBuffer* buffer)
        : mapped_(gst_video_frame_map(&frame_, info, buffer, GST_MAP_READ) != FALSE) {}
    ~MappedFrame() {
        if (mapped_) gst_video_frame_unmap(&frame_);
    }
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    bool mapped() const { return mapped_; }
    GstVideoFrame* get() { return &frame_; }

private:
    GstVideoFrame frame_{};
    bool mapped_;
};

// playbin's flags: audio, video, software volume; no subtitles or visualisation.
constexpr guint kPlayFlagVideo = 1u << 0;
// Bit values of playbin's flags. build() changes only these bits and keeps every other bit playbin
// reported.
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagText = 1u << 2;
constexpr guint kPlayFlagSoftVolume = 1u << 4;

// Converts between GStreamer's nanosecond times and seconds.
constexpr double kNanoseconds = 1e9;

// gst_init once for the process; the text says why it failed, if it did.
const QString& initialise() {
    // The lambda runs once, on the first call. An empty string means success, and every later call
    // returns the same stored text, so a failed init is never tried again.
    static const QString failure = [] {
        GError* raw = nullptr;
        if (gst_init_check(nullptr, nullptr, &raw)) return QString();
        // Owning the GError frees it after its message has been read.
        const ErrorPtr error(raw);
        return QStringLiteral("GStreamer cannot start: %1")
            .arg(QString::fromUtf8(error ? error->message : "unknown error"));
    }();
    return failure;
}

QString fromUtf8(const gchar* text) {
    // GLib calls may return null; that becomes an empty string instead of reaching Qt.
    return QString::fromUtf8(text ? text : "");
}

}  // namespace

// Holds the pipeline and all engine state. owner is the Engine that receives the queued calls and
// emits the signals.
struct Engine::Impl {
    Engine* owner;
    EngineOptions options;
    ObjectPtr<GstElement> playbin;
    ObjectPtr<GstBus> bus;
    QString setupError;

    // Written by streaming threads, read on the UI thread.
    std::atomic<bool> pumpQueued{false};
    // Like pumpQueued, each flag folds a burst of streaming-thread events into one queued call:
    // the streaming thread sets it when it queues the call, and the UI thread clears it when the
    // call runs.
    std::atomic<bool> framePending{false};
    // Guards frame, which takeFrame writes on a streaming thread and Engine::frame reads on the UI
    // thread.
    mutable std::mutex frameMutex;
    VideoFrame frame;

    // Plain state, UI thread only.
    EngineState state = EngineState::Empty;
    QString path;
    QString errorText;
    QString missingDescription;  // first missing plug-in of this item
    QString missingCaps;
    // Set by ASYNC_DONE. waitForOpening needs it, plus a duration the pipeline can answer, before
    // it calls the item open.
    bool prerolled = false;
    // The last duration the pipeline answered, in seconds. It is kept through Stopped and Ended,
    // where the pipeline is at READY and can no longer answer.
    double knownDuration = 0.0;
    // Returned whenever the position query fails.
    double lastPosition = 0.0;
    // Neither counter is reset by reset() or unload(), so both only grow.
    std::uint64_t failures = 0;
    std::uint64_t endings = 0;
    int volume = 50;
    bool muted = false;

    Impl(Engine* engine, const EngineOptions& engineOptions)
        : owner(engine), options(engineOptions) {
        // setupError keeps the init failure. build() runs only without one, and applyVolume()
        // returns at once when there is no playbin.
        setupError = initialise();
        if (setupError.isEmpty()) build();
        applyVolume();
    }

    ~Impl() {
        // Stopping joins the streaming threads, so no callback outlives this.
        if (playbin) gst_element_set_state(playbin.get(), GST_STATE_NULL);
        // Removes the sync handler, so the bus no longer calls into this Impl once it is freed.
        if (bus) gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void build() {
        GstElement* made = gst_element_factory_make("playbin", nullptr);
        if (!made) {
            setupError = QStringLiteral("GStreamer's playbin element is not installed");
            return;
        }
        // gst_object_ref_sink turns the floating reference into the one the ObjectPtr owns.
        playbin.reset(GST_ELEMENT(gst_object_ref_sink(made)));

        guint flags = 0;
        g_object_get(playbin.get(), "flags", &flags, nullptr);
        // Starts from playbin's own flags and changes four bits: video, audio and soft volume are
        // forced on, and text is forced off.
        flags = (flags | kPlayFlagVideo | kPlayFlagAudio | kPlayFlagSoftVolume) & ~kPlayFlagText;
        g_object_set(playbin.get(), "flags", flags, nullptr);

        // When no appsink can be made, video-sink is never set and playbin keeps its own choice of
        // sink.
        if (GstElement* sink = gst_element_factory_make("appsink", "video")) {
            // Only RGBx is accepted, so every frame reaches the callbacks as one packed plane of
            // four bytes a pixel, matching Format_RGBX8888 in takeFrame.
            const CapsPtr caps(gst_caps_from_string("video/x-raw,format=RGBx"));
            // sync paces frames by the clock. With max-buffers 2 and drop, the oldest frame is
            // discarded when the callbacks fall behind, and no last sample is kept.
            g_object_set(sink, "caps", caps.get(), "sync", TRUE, "max-buffers", 2u, "drop", TRUE,
                         "enable-last-sample", FALSE, nullptr);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_preroll = &Impl::onPreroll;
            callbacks.new_sample = &Impl::onSample;
            // The callbacks get this Impl as their data. The destructor's change to NULL stops
            // them before the Impl is freed.
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
            g_object_set(playbin.get(), "video-sink", sink, nullptr);  // takes the floating ref
        }
        if (options.audio == AudioOutput::Clocked) {
            // A fakesink with sync consumes audio at the clock's pace without opening any device.
            if (GstElement* sink = gst_element_factory_make("fakesink", "audio")) {
                g_object_set(sink, "sync", TRUE, nullptr);
                g_object_set(playbin.get(), "audio-sink", sink, nullptr);
            }
        }  // else playbin's own choice, autoaudiosink: the desktop's default output

        bus.reset(gst_element_get_bus(playbin.get()));
        // Every message passes through onBusMessage on the thread that posts it; no main-loop
        // watch is added.
        gst_bus_set_sync_handler(bus.get(), &Impl::onBusMessage, this, nullptr);
    }

    // --- streaming threads -------------------------------------------------

    static GstBusSyncReply onBusMessage(GstBus*, GstMessage*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // exchange returns the old value, so only the first message since processMessages last ran
        // queues a call. For example, ten messages in a burst queue one call, and that call pops
        // all ten.
        if (!self->pumpQueued.exchange(true)) {
            Engine* engine = self->owner;
            // With the Engine as the context, the lambda runs on the Engine's thread.
            QMetaObject::invokeMethod(
                engine, [engine] { engine->processMessages(); }, Qt::QueuedConnection);
        }
        return GST_BUS_PASS;  // left on the bus for the UI thread to pop
    }

    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data) {
        static_cast<Impl*>(data)->takeFrame(SamplePtr(gst_app_sink_pull_preroll(sink)));
        // Returns OK even when the frame was dropped, so a bad sample never stops the stream.
        return GST_FLOW_OK;
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        static_cast<Impl*>(data)->takeFrame(SamplePtr(gst_app_sink_pull_sample(sink)));
        return GST_FLOW_OK;
    }

    void takeFrame(SamplePtr sample) {
        if (!sample) return;
        GstCaps* caps = gst_sample_get_caps(sample.get());
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        GstVideoInfo info;
        // A missing piece drops this frame silently, and the frame shown before stays in place.
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return;
        MappedFrame mapped(&info, buffer);
        if (!mapped.mapped()) return;
        const int width = GST_VIDEO_FRAME_WIDTH(mapped.get());
        const int height = GST_VIDEO_FRAME_HEIGHT(mapped.get());
        if (width <= 0 || height <= 0) return;
        // RGBx has a single plane, so plane 0 holds every pixel. The stride covers any padding at
        // the end of each row.
        const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(mapped.get(), 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(mapped.get(), 0);
        VideoFrame copy;
        // The QImage only wraps the mapped memory, which is unmapped when mapped goes out of
        // scope. copy() makes an image that owns its pixels.
        copy.image = QImage(pixels, width, height, stride, QImage::Format_RGBX8888).copy();
        const int parN = GST_VIDEO_INFO_PAR_N(&info);
        const int parD = GST_VIDEO_INFO_PAR_D(&info);
        // Display aspect is width × PAR numerator over height × PAR denominator, with a zero part
        // counted as 1. For example, 720×576 at 16/15 gives 11520/8640 = 1.333.
        copy.aspect =
            (double(width) * (parN > 0 ? parN : 1)) / (double(height) * (parD > 0 ? parD : 1));
        {
            // Only the swap is locked; the copy above is made without the lock, so Engine::frame
            // never waits on the conversion.
            const std::lock_guard lock(frameMutex);
            frame = std::move(copy);
        }
        // The flag is cleared on the UI thread before the signal is emitted, so a frame that
        // arrives after that point queues a new call.
        if (!framePending.exchange(true)) {
            QMetaObject::invokeMethod(
                owner,
                [this] {
                    framePending = false;
                    Q_EMIT owner->frameChanged();
                },
                Qt::QueuedConnection);
        }
    }

    // --- UI thread ---------------------------------------------------------

    void clearFrame() {
        {
            const std::lock_guard lock(frameMutex);
            // A default VideoFrame has a null image and an aspect of 0: nothing to show.
            frame = VideoFrame{};
        }
        // Emitted directly, because reset, fail and end all run on the UI thread.
        Q_EMIT owner->frameChanged();
    }

    void setPipelineState(GstState target) {
        // Without a playbin (setup failed), state changes do nothing.
        if (playbin) gst_element_set_state(playbin.get(), target);
    }

    // Drops what is left on the bus, reports of an item that is gone.
    void flushBus() {
        if (!bus) return;
        // Turning flushing on drops every queued message, and turning it off lets new ones in
        // again; the pair empties the bus.
        gst_bus_set_flushing(bus.get(), TRUE);
        gst_bus_set_flushing(bus.get(), FALSE);
    }

    bool queryDuration() {
        gint64 nanoseconds = 0;
        // A failed query or a negative value leaves knownDuration as it was and returns false.
        if (!playbin || !gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &nanoseconds) ||
            nanoseconds < 0)
            return false;
        // For example, 90,500,000,000 ns gives 90.5 s.
        knownDuration = double(nanoseconds) / kNanoseconds;
        return true;
    }

    bool running() const {
        // Only in these states do bus reports still concern the current item. handle() ignores
        // errors and end-of-stream once the state is Stopped, Ended, Failed or Empty.
        return state == EngineState::Opening || state == EngineState::Playing ||
               state == EngineState::Paused;
    }

    // Forget the current item and stop the pipeline. READY keeps the sinks
    // that playbin set up, so the next item does not probe for an audio
    // device again; NULL lets go of everything.
    void reset(GstState stopAt) {
        // The pipeline is stopped first, then the bus is flushed, so the old item's reports are
        // not handled against the next one.
        setPipelineState(stopAt);
        flushBus();
        clearFrame();
        prerolled = false;
        knownDuration = 0.0;
        lastPosition = 0.0;
        errorText.clear();
        missingDescription.clear();
        missingCaps.clear();
    }

    void fail(const QString& why) {
        errorText = why;
        state = EngineState::Failed;
        // Counted once per item: fail() leaves the Failed state, which is not running, so handle()
        // ignores later errors.
        ++failures;
        // NULL, not READY: elements stopped in the middle of a failed start
        // may otherwise run again and report their error against the next item.
        setPipelineState(GST_STATE_NULL);
        flushBus();
        knownDuration = 0.0;
        lastPosition = 0.0;
        clearFrame();
    }

    // Played to its end: back at the beginning, stopped, the length kept.
    void end() {
        // Asked before READY, because a stopped pipeline no longer answers and the length must
        // survive Ended.
        queryDuration();
        state = EngineState::Ended;
        ++endings;
        // READY, not NULL, so play() can start the item again from the beginning with the sinks
        // kept.
        setPipelineState(GST_STATE_READY);
        lastPosition = 0.0;
        clearFrame();
    }

    QString describe(const GError* error) const {
        // The GError's domain and code decide whether a plug-in is missing, not its text.
        const bool missingPlugin =
            error && g_error_matches(error, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN);
        // A missing-plugin message seen earlier also counts, even when the error is of another
        // kind.
        if (missingPlugin || !missingCaps.isEmpty()) {
            if (missingCaps.startsWith(QLatin1String("audio/x-midi-event"))) {
                // The synthesizer declines MIDI when it finds no soundfont, and the
                // error then blames a missing plug-in.
                const ObjectPtr<GstElementFactory> synth(gst_element_factory_find("fluiddec"));
                // Whether the fluiddec factory exists chooses between a missing soundfont and a
                // missing synthesizer.
                return synth ? QStringLiteral("no General MIDI soundfont is installed")
                             : QStringLiteral("the MIDI synthesizer plug-in is not installed");
            }
            // With no description, the error's own text is used below.
            if (!missingDescription.isEmpty())
                return QStringLiteral("a plug-in is missing (%1)").arg(missingDescription);
        }
        return error ? fromUtf8(error->message).trimmed() : QStringLiteral("unknown error");
    }

    // Returns whether the state, error or duration changed.
    bool handle(GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                // Only the first error of an item says what went wrong; the rest
                // follow from it.
                if (!running()) return false;
                // The debug string is not needed, so nullptr is passed for it.
                GError* raw = nullptr;
                gst_message_parse_error(message, &raw, nullptr);
                const ErrorPtr error(raw);
                fail(describe(error.get()));
                return true;
            }
            case GST_MESSAGE_EOS:
                if (!running()) return false;
                end();
                return true;
            case GST_MESSAGE_ASYNC_DONE:
                if (!running()) return false;
                // ASYNC_DONE means preroll finished: the length is asked for now. Opening becomes
                // Playing, but Paused stays Paused.
                prerolled = true;
                queryDuration();
                if (state == EngineState::Opening) state = EngineState::Playing;
                return true;
            case GST_MESSAGE_DURATION_CHANGED:
                if (!running()) return false;
                queryDuration();
                return true;
            case GST_MESSAGE_ELEMENT:
                // Only the first missing plug-in of an item is kept; missingCaps stays set until
                // reset() clears it.
                if (gst_is_missing_plugin_message(message) && missingCaps.isEmpty()) {
                    const StringPtr description(
                        gst_missing_plugin_message_get_description(message));
                    missingDescription = fromUtf8(description.get());
                    const GstStructure* details = gst_message_get_structure(message);
                    const GValue* detail = gst_structure_get_value(details, "detail");
                    if (detail && GST_VALUE_HOLDS_CAPS(detail)) {
                        const StringPtr caps(gst_caps_to_string(gst_value_get_caps(detail)));
                        missingCaps = fromUtf8(caps.get());
                    } else {
                        // Without caps in the detail, the description is stored here too, so a
                        // later error still sees that a plug-in is missing.
                        missingCaps = missingDescription;
                    }
                }
                // Returns false: a missing plug-in changes nothing that the signals report until
                // the error that follows it.
                return false;
            case GST_MESSAGE_CLOCK_LOST:
                // The audio device went away: pick a new clock.
                if (state == EngineState::Playing) {
                    // Moving to PAUSED and back to PLAYING makes the pipeline choose a new clock.
                    setPipelineState(GST_STATE_PAUSED);
                    setPipelineState(GST_STATE_PLAYING);
                }
                return false;
            default:
                return false;
        }
    }

    // Waits for the item just started to open, fail or end.
    void waitForOpening() {
        using Clock = std::chrono::steady_clock;
        // The deadline comes from options.openTimeoutMs, which defaults to 2000 ms.
        const auto deadline = Clock::now() + std::chrono::milliseconds(options.openTimeoutMs);
        constexpr auto slice = std::chrono::milliseconds(10);
        // Playing keeps the loop going as well, because ASYNC_DONE may set Playing before the
        // length can be queried. The loop ends once prerolled with a known length, on Failed or
        // Ended, or at the deadline.
        while (state == EngineState::Opening || state == EngineState::Playing) {
            // For example, prerolled with a length of 90.5 s, it returns at once as Playing.
            if (prerolled && queryDuration()) {
                state = EngineState::Playing;
                return;
            }
            const auto left = deadline - Clock::now();
            // On timeout the state stays Opening or Playing, and later messages are handled by
            // processMessages.
            if (left <= Clock::duration::zero()) return;
            // Each pop waits for the smaller of the time left and 10 ms; for example, with 4 ms
            // left it waits 4 ms.
            const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::min<Clock::duration>(left, slice));
            // Popped here directly, because open() never runs the event loop. The queued
            // processMessages later finds whatever is left.
            const MessagePtr message(gst_bus_timed_pop(bus.get(), GstClockTime(wait.count())));
            if (message) handle(message.get());
        }
    }

    void open(const QString& file) {
        // READY keeps the sinks of the last item, and the flush in reset() drops its reports.
        reset(GST_STATE_READY);
        path = file;
        state = EngineState::Opening;
        if (!playbin) {
            // Without a playbin, the item fails with the setup text and counts as a failure.
            fail(setupError);
            return;
        }
        const QString uri = fileUri(file);
        if (uri.isEmpty()) {
            fail(QStringLiteral("the name cannot be turned into a file address"));
            return;
        }
        g_object_set(playbin.get(), "uri", uri.toUtf8().constData(), nullptr);
        // Opening the file happens inside this state change, so a file that cannot be opened fails
        // right here.
        if (gst_element_set_state(playbin.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // The reason is already on the bus (a missing file fails here).
            while (state == EngineState::Opening) {
                // Drains the messages already posted until one changes the state or the bus is
                // empty.
                const MessagePtr message(gst_bus_pop(bus.get()));
                if (!message) break;
                handle(message.get());
            }
            // The fixed text is used only when no message gave a reason.
            if (state == EngineState::Opening) fail(QStringLiteral("it cannot be opened"));
            return;
        }
        waitForOpening();
    }

    void applyVolume() {
        if (!playbin) return;
        auto* stream = GST_STREAM_VOLUME(playbin.get());
        // The cubic scale turns 50 into 0.5³, a linear factor of 0.125.
        gst_stream_volume_set_volume(stream, GST_STREAM_VOLUME_FORMAT_CUBIC, volume / 100.0);
        gst_stream_volume_set_mute(stream, muted ? TRUE : FALSE);
    }
};

Engine::Engine(const EngineOptions& options, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, options)) {}

Engine::~Engine() = default;

// Blocks for at most openTimeoutMs, then emits stateChanged whatever the outcome.
void Engine::open(const QString& path) {
    d_->open(path);
    Q_EMIT stateChanged();
}

void Engine::unload() {
    // Unlike stop(), NULL also lets go of the sinks and their devices.
    d_->reset(GST_STATE_NULL);
    d_->path.clear();
    d_->state = EngineState::Empty;
    Q_EMIT stateChanged();
}

void Engine::play() {
    switch (d_->state) {
        case EngineState::Stopped:
        case EngineState::Ended:
            // From Stopped or Ended the pipeline is at READY: preroll starts over, and the
            // position reads 0 until a query answers.
            d_->prerolled = false;
            d_->lastPosition = 0.0;
            [[fallthrough]];
        case EngineState::Paused:
            d_->state = EngineState::Playing;
            // The state is set at once, without waiting for ASYNC_DONE.
            d_->setPipelineState(GST_STATE_PLAYING);
            Q_EMIT stateChanged();
            break;
        default:
            break;
    }
}

void Engine::pause() {
    if (d_->state != EngineState::Playing) return;
    d_->state = EngineState::Paused;
    d_->setPipelineState(GST_STATE_PAUSED);
    Q_EMIT stateChanged();
}

void Engine::stop() {
    if (!d_->running()) return;
    // The length is asked for while the pipeline can still answer, and kept for the Stopped state.
    d_->queryDuration();
    d_->state = EngineState::Stopped;
    d_->setPipelineState(GST_STATE_READY);
    d_->lastPosition = 0.0;
    d_->clearFrame();
    Q_EMIT stateChanged();
}

void Engine::seek(double seconds) {
    // Opening cannot seek; only Playing and Paused can.
    if (d_->state != EngineState::Playing && d_->state != EngineState::Paused) return;
    d_->queryDuration();
    // The target is clamped to [0, duration]. On a 90.5 s item, 120 goes to 90.5 and -5 goes to 0.
    // With an unknown length of 0, every seek goes to 0.
    const double target = std::clamp(seconds, 0.0, std::max(d_->knownDuration, 0.0));
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // FLUSH drops queued data so the jump takes effect at once; ACCURATE lands on the exact time
    // instead of a keyframe.
    if (gst_element_seek_simple(d_->playbin.get(), GST_FORMAT_TIME, flags,
                                gint64(target * kNanoseconds)))
        d_->lastPosition = target;  // the position query fails for a moment after a seek
}

void Engine::setVolume(int percent) {
    // For example, 150 becomes 100 and -3 becomes 0.
    d_->volume = std::clamp(percent, 0, 100);
    d_->applyVolume();
}

int Engine::volume() const {
    return d_->volume;
}

void Engine::setMuted(bool muted) {
    d_->muted = muted;
    d_->applyVolume();
}

bool Engine::isMuted() const {
    return d_->muted;
}

EngineState Engine::state() const {
    return d_->state;
}

QString Engine::path() const {
    return d_->path;
}

QString Engine::errorText() const {
    return d_->errorText;
}

std::optional<double> Engine::duration() {
    switch (d_->state) {
        case EngineState::Empty:
            return std::nullopt;
        case EngineState::Failed:
            // A failed item reports 0 rather than nullopt, so callers still get a number.
            return 0.0;
        case EngineState::Opening:
        case EngineState::Playing:
        case EngineState::Paused:
            // A failed query keeps the previous value.
            d_->queryDuration();
            break;
        case EngineState::Stopped:
        case EngineState::Ended:
            break;  // the pipeline no longer knows; the last answer stands
    }
    return d_->knownDuration;
}

double Engine::position() {
    // Opening, Playing and Paused ask the pipeline; every other state gives 0.
    if (!d_->running()) return 0.0;
    gint64 nanoseconds = 0;
    // A failed or negative answer returns the last value, such as the seek target just after a
    // seek.
    if (gst_element_query_position(d_->playbin.get(), GST_FORMAT_TIME, &nanoseconds) &&
        nanoseconds >= 0)
        d_->lastPosition = double(nanoseconds) / kNanoseconds;
    return d_->lastPosition;
}

VideoFrame Engine::frame() const {
    // Locked against takeFrame; the frame is returned by value.
    const std::lock_guard lock(d_->frameMutex);
    return d_->frame;
}

std::uint64_t Engine::failures() const {
    return d_->failures;
}

std::uint64_t Engine::endings() const {
    return d_->endings;
}

void Engine::processMessages() {
    // Cleared first, so a message posted while the loop pops queues another call instead of being
    // missed.
    d_->pumpQueued = false;
    if (!d_->bus) return;
    bool changed = false;
    while (true) {
        const MessagePtr message(gst_bus_pop(d_->bus.get()));
        if (!message) break;
        // handle() comes first in the ||, so it runs for every message even when changed is
        // already true.
        changed = d_->handle(message.get()) || changed;
    }
    // One stateChanged covers the whole batch.
    if (changed) Q_EMIT stateChanged();
}

QString fileUri(const QString& path) {
    // An empty path gives an empty URI, which open() treats as a failure.
    if (path.isEmpty()) return {};
    // From the name's bytes on disk, so that every byte is escaped as it is.
    const QByteArray name = platform::glibFileName(path);
    GError* raw = nullptr;
    // On a conversion error uri is null; the GError is freed, and only the empty result reports
    // the failure.
    const StringPtr uri(gst_filename_to_uri(name.constData(), &raw));
    const ErrorPtr error(raw);
    return uri ? QString::fromUtf8(uri.get()) : QString();
}

}  // namespace dorvella::playback
