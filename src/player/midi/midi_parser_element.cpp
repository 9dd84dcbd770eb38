/*
 * Collects a whole Standard MIDI file from upstream and plays it as timed MIDI event buffers
 * pushed from a task of its own on the source pad. The sink pad's chain appends bytes to the
 * shared State, and the sink's EOS marks the file complete and starts that task. The task's loop
 * parses the file on its first run, then calls step in rounds: stream-start and caps, a segment,
 * restored settings, then events interleaved with ticks, a final tick and EOS. A seek on the
 * source pad rewrites State under the pad's stream lock and restarts the task, and READY/PAUSED
 * changes reset State.
 */
#include "midi_parser_element.h"

#include "smf.h"

#include <gst/gst.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace dorvella::player {
namespace {

// The synthesizer renders sound only up to the time of the last event it was
// given, so a tick goes out at least this often between events.
constexpr guint64 tickNs = 10 * GST_MSECOND;
// Sent alone as a one-byte buffer by sendTick to move time on when no event is due.
constexpr guint8 tickByte = 0xf9;

// Streaming state. The file is filled by upstream's thread until its EOS;
// after that the song belongs to the output task, and a seek changes it only
// while holding the output pad's stream lock, with the task stopped.
struct State {
    // Filled by chain up to smf::maxFileBytes and released by parseSong whether or not the parse
    // succeeds.
    std::vector<std::uint8_t> file;
    bool fileComplete = false;  // object lock
    // Null until the task has parsed the file; loop uses that to decide whether to parse.
    std::unique_ptr<smf::Song> song;
    // Also read by srcQuery on other threads, hence the object lock.
    guint64 lengthNs = GST_CLOCK_TIME_NONE;  // object lock; known once parsed
    // Set after a failed parse, so later runs of the task return an error without parsing the
    // emptied file again.
    bool failed = false;

    guint64 start = 0;     // the segment's start
    // Drives step's next tick, and is the seek target when a seek does not set a start.
    guint64 position = 0;  // time of the last buffer sent
    std::size_t next = 0;  // the next event to send
    bool started = false;  // stream-start and caps sent
    // True at first and after every seek; step turns it into a segment followed by a restore.
    bool segmentPending = true;
    bool restorePending = false;
    bool endSent = false;
    // Makes the first buffer after a start or a seek carry the DISCONT flag.
    bool discont = true;
    // Zero means no seek has happened yet: the segment keeps its own sequence number.
    guint32 seqnum = 0;
};

}  // namespace
}  // namespace dorvella::player

using dorvella::player::State;

// The GstElement comes first, so that a pointer to the element or its pads' parent can be cast to
// this struct.
struct DorvellaMidiParse {
    GstElement element;
    GstPad* sinkpad;
    GstPad* srcpad;
    // Heap-allocated in init and deleted in finalize, because GObject zero-fills the instance and
    // runs no C++ constructors.
    State* state;
};
struct DorvellaMidiParseClass {
    GstElementClass parent_class;
};

G_DEFINE_TYPE(DorvellaMidiParse, dorvella_midi_parse, GST_TYPE_ELEMENT)

