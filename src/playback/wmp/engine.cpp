// The GStreamer adapter: the one file that talks to GStreamer. Each item gets
// a fresh playbin driven by a thread of its own, so that nothing that may wait
// on storage (opening the file, queries, state changes) runs on the UI thread.
// Video comes back through an appsink as RGBx frames of the video area's size,
// copied into QImages; bus messages are copied into plain reports on the
// thread that posts them and handed to the UI thread through queued calls,
// tagged with their pipeline so that reports of an item that is gone are
// dropped.
#include "engine.h"

#include "platform/filename.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/streamvolume.h>
#include <gst/gst.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dorvella::playback {

namespace {

// Owners for the GStreamer and GLib handles this file touches.
struct ObjectUnref {
    void operator()(void* object) const noexcept { gst_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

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
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagText = 1u << 2;
constexpr guint kPlayFlagSoftVolume = 1u << 4;
// The video sink brings its own scaler and converter (makeVideoSink): playbin
// then adds none of its own in front of it, which would double the work and
// the caps negotiation of every item.
constexpr guint kPlayFlagNativeVideo = 1u << 6;

constexpr double kNanoseconds = 1e9;

// gst_init once for the process; the text says why it failed, if it did.
const QString& initialise() {
    static const QString failure = [] {
        GError* raw = nullptr;
        if (gst_init_check(nullptr, nullptr, &raw)) return QString();
        const ErrorPtr error(raw);
        return QStringLiteral("GStreamer cannot start: %1")
            .arg(QString::fromUtf8(error ? error->message : "unknown error"));
    }();
    return failure;
}

QString fromUtf8(const gchar* text) {
    return QString::fromUtf8(text ? text : "");
}

// How often a playing pipeline's thread asks for the position and length.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// --- the sinks ---------------------------------------------------------------

// The last step of making a sink bin whose elements are added and linked: a
// ghost "sink" pad on the first element. The bin, floating; null, with the
// bin let go of, when the linking failed.
GstElement* finishSinkBin(GstElement* bin, GstElement* first, bool linked) {
    GstPad* target = gst_element_get_static_pad(first, "sink");
    linked = linked && gst_element_add_pad(bin, gst_ghost_pad_new("sink", target));
    gst_object_unref(target);
    if (!linked) {
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    return bin;
}

// The element named `name` inside playbin's sink bin `sinkProperty`
// ("video-sink", "audio-sink"); null when the sink is not ours or has none.
ObjectPtr<GstElement> sinkChild(GstElement* playbin, const char* sinkProperty, const char* name) {
    GstElement* sink = nullptr;
    g_object_get(playbin, sinkProperty, &sink, nullptr);
    const ObjectPtr<GstElement> owned(sink);
    if (!sink || !GST_IS_BIN(sink)) return nullptr;
    return ObjectPtr<GstElement>(gst_bin_get_by_name(GST_BIN(sink), name));
}

// --- the video sink ---------------------------------------------------------
// videoscale ! capsfilter ! videoconvert ! appsink: the picture is scaled to
// the video area's size in the decoder's own format, before anything is
// converted, so only the pixels that are shown are converted to RGB, copied
// and painted (a 1080p film shown 250 pixels wide would otherwise convert two
// million pixels a frame and throw most of them away).

constexpr const char* kVideoSizeFilter = "size";

// What the scaler is asked for: the area's size with square pixels, the
// picture's shape kept by black bars; anything when the area is not known.
CapsPtr videoSizeCaps(QSize devicePixels) {
    if (devicePixels.width() < 2 || devicePixels.height() < 2)
        return CapsPtr(gst_caps_new_empty_simple("video/x-raw"));
    return CapsPtr(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, devicePixels.width(),
                                       "height", G_TYPE_INT, devicePixels.height(),
                                       "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
}

// A new, floating video sink that hands RGBx frames of `devicePixels` to the
// callbacks; null when even an appsink cannot be made.
GstElement* makeVideoSink(QSize devicePixels, GstAppSinkCallbacks callbacks, gpointer data) {
    GstElement* sink = gst_element_factory_make("appsink", "video");
    if (!sink) return nullptr;
    const CapsPtr rgb(gst_caps_from_string("video/x-raw,format=RGBx"));
    g_object_set(sink, "caps", rgb.get(), "sync", TRUE, "max-buffers", 2u, "drop", TRUE,
                 "enable-last-sample", FALSE, nullptr);
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, data, nullptr);

    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* size = gst_element_factory_make("capsfilter", kVideoSizeFilter);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    if (!scale || !size || !convert) {  // frames at their own size, as playbin converts them
        for (GstElement* made : {scale, size, convert})
            if (made) gst_object_unref(gst_object_ref_sink(made));
        return sink;
    }
    const CapsPtr caps = videoSizeCaps(devicePixels);
    g_object_set(size, "caps", caps.get(), nullptr);
    GstElement* bin = gst_bin_new("video-sink");
    gst_bin_add_many(GST_BIN(bin), scale, size, convert, sink, nullptr);
    // Linked without asking each element which caps it could take: the
    // answer for a converter is every format there is, and working it out
    // costs more than the rest of the sink. The caps meet once media flows.
    const auto link = [](GstElement* from, GstElement* to) {
        return gst_element_link_pads_full(from, "src", to, "sink", GST_PAD_LINK_CHECK_NOTHING);
    };
    return finishSinkBin(bin, scale,
                         link(scale, size) && link(size, convert) && link(convert, sink));
}

// Asks the video sink of `playbin` for frames of `devicePixels` from now on.
void setVideoSinkSize(GstElement* playbin, QSize devicePixels) {
    const ObjectPtr<GstElement> size = sinkChild(playbin, "video-sink", kVideoSizeFilter);
    if (!size) return;
    const CapsPtr caps = videoSizeCaps(devicePixels);
    g_object_set(size.get(), "caps", caps.get(), nullptr);
}

// --- the audio sink ---------------------------------------------------------
// volume ! sink: the volume and mute controls, then the desktop's default
// output (autoaudiosink) or, for tests, a fake sink that keeps the clock's pace.

constexpr const char* kVolumeName = "volume";

// A new, floating audio sink; null when its elements cannot be made (playbin
// then picks its own, without a volume control).
GstElement* makeAudioSink(AudioOutput output) {
    GstElement* volume = gst_element_factory_make("volume", kVolumeName);
    GstElement* sink = output == AudioOutput::Clocked
                           ? gst_element_factory_make("fakesink", "audio")
                           : gst_element_factory_make("autoaudiosink", "audio");
    if (!volume || !sink) {
        for (GstElement* made : {volume, sink})
            if (made) gst_object_unref(gst_object_ref_sink(made));
        return nullptr;
    }
    if (output == AudioOutput::Clocked) g_object_set(sink, "sync", TRUE, nullptr);
    GstElement* bin = gst_bin_new("audio-sink");
    gst_bin_add_many(GST_BIN(bin), volume, sink, nullptr);
    return finishSinkBin(bin, volume, gst_element_link(volume, sink));
}

// What a pipeline tells the engine, copied off its bus on whichever thread
// posted it, so that nothing of GStreamer's crosses to the UI thread.
struct Report {
    enum class Kind { Opened, Failed, Ended, MissingPlugin, Frame, ThreadEnded, DurationChanged };
    Kind kind;
    QString text;  // Failed: the error; MissingPlugin: what is missing
    QString caps;  // MissingPlugin: the caps nobody could handle
    bool missingPluginError = false;
};

// Where every pipeline hands things to the engine. Shared with the
// pipelines, which may outlive the engine: once it is gone they post into
// nothing.
struct Mailbox {
    std::mutex mutex;
    QObject* context = nullptr;                                 // the engine; null once it is gone
    std::function<void(std::uint64_t, const Report&)> deliver;  // runs on the UI thread
    std::uint64_t shown = 0;  // the pipeline whose frames are shown
    VideoFrame frame;
    bool framePending = false;

    void post(std::uint64_t id, Report report) {
        const std::lock_guard lock(mutex);
        postLocked(id, std::move(report));
    }

    void postLocked(std::uint64_t id, Report report) {
        if (!context) return;
        QMetaObject::invokeMethod(
            context, [deliver = deliver, id, report = std::move(report)] { deliver(id, report); },
            Qt::QueuedConnection);
    }

    void takeFrame(std::uint64_t id, VideoFrame copy) {
        const std::lock_guard lock(mutex);
        if (id != shown) return;  // a late frame of an item that is gone
        frame = std::move(copy);
        if (framePending) return;
        framePending = true;
        postLocked(id, Report{Report::Kind::Frame, {}, {}, false});
    }

    // Shows frames of `id` from now on (0: none), and forgets the last one.
    void show(std::uint64_t id) {
        const std::lock_guard lock(mutex);
        shown = id;
        frame = VideoFrame{};
    }
};

struct PipelineSettings {
    AudioOutput audio = AudioOutput::Desktop;
    int volume = 50;
    bool muted = false;
    QSize videoSize;  // the video area in device pixels
};

// One item's playbin and the thread that drives it. Every call that may wait
// (state changes, which open the file; queries; seeks) runs on that thread,
// in the order sent, never on the UI thread. A call stuck on storage that
// does not answer holds only this thread: the engine then abandons the
// pipeline, which lets go of everything once the call returns, if ever.
class Pipeline {
public:
    using Command = std::function<void(Pipeline&)>;

    static std::shared_ptr<Pipeline> start(std::uint64_t id, std::shared_ptr<Mailbox> mailbox,
                                           const PipelineSettings& settings) {
        std::shared_ptr<Pipeline> pipeline(new Pipeline(id, std::move(mailbox), settings));
        // Detached, holding its own reference: nobody ever waits for a thread
        // that may be stuck in open() for good.
        std::thread([pipeline] { pipeline->run(); }).detach();
        return pipeline;
    }

    ~Pipeline() = default;
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    std::uint64_t id() const { return id_; }

    void send(Command command) {
        {
            const std::lock_guard lock(mutex_);
            if (retiring_) return;
            commands_.push_back(std::move(command));
        }
        wake_.notify_one();
    }

    // Drops the commands not run yet, stops and lets go of everything once
    // the one running (if any) returns; then the thread ends. What it reports
    // from now on is dropped.
    void retire() {
        silenced_ = true;
        {
            const std::lock_guard lock(mutex_);
            retiring_ = true;
            commands_.clear();  // nothing more to open or play
        }
        wake_.notify_one();
    }

    bool threadEnded() const { return threadEnded_; }

    // What the thread last read; negative while unknown.
    double position() const {
        const std::lock_guard lock(positionMutex_);
        return position_;
    }
    double duration() const { return duration_; }

    // --- commands: run on the pipeline's thread ---------------------------

    void play(const QByteArray& uri) {
        if (!playbin_) return;
        g_object_set(playbin_.get(), "uri", uri.constData(), nullptr);
        changeState(GST_STATE_PLAYING);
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
            report({Report::Kind::Failed, QStringLiteral("it cannot be opened"), {}, false});
        } else if (result == GST_STATE_CHANGE_NO_PREROLL && target >= GST_STATE_PAUSED) {
            opened();
        }
    }

    // The UI thread's side of a seek: from now on the position reads as the
    // target until the seek has been made, whatever a poll in flight finds.
    void seekSent(double seconds) {
        const std::lock_guard lock(positionMutex_);
        ++seeksPending_;
        position_ = seconds;
    }

    void seek(double seconds) {
        if (playbin_) {
            const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
            gst_element_seek_simple(playbin_.get(), GST_FORMAT_TIME, flags,
                                    gint64(seconds * kNanoseconds));
        }
        const std::lock_guard lock(positionMutex_);
        --seeksPending_;
        position_ = seconds;  // the position query fails for a moment after a seek
    }

    void setVideoSize(QSize devicePixels) {
        if (playbin_) setVideoSinkSize(playbin_.get(), devicePixels);
    }

    void setVolume(int percent, bool muted) {
        if (!playbin_) return;
        const ObjectPtr<GstElement> volume = sinkChild(playbin_.get(), "audio-sink", kVolumeName);
        if (!volume) return;
        // The slider is perceptual (cubic), the element's factor linear.
        const double linear = gst_stream_volume_convert_volume(
            GST_STREAM_VOLUME_FORMAT_CUBIC, GST_STREAM_VOLUME_FORMAT_LINEAR, percent / 100.0);
        g_object_set(volume.get(), "volume", linear, "mute", muted ? TRUE : FALSE, nullptr);
    }

private:
    Pipeline(std::uint64_t id, std::shared_ptr<Mailbox> mailbox, const PipelineSettings& settings)
        : id_(id), mailbox_(std::move(mailbox)), settings_(settings) {}

    void report(Report what) {
        if (!silenced_) mailbox_->post(id_, std::move(what));
    }

    void run() {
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
                Command command = std::move(commands_.front());
                commands_.pop_front();
                lock.unlock();
                command(*this);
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
        mailbox_->post(id_, Report{Report::Kind::ThreadEnded, {}, {}, false});
    }

    void build() {
        GstElement* made = gst_element_factory_make("playbin", nullptr);
        if (!made) {
            report({Report::Kind::Failed,
                    QStringLiteral("GStreamer's playbin element is not installed"),
                    {},
                    false});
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
        callbacks.new_preroll = &Pipeline::onPreroll;
        callbacks.new_sample = &Pipeline::onSample;
        if (GstElement* sink = makeVideoSink(settings_.videoSize, callbacks, this)) {
            if (GST_IS_BIN(sink))
                g_object_set(playbin_.get(), "flags", flags | kPlayFlagNativeVideo, nullptr);
            g_object_set(playbin_.get(), "video-sink", sink, nullptr);  // takes the floating ref
        }
        if (GstElement* sink = makeAudioSink(settings_.audio))
            g_object_set(playbin_.get(), "audio-sink", sink, nullptr);  // takes the floating ref
        setVolume(settings_.volume, settings_.muted);

        bus_.reset(gst_element_get_bus(playbin_.get()));
        gst_bus_set_sync_handler(bus_.get(), &Pipeline::onBusMessage, this, nullptr);
    }

    void tearDown() {
        // Stopping joins the streaming threads, so no callback outlives this.
        if (playbin_) gst_element_set_state(playbin_.get(), GST_STATE_NULL);
        if (bus_) gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
        bus_.reset();
        playbin_.reset();
    }

    bool queryDuration() {
        gint64 nanoseconds = 0;
        if (!gst_element_query_duration(playbin_.get(), GST_FORMAT_TIME, &nanoseconds) ||
            nanoseconds < 0)
            return false;
        const double seconds = double(nanoseconds) / kNanoseconds;
        // Told only when it changes: some formats refine their length as they play.
        if (duration_.exchange(seconds) != seconds)
            report({Report::Kind::DurationChanged, {}, {}, false});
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

    // Preroll is done: the item is open, and its length known if it has one.
    void opened() {
        poll();
        report({Report::Kind::Opened, {}, {}, false});
    }

    // --- streaming threads, or this pipeline's own -------------------------

    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        static_cast<Pipeline*>(data)->handle(message);
        // Everything needed has been copied out. A handler that drops a
        // message owns it.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void handle(GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                GError* raw = nullptr;
                gst_message_parse_error(message, &raw, nullptr);
                const ErrorPtr error(raw);
                Report failed{Report::Kind::Failed, {}, {}, false};
                failed.text = error ? fromUtf8(error->message).trimmed() : QString();
                failed.missingPluginError = error && g_error_matches(error.get(), GST_CORE_ERROR,
                                                                     GST_CORE_ERROR_MISSING_PLUGIN);
                report(std::move(failed));
                break;
            }
            case GST_MESSAGE_EOS:
                report({Report::Kind::Ended, {}, {}, false});
                break;
            case GST_MESSAGE_ASYNC_DONE:
                // Queried on this pipeline's thread, never here on a streaming thread.
                send([](Pipeline& self) { self.opened(); });
                break;
            case GST_MESSAGE_ELEMENT:
                if (gst_is_missing_plugin_message(message)) {
                    Report missing{Report::Kind::MissingPlugin, {}, {}, false};
                    const StringPtr description(
                        gst_missing_plugin_message_get_description(message));
                    missing.text = fromUtf8(description.get());
                    const GstStructure* details = gst_message_get_structure(message);
                    const GValue* detail = gst_structure_get_value(details, "detail");
                    if (detail && GST_VALUE_HOLDS_CAPS(detail)) {
                        const StringPtr caps(gst_caps_to_string(gst_value_get_caps(detail)));
                        missing.caps = fromUtf8(caps.get());
                    } else {
                        missing.caps = missing.text;
                    }
                    report(std::move(missing));
                }
                break;
            case GST_MESSAGE_CLOCK_LOST:
                // The audio device went away: pick a new clock.
                send([](Pipeline& self) {
                    if (!self.polling_ || !self.playbin_) return;
                    gst_element_set_state(self.playbin_.get(), GST_STATE_PAUSED);
                    gst_element_set_state(self.playbin_.get(), GST_STATE_PLAYING);
                });
                break;
            default:
                break;
        }
    }

    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data) {
        static_cast<Pipeline*>(data)->takeFrame(SamplePtr(gst_app_sink_pull_preroll(sink)));
        return GST_FLOW_OK;
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        static_cast<Pipeline*>(data)->takeFrame(SamplePtr(gst_app_sink_pull_sample(sink)));
        return GST_FLOW_OK;
    }

