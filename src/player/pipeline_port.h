// What the engine's state machine sees of one item's pipeline: the commands it
// gives, the few values it reads, and the plain reports that come back. The
// real pipeline (gst_pipeline.cpp) runs each command on a thread of its own;
// tests give the state machine a stand-in.
#pragma once

#include "engine.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace dorvella::player {

// One run of an item: from an open, a Play after Stop or after its end, or a
// Stop, to the next of these. Every command carries the run it belongs to and
// every report the run it came from, so that what an earlier run said, even
// already on its way, is dropped.
using Run = std::uint64_t;

// What a pipeline tells the engine, copied off its bus on whichever thread
// posted it, so that nothing of the media framework's crosses to the UI thread.
struct Report {
    enum class Kind {
        Opened,           // prerolled: open, and its length known if it has one
        Failed,           // the file could not be opened or played
        OutputFailed,     // the sound output could not open or went away
        NoOutput,         // opening: the desktop has no sound output; it plays silently
        Ended,            // played to its end
        DurationChanged,  // the length changed while playing
        Frame,            // a new video frame waits in the mailbox
        ThreadEnded,      // the pipeline let go of everything; its thread is gone
    };
    Kind kind;
    QString text;  // Failed, OutputFailed: why, in words for the user
};

// Where a pipeline waits at this moment, read from what its threads are
// inside: a read of its file (its drive has not answered yet), a call into
// the sound output that has been there longer than a call there takes (its
// server has not answered), or neither. A read wins over the output: an
// output that waits for data waits on the read.
enum class WaitsIn {
    Nothing,
    Source,
    Output,
};

struct PipelineSettings {
    AudioOutput audio = AudioOutput::Desktop;
    int volume = 50;
    bool muted = false;
    QSize videoSize;  // the video area in device pixels
};

class PipelinePort {
public:
    virtual ~PipelinePort() = default;

    virtual std::uint64_t id() const = 0;

    // Commands, run in the order given, never on the caller's thread.
    // Opens `uri` and plays it from `startAt` seconds.
    virtual void open(Run run, const QByteArray& uri, double startAt) = 0;
    virtual void pause(Run run) = 0;
    virtual void resume(Run run) = 0;
    // Back to the beginning, the file let go of; resume opens it again.
    virtual void rewind(Run run) = 0;
    virtual void seek(Run run, double seconds) = 0;
    virtual void setVolume(int percent, bool muted) = 0;
    virtual void setVideoSize(QSize devicePixels) = 0;
    // Drops the commands not run yet, lets go of everything once the one
    // running returns (if ever), then ends the thread. Says nothing more.
    virtual void retire() = 0;

    // What the pipeline last read: seconds, negative while unknown.
    virtual double position() const = 0;
    virtual double duration() const = 0;
    virtual bool threadEnded() const = 0;
    // Where the pipeline waits now; never waits to tell.
    virtual WaitsIn waitsIn() const = 0;
};

// Hands a report of pipeline `id` in run `run` to the engine, on the UI thread.
using ReportSink = std::function<void(std::uint64_t id, Run run, const Report& report)>;

}  // namespace dorvella::player
