// The sinks each playbin gets: the video scaled to the video area and copied
// into QImages, and the sound through our own volume control.
#pragma once

#include "engine.h"
#include "gst_handles.h"

#include <gst/app/gstappsink.h>

#include <QSize>

namespace dorvella::player {

// A new, floating video sink that hands frames of `devicePixels`, in the
// window's own pixel format, to the callbacks; null when even an appsink
// cannot be made.
GstElement* makeVideoSink(QSize devicePixels, GstAppSinkCallbacks callbacks, gpointer data);

// Asks the video sink of `playbin` for frames of `devicePixels` from now on.
void setVideoSinkSize(GstElement* playbin, QSize devicePixels);

// A new, floating audio sink bin for `output`, made by newCountedBin
// (wait_evidence.h); null when its elements cannot be made (playbin then picks
// its own, without a volume control).
GstElement* makeAudioSink(AudioOutput output);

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