    void takeFrame(SamplePtr sample) {
        if (!sample || silenced_) return;
        GstCaps* caps = gst_sample_get_caps(sample.get());
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        GstVideoInfo info;
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return;
        MappedFrame mapped(&info, buffer);
        if (!mapped.mapped()) return;
        const int width = GST_VIDEO_FRAME_WIDTH(mapped.get());
        const int height = GST_VIDEO_FRAME_HEIGHT(mapped.get());
        if (width <= 0 || height <= 0) return;
        const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(mapped.get(), 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(mapped.get(), 0);
        VideoFrame copy;
        copy.image = QImage(pixels, width, height, stride, QImage::Format_RGBX8888).copy();
        const int parN = GST_VIDEO_INFO_PAR_N(&info);
        const int parD = GST_VIDEO_INFO_PAR_D(&info);
        copy.aspect =
            (double(width) * (parN > 0 ? parN : 1)) / (double(height) * (parD > 0 ? parD : 1));
        mailbox_->takeFrame(id_, std::move(copy));
    }

    const std::uint64_t id_;
    const std::shared_ptr<Mailbox> mailbox_;
    const PipelineSettings settings_;

    // This pipeline's thread only.
    ObjectPtr<GstElement> playbin_;
    ObjectPtr<GstBus> bus_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Command> commands_;  // guarded by mutex_
    bool retiring_ = false;         // guarded by mutex_

    std::atomic<bool> polling_{false};
    std::atomic<bool> silenced_{false};
    std::atomic<bool> threadEnded_{false};
    std::atomic<double> duration_{-1.0};
    mutable std::mutex positionMutex_;
    double position_ = 0.0;  // guarded by positionMutex_
    int seeksPending_ = 0;   // guarded by positionMutex_
};

}  // namespace

struct Engine::Impl {
    Engine* owner;
    EngineOptions options;
    QString setupError;
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    std::shared_ptr<Pipeline> pipeline;  // the current item's; null when none
    // Pipelines retired while their thread may be stuck in a call that does
    // not return; they leave once their thread ends.
    std::vector<std::shared_ptr<Pipeline>> abandoned;
    std::uint64_t lastId = 0;
    QTimer openLimit;