namespace dorvella::player {
namespace {

DorvellaMidiParse* self(GstObject* parent) {
    return reinterpret_cast<DorvellaMidiParse*>(parent);
}

// Upstream may offer plain or RIFF-wrapped MIDI, and the output always carries the fixed
// MIDI-event caps.
GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/midi; audio/riff-midi"));
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                           GST_STATIC_CAPS("audio/x-midi-event"));

// Posts an error message on the bus; every caller then returns GST_FLOW_ERROR itself.
void fail(DorvellaMidiParse* parse, const std::string& reason) {
    GST_ELEMENT_ERROR(parse, STREAM, DECODE,
                      ("This MIDI file cannot be played: %s.", reason.c_str()), (nullptr));
}

// Copies the bytes into a new buffer with PTS and DTS equal, and records the time as the position
// even when the push fails.
GstFlowReturn send(DorvellaMidiParse* parse, std::span<const std::uint8_t> bytes, guint64 pts) {
    State& s = *parse->state;
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = pts;
    if (s.discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        s.discont = false;
    }
    s.position = pts;
    return gst_pad_push(parse->srcpad, buffer);
}

GstFlowReturn sendTick(DorvellaMidiParse* parse, guint64 pts) {
    const std::uint8_t tick[1] = {tickByte};
    return send(parse, tick, pts);
}

// Binary search, which requires events sorted by timeNs; with events at 0, 500 ms, 500 ms and 1 s,
// asking for 500 ms gives index 1.
std::size_t firstAtOrAfter(const smf::Song& song, guint64 ns) {
    const auto it =
        std::lower_bound(song.events.begin(), song.events.end(), ns,
                         [](const smf::Event& event, guint64 time) { return event.timeNs < time; });
    return std::size_t(it - song.events.begin());
}

bool parseSong(DorvellaMidiParse* parse) {
    State& s = *parse->state;
    smf::Parsed parsed = smf::parse(s.file);
    // Swapping with an empty vector gives the memory back, which clear would keep.
    std::vector<std::uint8_t>().swap(s.file);
    if (!parsed.ok()) {
        fail(parse, parsed.error);
        return false;
    }
    s.song = std::make_unique<smf::Song>(std::move(parsed.song));
    GST_OBJECT_LOCK(parse);
    s.lengthNs = s.song->lengthNs;
    // A seek before the parse could not clamp, because the length was still unknown; a 90 s start
    // in a 60 s song becomes 60 s here.
    s.start = std::min<guint64>(s.start, s.lengthNs);
    GST_OBJECT_UNLOCK(parse);
    s.next = firstAtOrAfter(*s.song, s.start);
    s.position = s.start;
    // Tells the pipeline the duration is now known, so that it queries again.
    gst_element_post_message(GST_ELEMENT(parse),
                             gst_message_new_duration_changed(GST_OBJECT(parse)));
    return true;
}

void sendStart(DorvellaMidiParse* parse) {
    // Reuses upstream's group id when its stream-start carries one, otherwise draws a fresh one;
    // the caps come from the source template.
    gchar* id = gst_pad_create_stream_id(parse->srcpad, GST_ELEMENT(parse), nullptr);
    GstEvent* event = gst_event_new_stream_start(id);
    g_free(id);
    guint group = 0;
    if (GstEvent* upstream = gst_pad_get_sticky_event(parse->sinkpad, GST_EVENT_STREAM_START, 0)) {
        if (gst_event_parse_group_id(upstream, &group)) gst_event_set_group_id(event, group);
        gst_event_unref(upstream);
    } else {
        gst_event_set_group_id(event, gst_util_group_id_next());
    }
    gst_pad_push_event(parse->srcpad, event);
    GstCaps* caps = gst_pad_get_pad_template_caps(parse->srcpad);
    gst_pad_set_caps(parse->srcpad, caps);
    gst_caps_unref(caps);
}

// Stream time and position both begin at the start, and the seek's sequence number lets downstream
// match the segment to the seek.
void sendSegment(DorvellaMidiParse* parse) {
    State& s = *parse->state;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = s.start;
    segment.time = s.start;
    segment.position = s.start;
    segment.duration = s.lengthNs;
    GstEvent* event = gst_event_new_segment(&segment);
    if (s.seqnum) gst_event_set_seqnum(event, s.seqnum);
    gst_pad_push_event(parse->srcpad, event);
}

// After a seek the synthesizer starts afresh: give it the programs,
// controllers and system-exclusive settings in force at the new start.
GstFlowReturn restoreSettings(DorvellaMidiParse* parse) {
    // Runs after every segment, also the first one at 0, where no events precede next and only the
    // tick and the channel messages go out. After a seek to 30 s with next at 200, all 33 buffers
    // and every non-note event among the first 200 are stamped 30 s.
    State& s = *parse->state;
    GstFlowReturn flow = sendTick(parse, s.start);
    // A non-flushing seek leaves the synthesizer as it was, and a flushing one
    // lets notes in their release ring on: silence every channel first.
    for (std::uint8_t channel = 0; channel < 16 && flow == GST_FLOW_OK; ++channel) {
        const std::uint8_t soundOff[3] = {std::uint8_t(0xb0 | channel), 120, 0};
        const std::uint8_t resetControllers[3] = {std::uint8_t(0xb0 | channel), 121, 0};
        flow = send(parse, soundOff, s.start);
        if (flow == GST_FLOW_OK) flow = send(parse, resetControllers, s.start);
    }
    // Notes are skipped so that none sound again; every other earlier event is replayed in file
    // order.
    for (std::size_t i = 0; i < s.next && flow == GST_FLOW_OK; ++i) {
        const std::span<const std::uint8_t> bytes = s.song->bytesOf(s.song->events[i]);
        if (!smf::isNote(bytes)) flow = send(parse, bytes, s.start);
    }
    return flow;
}

// One step of the output: the next event or tick, or the end.
GstFlowReturn step(DorvellaMidiParse* parse) {
    State& s = *parse->state;
    if (!s.started) {
        sendStart(parse);
        s.started = true;
    }
    if (s.segmentPending) {
        sendSegment(parse);
        s.segmentPending = false;
        s.restorePending = true;
    }
    if (s.restorePending) {
        s.restorePending = false;
        return restoreSettings(parse);
    }
    const smf::Song& song = *s.song;
    // The next multiple of tickNs strictly after the position: 25 ms gives 30 ms, and exactly 30
    // ms gives 40 ms.
    const guint64 nextTick = (s.position / tickNs + 1) * tickNs;
    // With events at 0 and 15 ms: from 0 the event at 0 goes out, 15 ms exceeds the 10 ms tick so
    // a tick goes out, then from 10 ms the 15 ms event fits before 20 ms.
    if (s.next < song.events.size() && song.events[s.next].timeNs <= nextTick) {
        const smf::Event& event = song.events[s.next++];
        // Stamps are never earlier than the segment's start.
        return send(parse, song.bytesOf(event), std::max(event.timeNs, s.start));
    }
    if (nextTick < song.lengthNs) return sendTick(parse, nextTick);
    if (!s.endSent) {
        // The last stretch of sound is rendered only when a buffer at the end
        // arrives.
        s.endSent = true;
        return sendTick(parse, std::max(song.lengthNs, s.position));
    }
    // Only after the end tick has gone out does the task stop with EOS.
    return GST_FLOW_EOS;
}

void loop(gpointer data) {
    // The task's data is the source pad, whose parent is this element.
    auto* parse = reinterpret_cast<DorvellaMidiParse*>(GST_PAD_PARENT(static_cast<GstPad*>(data)));
    State& s = *parse->state;
    GstFlowReturn flow = GST_FLOW_OK;
    if (s.failed) {
        flow = GST_FLOW_ERROR;
    } else if (!s.song && !parseSong(parse)) {
        s.failed = true;
        flow = GST_FLOW_ERROR;
    } else {
        // A few events per round keep the task's overhead low.
        for (int i = 0; i < 32 && flow == GST_FLOW_OK; ++i) flow = step(parse);
    }
    // Any other result pauses the task until a seek starts it again.
    if (flow == GST_FLOW_OK) return;
    gst_pad_pause_task(parse->srcpad);
    if (flow == GST_FLOW_EOS) {
        gst_pad_push_event(parse->srcpad, gst_event_new_eos());
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        if (!s.failed) GST_ELEMENT_FLOW_ERROR(parse, flow);
        gst_pad_push_event(parse->srcpad, gst_event_new_eos());
    }
}

// Starts or resumes the task, passing the source pad to loop.
bool startOutput(DorvellaMidiParse* parse) {
    return gst_pad_start_task(parse->srcpad, loop, parse->srcpad, nullptr);
}

GstFlowReturn chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    DorvellaMidiParse* parse = self(parent);
    State& s = *parse->state;
    GstMapInfo map;
    GstFlowReturn flow = GST_FLOW_OK;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The check runs before the append, so the file never grows past the limit.
        if (s.file.size() + map.size > smf::maxFileBytes) {
            fail(parse, "it is larger than 16 MB");
            flow = GST_FLOW_ERROR;
        } else {
            s.file.insert(s.file.end(), map.data, map.data + map.size);
        }
        gst_buffer_unmap(buffer, &map);
    }
    // The buffer is consumed on every path.
    gst_buffer_unref(buffer);
    return flow;
}

