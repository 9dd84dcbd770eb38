// The media engine behind `wmp`: opens one item at a time, plays it, and
// keeps what it is doing as plain state read on the user-interface thread.
// Only engine.cpp knows that GStreamer's playbin does the work.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace dorvella::playback {

enum class AudioOutput {
    Desktop,  // the desktop's default output
    Clocked,  // no device: samples are dropped at the pace of the clock (tests, benchmarks)
};

struct EngineOptions {
    AudioOutput audio = AudioOutput::Desktop;
    // The longest open() waits for an item to open or fail.
    int openTimeoutMs = 2000;
};

enum class EngineState {
    Empty,    // nothing loaded
    Opening,  // opened but not ready yet (open() gave up waiting)
    Playing,
    Paused,
    Stopped,  // at the beginning, by the stop command
    Ended,    // at the beginning, after playing to the end
    Failed,   // the item could not be opened or played; errorText() says why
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
    ~Engine() override;

    // Opens the file at `path` and starts it from its beginning, replacing the
    // current item. Returns once it has opened (its duration known), failed or
    // ended, or after the open timeout. Never runs the Qt event loop.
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

    EngineState state() const;
    QString path() const;
    // Why the current item failed, in words for the user.
    QString errorText() const;

    // Seconds; nullopt when nothing is loaded, 0 for a failed item. Asks the
    // pipeline each time; keeps the last known value when it cannot answer.
    std::optional<double> duration();
    // Seconds from the beginning; 0 unless playing or paused.
    double position();
    VideoFrame frame() const;

    // How many items failed to open or play, and how many played to their end.
    std::uint64_t failures() const;
    std::uint64_t endings() const;

    // Handles what the pipeline reported since the last call. Runs by itself
    // through a queued call whenever a report arrives; calling it is harmless.
    void processMessages();

Q_SIGNALS:
    // The state, the error text or the duration changed.
    void stateChanged();
    // A new video frame is ready (or the frame was cleared).
    void frameChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The escaped file URI of a local path, made from the file name's bytes; empty
// when the path cannot be turned into one.
QString fileUri(const QString& path);

}  // namespace dorvella::playback