    // Plain state, UI thread only.
    EngineState state = EngineState::Empty;
    QString path;
    QString errorText;
    QString missingDescription;  // first missing plug-in of this item
    QString missingCaps;
    double knownDuration = 0.0;  // kept once the item is stopped or ended
    // What the signals last told, so that each tells only a change.
    EngineState toldState = EngineState::Empty;
    QString toldReason;
    std::optional<double> toldDuration;
    bool newItem = false;               // put since the last signals
    std::vector<ItemOutcome> finished;  // not told yet
    int volume = 50;
    bool muted = false;
    QSize videoSize;  // the video area in device pixels, for every pipeline made

    Impl(Engine* engine, const EngineOptions& engineOptions)
        : owner(engine), options(engineOptions) {
        setupError = initialise();
        if (setupError.isEmpty()) {
            const ObjectPtr<GstElementFactory> playbin(gst_element_factory_find("playbin"));
            if (!playbin)
                setupError = QStringLiteral("GStreamer's playbin element is not installed");
        }
        mailbox->context = owner;
        mailbox->deliver = [this](std::uint64_t id, const Report& report) { receive(id, report); };
        openLimit.setSingleShot(true);
        QObject::connect(&openLimit, &QTimer::timeout, owner, [this] { openingTakesTooLong(); });
    }