// Upstream's EOS is not forwarded: the task sends its own when the song ends, and the return says
// whether the task started.
gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    DorvellaMidiParse* parse = self(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS: {
            // The whole file is in: parse it and play on our own task.
            gst_event_unref(event);
            GST_OBJECT_LOCK(parse);
            parse->state->fileComplete = true;
            GST_OBJECT_UNLOCK(parse);
            return startOutput(parse);
        }
        case GST_EVENT_CAPS:
        case GST_EVENT_SEGMENT:
        case GST_EVENT_FLUSH_START:
        case GST_EVENT_FLUSH_STOP:
            // The output has its own timeline and its own seeking.
            gst_event_unref(event);
            return TRUE;
        case GST_EVENT_STREAM_START:
            gst_event_unref(event);
            return TRUE;
        default:
            return gst_pad_event_default(pad, parent, event);
    }
}

// Only time seeks with a positive rate are taken, and the stop position is ignored. Flushing
// downstream makes the task's push return FLUSHING so it pauses; otherwise the task is paused
// directly. Either way the stream lock then waits for the current round of loop to end.
gboolean seek(DorvellaMidiParse* parse, GstEvent* event) {
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE;
    GstSeekType stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0;
    gint64 stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (format != GST_FORMAT_TIME || rate <= 0.0) return FALSE;
    const guint32 seqnum = gst_event_get_seqnum(event);
    const bool flush = flags & GST_SEEK_FLAG_FLUSH;
    if (flush) {
        GstEvent* flushStart = gst_event_new_flush_start();
        gst_event_set_seqnum(flushStart, seqnum);
        gst_pad_push_event(parse->srcpad, flushStart);
    } else {
        gst_pad_pause_task(parse->srcpad);
    }

    GST_PAD_STREAM_LOCK(parse->srcpad);
    State& s = *parse->state;
    guint64 target = s.position;
    // Negative starts become 0; other start types keep the current position.
    if (startType == GST_SEEK_TYPE_SET) target = guint64(std::max<gint64>(start, 0));
    GST_OBJECT_LOCK(parse);
    if (GST_CLOCK_TIME_IS_VALID(s.lengthNs)) target = std::min(target, s.lengthNs);
    const bool complete = s.fileComplete;
    GST_OBJECT_UNLOCK(parse);
    s.start = target;
    s.position = target;
    if (s.song) s.next = firstAtOrAfter(*s.song, target);
    s.segmentPending = true;
    s.restorePending = false;
    s.endSent = false;
    s.discont = true;
    s.seqnum = seqnum;
    if (flush) {
        GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(flushStop, seqnum);
        gst_pad_push_event(parse->srcpad, flushStop);
    }
    // Until upstream's EOS has arrived the task is not started here: sinkEvent starts it once the
    // file is complete.
    if (complete && !s.failed) startOutput(parse);
    GST_PAD_STREAM_UNLOCK(parse->srcpad);
    return TRUE;
}

