// The media engine behind `wmp`: opens one item at a time, plays it, and
// keeps what it is doing as plain state read on the user-interface thread.
// Nothing here knows that GStreamer's playbin does the work (gst_*.cpp do).
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace dorvella {
class TimerSource;
}

namespace dorvella::player {

enum class AudioOutput {
    Desktop,  // the desktop's default output
    Clocked,  // no device: samples are dropped at the pace of the clock (tests, benchmarks)
};

// How long an item may take to open before it counts as failed: long enough
// for a slow share or a large soundfont, short enough that a hung drive does
// not hold up the rest of a playlist left to play overnight.
inline constexpr int kOpenLimitMs = 10000;

// How long a playing item's position may stand still before it counts as
// failed: its drive stopped answering mid-item (nothing on the bus says so).
// As long as the open limit, for the same reasons.
inline constexpr int kStallLimitMs = 10000;

// How many pipelines that were let go of may be left waiting on one drive:
// each has a thread inside a read that has not returned (a drive that does
// not answer) and holds what it had buffered. Past the bound an item on that
// drive is refused at once rather than leave one more, while items on other
// drives play. A pipeline let go of that waits on nothing never counts,
// however long it takes to end.
inline constexpr int kMaxAbandonedPerDrive = 4;
// The same for the whole program, the sound output's waits included: the last
// guard, for playlists spread over many dead drives.
inline constexpr int kMaxAbandoned = 64;

// When the sound output fails (its server went away), the item goes on from
// where it stopped: the desktop output is tried again this often...
inline constexpr int kOutputRetryMs = 1000;
// ...and after this long without it, the item plays on an output that keeps
// the clock's pace without sound, so that the playlist keeps its time.
inline constexpr int kOutputFallbackMs = 4000;
// A playing item whose position has stood still this long while its pipeline
// waits inside the sound output has a frozen output (a hung server keeps its
// socket open and never answers): it goes on at once on the clocked output.
// A call into a playing output returns within a buffer's length (at most
// 0.2 s), and a desktop restarts a sound server within about a second; 3 s
// keeps a frozen output's cost to the playlist below the fallback time.
inline constexpr int kOutputHeldMs = 3000;

struct EngineOptions {
    AudioOutput audio = AudioOutput::Desktop;
    int openLimitMs = kOpenLimitMs;
    int stallLimitMs = kStallLimitMs;
    int maxAbandonedPerDrive = kMaxAbandonedPerDrive;
    int maxAbandoned = kMaxAbandoned;
    int outputRetryMs = kOutputRetryMs;
    int outputFallbackMs = kOutputFallbackMs;
    int outputHeldMs = kOutputHeldMs;
    // The drive that holds a file, from its path alone; the platform's by default.
    std::function<QString(const QString& path)> driveOf = {};
    // The clock and timers the limits above are kept on; the system's by default.
    std::shared_ptr<TimerSource> timers = {};
};

class PipelinePort;
struct PipelineSettings;
struct Mailbox;
// Makes and starts the pipeline of one item, throwing what starting its
// thread throws; tests give a stand-in.
using PipelineFactory = std::function<std::shared_ptr<PipelinePort>(
    std::uint64_t id, const PipelineSettings&, std::shared_ptr<Mailbox>)>;

// Known to Qt's meta-object system so that the states and outcomes print by
// name (QMetaEnum, QTest's failure messages).
Q_NAMESPACE

enum class EngineState {
    Empty,    // nothing loaded
    Opening,  // put, and neither open nor failed yet
    Playing,
    Paused,
    Stopped,  // at the beginning, by the stop command
    Ended,    // at the beginning, after playing to the end
    Failed,   // the item could not be opened or played; errorText() says why
};
Q_ENUM_NS(EngineState)

// How an item came to an end: played to its end, or it could not be opened or played.
enum class ItemOutcome {
    Ended,
    Failed,
};
Q_ENUM_NS(ItemOutcome)

// What the engine is now, told whole by Engine::changed each time it differs.
// The position is not in it: it moves on all the time, and is read when wanted.
struct EngineStatus {
    EngineState state = EngineState::Empty;
    // Why it failed (Failed), or for Playing what is amiss though it plays
    // (no sound output); empty otherwise.
    QString reason = {};
    // Seconds; nullopt when nothing is loaded, while the item is still opening
    // and while it plays without having told its length (yet), 0 for a failed
    // item.
    std::optional<double> duration;
    // The item opened: its path (empty when nothing is loaded) and how many
    // items were opened so far, which tells the same file opened again.
    QString path = {};
    std::uint64_t item = 0;
    // 0..100, on a perceptual (cubic) scale, and whether the sound is off
    // whatever the volume.
    int volume = 50;
    bool muted = false;
    // A frame of the item shows.
    bool hasVideo = false;