    ~Impl() {
        {
            const std::lock_guard lock(mailbox->mutex);
            mailbox->context = nullptr;
        }
        // Never waits: a pipeline stuck in a call is left to its thread.
        retire();
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    bool running() const {
        return state == EngineState::Opening || state == EngineState::Playing ||
               state == EngineState::Paused;
    }

    void send(Pipeline::Command command) {
        if (pipeline) pipeline->send(std::move(command));
    }

    void clearFrame() {
        mailbox->show(0);
        Q_EMIT owner->frameChanged();
    }

    // Lets go of the current pipeline. One that has not opened yet may be
    // stuck in the open, and counts against the bound until its thread ends.
    void retire() {
        if (!pipeline) return;
        pipeline->retire();
        if (state == EngineState::Opening) abandoned.push_back(pipeline);
        pipeline.reset();
    }

    void forgetEndedThreads() {
        abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(),
                                       [](const auto& p) { return p->threadEnded(); }),
                        abandoned.end());
    }

    void startOpening() {
        state = EngineState::Opening;
        openLimit.start(options.openLimitMs);
    }

    void open(const QString& file) {
        retire();
        openLimit.stop();
        clearFrame();
        knownDuration = 0.0;
        errorText.clear();
        missingDescription.clear();
        missingCaps.clear();
        path = file;
        state = EngineState::Opening;
        newItem = true;
        if (!setupError.isEmpty()) return fail(setupError);
        const QByteArray uri = fileUri(file).toUtf8();
        if (uri.isEmpty())
            return fail(QStringLiteral("the name cannot be turned into a file address"));
        forgetEndedThreads();
        if (int(abandoned.size()) >= options.maxAbandoned)
            return fail(QStringLiteral("the drives of earlier items are not responding"));

        pipeline = Pipeline::start(++lastId, mailbox,
                                   PipelineSettings{options.audio, volume, muted, videoSize});
        mailbox->show(pipeline->id());
        startOpening();
        send([uri](Pipeline& p) { p.play(uri); });
    }