// Seeks are handled here; any other event is dropped and reported as not handled.
gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean done = seek(self(parent), event);
        gst_event_unref(event);
        return done;
    }
    // Upstream holds only the file: nothing else concerns it.
    (void)pad;
    gst_event_unref(event);
    return FALSE;
}

gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    DorvellaMidiParse* parse = self(parent);
    GST_OBJECT_LOCK(parse);
    // Read once under the object lock, since the task may be parsing meanwhile.
    const guint64 length = parse->state->lengthNs;
    GST_OBJECT_UNLOCK(parse);
    switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_DURATION: {
            GstFormat format = GST_FORMAT_UNDEFINED;
            gst_query_parse_duration(query, &format, nullptr);
            if (format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(length)) return FALSE;
            gst_query_set_duration(query, GST_FORMAT_TIME, gint64(length));
            return TRUE;
        }
        case GST_QUERY_SEEKING: {
            GstFormat format = GST_FORMAT_UNDEFINED;
            gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
            if (format != GST_FORMAT_TIME) return FALSE;
            // Seekable from 0 at once, with an end of -1 until the file is parsed.
            gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0,
                                  GST_CLOCK_TIME_IS_VALID(length) ? gint64(length) : -1);
            return TRUE;
        }
        case GST_QUERY_FORMATS:
            gst_query_set_formats(query, 1, GST_FORMAT_TIME);
            return TRUE;
        default:
            return gst_pad_query_default(pad, parent, query);
    }
}

