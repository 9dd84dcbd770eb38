// Where one pipeline waits, read from what its threads are inside at this
// moment. The calls into the file's source (its open, size and reads, all
// answered by the drive the file lives on) and into the sound output (data,
// events and queries on its pad, and its state changes, answered by the
// sound server) are counted while they run; whereItWaits (open_calls.h)
// reads the answer from them. The file source is our subclass of GStreamer's, which playbin picks
// for file addresses; the output is our bin (sink_bins.h).
#pragma once

#include "gst_handles.h"
#include "open_calls.h"
#include "pipeline_port.h"

#include <memory>

namespace dorvella::player {

// Registers the file source whose calls can be counted, above GStreamer's
// own; at start-up, once GStreamer is initialised. False when it cannot be.
bool registerCountedFileSource();

// A new, floating, empty bin named `name` whose state changes can be counted.
GstElement* newCountedBin(const char* name);

class WaitEvidence {
public:
    // Counts the calls into `source`, playbin's source for the item, when it
    // is the counting file source; from playbin's "source-setup", before the
    // source is started.
    void watchSource(GstElement* source);
    // Counts the calls into `outputBin` (made by newCountedBin): its sink
    // pad's functions and its state changes. Keeps a reference to it.
    void watchOutput(GstElement* outputBin);

    WaitsIn where() const;

private:
    const std::shared_ptr<OpenCalls> source_ = std::make_shared<OpenCalls>();
    const std::shared_ptr<OpenCalls> outputData_ = std::make_shared<OpenCalls>();
    const std::shared_ptr<OpenCalls> outputState_ = std::make_shared<OpenCalls>();
    ObjectPtr<GstElement> output_;
};

}  // namespace dorvella::player
