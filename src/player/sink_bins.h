// The sinks each playbin gets: the video scaled to the video area and copied
// into QImages, and the sound through our own volume control.
#pragma once

#include "engine.h"
#include "gst_handles.h"

#include <gst/app/gstappsink.h>

#include <QSize>

#include <atomic>
#include <chrono>
#include <memory>

namespace dorvella::player {

// A new, floating video sink that hands frames of `devicePixels`, in the
// window's own pixel format, to the callbacks; null when even an appsink
// cannot be made.
GstElement* makeVideoSink(QSize devicePixels, GstAppSinkCallbacks callbacks, gpointer data);

// Asks the video sink of `playbin` for frames of `devicePixels` from now on.
void setVideoSinkSize(GstElement* playbin, QSize devicePixels);

// A new, floating audio sink bin for `output`; null when its elements cannot
// be made (playbin then picks its own, without a volume control).
GstElement* makeAudioSink(AudioOutput output);

// The calls that data, events and queries make into a sound output, counted
// while they run: a streaming thread inside the output for long waits on its
// server (a frozen sound server keeps it there), one that is not waits
// elsewhere. Written on streaming threads, read on any.
class OutputCalls {
public:
    // How long a call has been inside; zero when none is.
    std::chrono::steady_clock::duration insideFor() const;
    void enter();
    void leave();

private:
    std::atomic<int> inside_{0};
    std::atomic<std::chrono::steady_clock::rep> since_{0};  // when the first call still inside came
};

// Counts the calls into `audioSink` (made by makeAudioSink) in `calls`.
void watchOutputCalls(GstElement* audioSink, std::shared_ptr<OutputCalls> calls);

// Whether the desktop output in `audioSink` (made by makeAudioSink) found no
// output to play on and plays into a fake sink instead: no sound server or
// device answered when it opened.
bool playsSilently(GstElement* audioSink);

// Sets the volume control of `playbin`'s audio sink: `percent` on a
// perceptual (cubic) scale.
void setSinkVolume(GstElement* playbin, int percent, bool muted);

// The frame a sample holds, copied; a null image when it holds none.
VideoFrame copyFrame(GstSample* sample);

}  // namespace dorvella::player