// Only push mode is offered; deactivating stops the task and waits for it.
gboolean srcActivateMode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active) {
    if (mode != GST_PAD_MODE_PUSH) return FALSE;
    return active ? TRUE : gst_pad_stop_task(pad);
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    DorvellaMidiParse* parse = reinterpret_cast<DorvellaMidiParse*>(element);
    // Reset before the parent activates the pads, so that a new stream starts from empty State.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        GST_OBJECT_LOCK(parse);
        *parse->state = State();
        GST_OBJECT_UNLOCK(parse);
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(dorvella_midi_parse_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        // The pads are inactive and the task has stopped.
        GST_OBJECT_LOCK(parse);
        *parse->state = State();
        GST_OBJECT_UNLOCK(parse);
    }
    return result;
}

void finalize(GObject* object) {
    // State is freed before chaining up, while the instance is still whole.
    delete reinterpret_cast<DorvellaMidiParse*>(object)->state;
    G_OBJECT_CLASS(dorvella_midi_parse_parent_class)->finalize(object);
}

}  // namespace

// A null plugin registers the element for this process only; returns whether registration
// succeeded.
bool registerMidiParser() {
    // Above the stock parser's primary rank, so that decodebin tries ours first.
    return gst_element_register(nullptr, midiParserName, GST_RANK_PRIMARY + 10,
                                dorvella_midi_parse_get_type());
}

}  // namespace dorvella::player

// Hooks finalize and change_state and adds both pad templates and the metadata.
static void dorvella_midi_parse_class_init(DorvellaMidiParseClass* klass) {
    using namespace dorvella::player;
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = changeState;
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(
        element, "Dorvella MIDI parser", "Codec/Demuxer/Audio",
        "Standard MIDI files to timed MIDI events by the whole tempo map",
        "The Dorvella developers");
}

static void dorvella_midi_parse_init(DorvellaMidiParse* parse) {
    using namespace dorvella::player;
    // Made first, since every pad function reaches State through the element.
    parse->state = new State();
    parse->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(parse->sinkpad, chain);
    gst_pad_set_event_function(parse->sinkpad, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(parse), parse->sinkpad);
    parse->srcpad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_set_event_function(parse->srcpad, srcEvent);
    gst_pad_set_query_function(parse->srcpad, srcQuery);
    gst_pad_set_activatemode_function(parse->srcpad, srcActivateMode);
    // Fixed caps keep the source pad on the caps sendStart sets.
    gst_pad_use_fixed_caps(parse->srcpad);
    gst_element_add_pad(GST_ELEMENT(parse), parse->srcpad);
}