    void openingTakesTooLong() {
        if (state != EngineState::Opening) return;
        fail(QStringLiteral("it did not open within %1 seconds; its drive may not be responding")
                 .arg(options.openLimitMs / 1000.0));
        publish();
    }

    // Tells what changed since the last time: the duration, the state, then
    // the items that finished.
    void publish() {
        const std::optional<double> seconds = owner->duration();
        if (seconds != toldDuration) {
            toldDuration = seconds;
            Q_EMIT owner->durationChanged(seconds);
        }
        const QString reason = state == EngineState::Failed ? errorText : QString();
        if (newItem || state != toldState || reason != toldReason) {
            newItem = false;
            toldState = state;
            toldReason = reason;
            Q_EMIT owner->stateChanged(state, reason);
        }
        for (const std::vector<ItemOutcome> outcomes = std::exchange(finished, {});
             const ItemOutcome outcome : outcomes)
            Q_EMIT owner->itemFinished(outcome);
    }

    void fail(const QString& why) {
        errorText = why;
        finished.push_back(ItemOutcome::Failed);
        openLimit.stop();
        // An item still opening may be stuck there for good: give up its
        // pipeline. Otherwise NULL lets go of the file at once.
        if (state == EngineState::Opening) {
            retire();
        } else {
            send([](Pipeline& p) { p.changeState(GST_STATE_NULL); });
        }
        state = EngineState::Failed;
        knownDuration = 0.0;
        clearFrame();
    }