    bool operator==(const EngineStatus&) const = default;
};

// The last video frame and the shape it is shown in.
struct VideoFrame {
    QImage image;         // null when there is nothing to show
    double aspect = 0.0;  // display width / height, pixel aspect included
};

class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(const EngineOptions& options = {}, QObject* parent = nullptr);
    // Plays through the pipelines `factory` makes.
    Engine(const EngineOptions& options, PipelineFactory factory, QObject* parent = nullptr);
    ~Engine() override;

    // Opens the file at `path` and starts it from its beginning, replacing the
    // current item. Returns at once: the item is Opening until it plays or
    // fails; one that does neither within the open limit fails.
    void open(const QString& path);
    // Back to nothing loaded.
    void unload();

    // Transport; each does nothing in a state where it makes no sense.
    void play();
    void pause();
    void stop();
    void seek(double seconds);

    // 0..100, on a perceptual (cubic) scale.
    void setVolume(int percent);
    int volume() const;
    void setMuted(bool muted);
    bool isMuted() const;

    // What changed last told, as it is now.
    EngineStatus status() const;
    EngineState state() const;
    QString path() const;
    // Why the current item failed, in words for the user.
    QString errorText() const;
    // The reason that goes with the state: errorText() for Failed, for Playing
    // what is amiss though it plays, empty otherwise.
    QString reason() const;

    // Seconds; nullopt when nothing is loaded, while the item is still opening
    // and while it plays without having told its length (yet), 0 for a failed
    // item. What the pipeline last answered (a length that is refined while the
    // item plays, too): never waits for it.
    std::optional<double> duration() const;
    // Seconds from the beginning; 0 unless playing or paused.
    double position() const;
    VideoFrame frame() const;
    // The size, in device pixels, of the area the video is shown in: frames
    // come scaled to it, the picture's shape kept with black bars, so that
    // they are painted one to one. Empty: frames come at their own size.
    void setVideoSize(QSize devicePixels);

    // Pipelines let go of whose threads have not ended yet: those stuck in a
    // call that has not returned, and for a moment those that stop normally.
    int abandoned() const;

Q_SIGNALS:
    // What the engine is now, once at the end of each call that changed it
    // (a command, a report of its pipeline, a limit reached), however many
    // steps the call took; also for each new item opened, even when the one
    // before was opening too (its `item` differs).
    void changed(const dorvella::player::EngineStatus& now);
    // After changed: once for each item that failed or played to its end.
    void itemFinished(dorvella::player::ItemOutcome outcome);
    // A new video frame of the item is ready; a frame cleared is told by
    // changed (hasVideo).
    void frameChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The escaped file URI of a local path, made from the file name's bytes; empty
// when the path cannot be turned into one.
QString fileUri(const QString& path);

// Starts the media framework's own start-up (reading its plug-in registry,
// a third of the program's) on a thread of its own and returns at once, so
// that it runs while the window is built on the other core; the first engine
// made waits for it to end. For the program's start; calling it is optional.
void startMediaFramework();

}  // namespace dorvella::player
