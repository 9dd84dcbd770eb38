#include "sink_bins.h"

#include "wait_evidence.h"

#include <gst/audio/streamvolume.h>
#include <gst/video/video.h>

#include <QtEndian>

#include <initializer_list>

namespace dorvella::player {

namespace {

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

void dropFloating(std::initializer_list<GstElement*> made) {
    for (GstElement* element : made)
        if (element) gst_object_unref(gst_object_ref_sink(element));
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

// The window paints QImage::Format_RGB32 (0xffRRGGBB words) without
// converting: in memory B, G, R, x on little-endian machines. Any other format
// Qt converts pixel by pixel on every paint.
constexpr const char* kFrameCaps =
    Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "video/x-raw,format=BGRx" : "video/x-raw,format=xRGB";

// What the scaler is asked for: the area's size with square pixels, the
// picture's shape kept by black bars; anything when the area is not known.
CapsPtr videoSizeCaps(QSize devicePixels) {
    if (devicePixels.width() < 2 || devicePixels.height() < 2)
        return CapsPtr(gst_caps_new_empty_simple("video/x-raw"));
    return CapsPtr(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, devicePixels.width(),
                                       "height", G_TYPE_INT, devicePixels.height(),
                                       "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
}

// --- the audio sink ---------------------------------------------------------
// volume ! sink: the volume and mute controls, then the desktop's default
// output (autoaudiosink) or a fake sink that keeps the clock's pace.

constexpr const char* kVolumeName = "volume";

}  // namespace

GstElement* makeVideoSink(QSize devicePixels, GstAppSinkCallbacks callbacks, gpointer data) {
    GstElement* sink = gst_element_factory_make("appsink", "video");
    if (!sink) return nullptr;
    const CapsPtr rgb(gst_caps_from_string(kFrameCaps));
    g_object_set(sink, "caps", rgb.get(), "sync", TRUE, "max-buffers", 2u, "drop", TRUE,
                 "enable-last-sample", FALSE, nullptr);
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, data, nullptr);

    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* size = gst_element_factory_make("capsfilter", kVideoSizeFilter);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    if (!scale || !size || !convert) {  // frames at their own size, as playbin converts them
        dropFloating({scale, size, convert});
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

void setVideoSinkSize(GstElement* playbin, QSize devicePixels) {
    const ObjectPtr<GstElement> size = sinkChild(playbin, "video-sink", kVideoSizeFilter);
    if (!size) return;
    const CapsPtr caps = videoSizeCaps(devicePixels);
    g_object_set(size.get(), "caps", caps.get(), nullptr);
}

GstElement* makeAudioSink(AudioOutput output) {
    GstElement* volume = gst_element_factory_make("volume", kVolumeName);
    GstElement* sink = output == AudioOutput::Clocked
                           ? gst_element_factory_make("fakesink", "audio")
                           : gst_element_factory_make("autoaudiosink", "audio");
    if (!volume || !sink) {
        dropFloating({volume, sink});
        return nullptr;
    }
    if (output == AudioOutput::Clocked) g_object_set(sink, "sync", TRUE, nullptr);
    GstElement* bin = newCountedBin("audio-sink");
    gst_bin_add_many(GST_BIN(bin), volume, sink, nullptr);
    return finishSinkBin(bin, volume, gst_element_link(volume, sink));
}

bool playsSilently(GstElement* audioSink) {
    if (!audioSink || !GST_IS_BIN(audioSink)) return false;
    const ObjectPtr<GstElement> output(gst_bin_get_by_name(GST_BIN(audioSink), "audio"));
    if (!output || !GST_IS_BIN(output.get())) return false;  // the clocked output, or none
    // autoaudiosink holds the one sink it picked.
    bool fake = false;
    GstIterator* children = gst_bin_iterate_elements(GST_BIN(output.get()));
    GValue child = G_VALUE_INIT;
    while (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        GstElementFactory* factory =
            gst_element_get_factory(GST_ELEMENT(g_value_get_object(&child)));
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "fakesink") == 0) fake = true;
        g_value_reset(&child);
    }
    g_value_unset(&child);
    gst_iterator_free(children);
    return fake;
}

void setSinkVolume(GstElement* playbin, int percent, bool muted) {
    const ObjectPtr<GstElement> volume = sinkChild(playbin, "audio-sink", kVolumeName);
    if (!volume) return;
    // The slider is perceptual (cubic), the element's factor linear.
    const double linear = gst_stream_volume_convert_volume(
        GST_STREAM_VOLUME_FORMAT_CUBIC, GST_STREAM_VOLUME_FORMAT_LINEAR, percent / 100.0);
    g_object_set(volume.get(), "volume", linear, "mute", muted ? TRUE : FALSE, nullptr);
}

VideoFrame copyFrame(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return {};
    MappedFrame mapped(&info, buffer);
    if (!mapped.mapped()) return {};
    const int width = GST_VIDEO_FRAME_WIDTH(mapped.get());
    const int height = GST_VIDEO_FRAME_HEIGHT(mapped.get());
    if (width <= 0 || height <= 0) return {};
    const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(mapped.get(), 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(mapped.get(), 0);
    VideoFrame copy;
    copy.image = QImage(pixels, width, height, stride, QImage::Format_RGB32).copy();
    const int parN = GST_VIDEO_INFO_PAR_N(&info);
    const int parD = GST_VIDEO_INFO_PAR_D(&info);
    copy.aspect =
        (double(width) * (parN > 0 ? parN : 1)) / (double(height) * (parD > 0 ? parD : 1));
    return copy;
}

}  // namespace dorvella::player