    // Played to its end: back at the beginning, stopped, the length kept, the
    // file let go of.
    void end() {
        knownDuration = lengthNow();
        state = EngineState::Ended;
        finished.push_back(ItemOutcome::Ended);
        send([](Pipeline& p) { p.changeState(GST_STATE_READY); });
        clearFrame();
    }

    double lengthNow() const {
        const double seconds = pipeline ? pipeline->duration() : -1.0;
        return seconds >= 0.0 ? seconds : knownDuration;
    }

    QString describe(const Report& error) const {
        if (error.missingPluginError || !missingCaps.isEmpty()) {
            if (missingCaps.startsWith(QLatin1String("audio/x-midi-event"))) {
                // The synthesizer declines MIDI when it finds no soundfont, and the
                // error then blames a missing plug-in.
                const ObjectPtr<GstElementFactory> synth(gst_element_factory_find("fluiddec"));
                return synth ? QStringLiteral("no General MIDI soundfont is installed")
                             : QStringLiteral("the MIDI synthesizer plug-in is not installed");
            }
            if (!missingDescription.isEmpty())
                return QStringLiteral("a plug-in is missing (%1)").arg(missingDescription);
        }
        return error.text.isEmpty() ? QStringLiteral("unknown error") : error.text;
    }

    void receive(std::uint64_t id, const Report& report) {
        if (report.kind == Report::Kind::ThreadEnded) {
            forgetEndedThreads();
            return;
        }
        if (report.kind == Report::Kind::Frame) {
            // Whichever item it came from: the next frame may be announced again.
            {
                const std::lock_guard lock(mailbox->mutex);
                mailbox->framePending = false;
            }
            Q_EMIT owner->frameChanged();
            return;
        }
        // Reports of an item that is gone, even those already queued, are dropped.
        if (!pipeline || id != pipeline->id()) return;
        switch (report.kind) {
            case Report::Kind::Frame:
            case Report::Kind::ThreadEnded:
                return;
            case Report::Kind::DurationChanged:
                break;
            case Report::Kind::MissingPlugin:
                if (missingCaps.isEmpty()) {
                    missingDescription = report.text;
                    missingCaps = report.caps;
                }
                return;
            case Report::Kind::Failed:
                // Only the first error of an item says what went wrong; the rest
                // follow from it.
                if (!running()) return;
                fail(describe(report));
                break;
            case Report::Kind::Ended:
                if (!running()) return;
                end();
                break;
            case Report::Kind::Opened:
                if (state != EngineState::Opening) return;
                openLimit.stop();
                state = EngineState::Playing;
                break;
        }
        publish();
    }

