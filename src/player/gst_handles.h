// Owners for the GStreamer and GLib handles the engine touches.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>

namespace dorvella::player {

// One deleter serves every GstObject subtype because it takes void*; each pointer must already own
// a reference, such as one taken by gst_object_ref_sink.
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
    // The constructor records whether gst_video_frame_map succeeded; when it fails, the frame's
    // planes must not be read, so callers check mapped() before calling get().
    MappedFrame(GstVideoInfo* info, GstBuffer* buffer)
        : mapped_(gst_video_frame_map(&frame_, info, buffer, GST_MAP_READ) != FALSE) {}
    // Unmaps only a frame that was mapped, so a failed map is never undone.
    ~MappedFrame() {
        if (mapped_) gst_video_frame_unmap(&frame_);
    }
    // Copying is deleted so that no two objects unmap the same frame.
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    bool mapped() const { return mapped_; }
    GstVideoFrame* get() { return &frame_; }

private:
    GstVideoFrame frame_{};
    bool mapped_;
};

}  // namespace dorvella::player