    void applyVolume() {
        send([v = volume, m = muted](Pipeline& p) { p.setVolume(v, m); });
    }
};

Engine::Engine(const EngineOptions& options, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, options)) {}

Engine::~Engine() = default;

void Engine::open(const QString& path) {
    d_->open(path);
    d_->publish();
}

void Engine::unload() {
    d_->openLimit.stop();
    d_->retire();
    d_->clearFrame();
    d_->path.clear();
    d_->errorText.clear();
    d_->knownDuration = 0.0;
    d_->state = EngineState::Empty;
    d_->publish();
}

void Engine::play() {
    switch (d_->state) {
        case EngineState::Stopped:
        case EngineState::Ended:
            if (!d_->pipeline) {  // stopped before it opened
                d_->open(d_->path);
                d_->publish();
                return;
            }
            // Back from the beginning: the file is opened again, which may
            // take as long as the first time.
            d_->mailbox->show(d_->pipeline->id());
            d_->startOpening();
            break;
        case EngineState::Paused:
            d_->state = EngineState::Playing;
            break;
        default:
            return;
    }
    d_->send([](Pipeline& p) { p.changeState(GST_STATE_PLAYING); });
    d_->publish();
}

void Engine::pause() {
    if (d_->state != EngineState::Playing) return;
    d_->state = EngineState::Paused;
    d_->send([](Pipeline& p) { p.changeState(GST_STATE_PAUSED); });
    d_->publish();
}

void Engine::stop() {
    if (!d_->running()) return;
    if (d_->state == EngineState::Opening) {
        // Nothing to keep of an item that never opened.
        d_->openLimit.stop();
        d_->retire();
    } else {
        d_->knownDuration = d_->lengthNow();
        d_->send([](Pipeline& p) { p.changeState(GST_STATE_READY); });
    }
    d_->state = EngineState::Stopped;
    d_->clearFrame();
    d_->publish();
}

void Engine::seek(double seconds) {
    if (d_->state != EngineState::Playing && d_->state != EngineState::Paused) return;
    if (!d_->pipeline) return;
    const double target = std::clamp(seconds, 0.0, std::max(d_->lengthNow(), 0.0));
    d_->pipeline->seekSent(target);
    d_->send([target](Pipeline& p) { p.seek(target); });
}

void Engine::setVolume(int percent) {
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

std::optional<double> Engine::duration() const {
    switch (d_->state) {
        case EngineState::Empty:
        case EngineState::Opening:
            return std::nullopt;
        case EngineState::Failed:
            return 0.0;
        case EngineState::Playing:
        case EngineState::Paused:
            return std::max(d_->lengthNow(), 0.0);
        case EngineState::Stopped:
        case EngineState::Ended:
            break;  // the pipeline no longer knows; the last answer stands
    }
    return d_->knownDuration;
}

double Engine::position() const {
    if (d_->state != EngineState::Playing && d_->state != EngineState::Paused) return 0.0;
    return d_->pipeline ? std::max(d_->pipeline->position(), 0.0) : 0.0;
}

VideoFrame Engine::frame() const {
    const std::lock_guard lock(d_->mailbox->mutex);
    return d_->mailbox->frame;
}

void Engine::setVideoSize(QSize devicePixels) {
    if (devicePixels == d_->videoSize) return;
    d_->videoSize = devicePixels;
    d_->send([devicePixels](Pipeline& p) { p.setVideoSize(devicePixels); });
}

int Engine::abandoned() const {
    d_->forgetEndedThreads();
    return int(d_->abandoned.size());
}

void startMediaFramework() {
    // initialise() is a function-local static: an engine made meanwhile waits
    // for this thread's call to end instead of starting another.
    std::thread([] { initialise(); }).detach();
}

QString fileUri(const QString& path) {
    if (path.isEmpty()) return {};
    // From the name's bytes on disk, so that every byte is escaped as it is.
    const QByteArray name = platform::glibFileName(path);
    GError* raw = nullptr;
    const StringPtr uri(gst_filename_to_uri(name.constData(), &raw));
    const ErrorPtr error(raw);
    return uri ? QString::fromUtf8(uri.get()) : QString();
}

}  // namespace dorvella::playback
