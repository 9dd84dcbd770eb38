#include "wait_evidence.h"

#include <gst/base/gstbasesink.h>
#include <gst/base/gstbasesrc.h>

namespace dorvella::player {

namespace {

// Where an element's or a pad's counter is kept.
GQuark callsQuark() {
    static const GQuark quark = g_quark_from_static_string("dorvella-open-calls");
    return quark;
}

void keepCalls(gpointer object, std::shared_ptr<OpenCalls> calls) {
    g_object_set_qdata_full(
        G_OBJECT(object), callsQuark(), new std::shared_ptr<OpenCalls>(std::move(calls)),
        [](gpointer data) { delete static_cast<std::shared_ptr<OpenCalls>*>(data); });
}

// Counted while it runs when `object` has a counter, whatever it returns.
template <typename Call>
auto counted(gpointer object, Call call) {
    auto* calls = static_cast<std::shared_ptr<OpenCalls>*>(
        g_object_get_qdata(G_OBJECT(object), callsQuark()));
    if (!calls) return call();
    const OpenCalls::Call inside = (*calls)->enter();
    return call();
}

// --- the file source ---------------------------------------------------------
// GStreamer's filesrc with its open, close, size and reads counted: in pull
// mode (a demuxer asks for ranges) and in push mode (the source's own thread
// reads) alike, every wait on the drive is inside one of these.

struct ParentSource {
    gboolean (*start)(GstBaseSrc*) = nullptr;
    gboolean (*stop)(GstBaseSrc*) = nullptr;
    gboolean (*getSize)(GstBaseSrc*, guint64*) = nullptr;
    GstFlowReturn (*fill)(GstBaseSrc*, guint64, guint, GstBuffer*) = nullptr;
};
ParentSource parentSource;

void countedSourceClassInit(gpointer klass, gpointer) {
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    // The class starts as a copy of filesrc's: these are its functions.
    parentSource = {base->start, base->stop, base->get_size, base->fill};
    if (parentSource.start)
        base->start = [](GstBaseSrc* src) {
            return counted(src, [&] { return parentSource.start(src); });
        };
    if (parentSource.stop)
        base->stop = [](GstBaseSrc* src) {
            return counted(src, [&] { return parentSource.stop(src); });
        };
    if (parentSource.getSize)
        base->get_size = [](GstBaseSrc* src, guint64* size) {
            return counted(src, [&] { return parentSource.getSize(src, size); });
        };
    if (parentSource.fill)
        base->fill = [](GstBaseSrc* src, guint64 offset, guint length, GstBuffer* buffer) {
            return counted(src, [&] { return parentSource.fill(src, offset, length, buffer); });
        };
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Dorvella file source",
                                          "Source/File", "Reads a local file, its waits counted",
                                          "The Dorvella developers");
}

// A subclass of `parent` named `name`, its class made by `classInit`, its
// instances the parent's own.
GType subclassOf(GType parent, const char* name, GClassInitFunc classInit) {
    GTypeQuery query{};
    g_type_query(parent, &query);
    if (query.type == 0) return G_TYPE_INVALID;
    GTypeInfo info{};
    info.class_size = guint16(query.class_size);
    info.class_init = classInit;
    info.instance_size = guint16(query.instance_size);
    return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

GType countedSourceType() {
    static const GType type = [] {
        const ObjectPtr<GstElementFactory> factory(gst_element_factory_find("filesrc"));
        if (!factory) return GType(G_TYPE_INVALID);
        const ObjectPtr<GstPluginFeature> loaded(
            gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory.get())));
        if (!loaded) return GType(G_TYPE_INVALID);
        const GType parent =
            gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(loaded.get()));
        if (!g_type_is_a(parent, GST_TYPE_BASE_SRC)) return GType(G_TYPE_INVALID);
        return subclassOf(parent, "DorvellaFileSrc", countedSourceClassInit);
    }();
    return type;
}

// --- the sound output --------------------------------------------------------
// Our bin, whose state changes are counted (a sound server that does not
// answer holds them: connecting, starting or stopping a stream), and its sink
// pad, whose functions are counted (it holds the data while it waits for room).

GstStateChangeReturn (*parentBinChangeState)(GstElement*, GstStateChange) = nullptr;

void countedBinClassInit(gpointer klass, gpointer) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    parentBinChangeState = element->change_state;
    element->change_state = [](GstElement* bin, GstStateChange transition) {
        return counted(bin, [&] { return parentBinChangeState(bin, transition); });
    };
}

GType countedBinType() {
    static const GType type = subclassOf(GST_TYPE_BIN, "DorvellaCountedBin", countedBinClassInit);
    return type;
}

// The sink pad's own functions, called from ours with the count kept around them.
struct WatchedPad {
    GstPadChainFunction chain;
    GstPadChainListFunction chainList;
    GstPadEventFunction event;
    GstPadQueryFunction query;
};

GQuark watchedPadQuark() {
    static const GQuark quark = g_quark_from_static_string("dorvella-watched-pad");
    return quark;
}

const WatchedPad& watched(GstPad* pad) {
    return *static_cast<WatchedPad*>(g_object_get_qdata(G_OBJECT(pad), watchedPadQuark()));
}

GstFlowReturn watchedChain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    return counted(pad, [&] { return watched(pad).chain(pad, parent, buffer); });
}

GstFlowReturn watchedChainList(GstPad* pad, GstObject* parent, GstBufferList* list) {
    return counted(pad, [&] { return watched(pad).chainList(pad, parent, list); });
}

gboolean watchedEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    return counted(pad, [&] { return watched(pad).event(pad, parent, event); });
}

gboolean watchedQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    return counted(pad, [&] { return watched(pad).query(pad, parent, query); });
}

void watchPad(GstPad* pad, std::shared_ptr<OpenCalls> calls) {
    auto* w = new WatchedPad{GST_PAD_CHAINFUNC(pad), GST_PAD_CHAINLISTFUNC(pad),
                             GST_PAD_EVENTFUNC(pad), GST_PAD_QUERYFUNC(pad)};
    g_object_set_qdata_full(G_OBJECT(pad), watchedPadQuark(), w,
                            [](gpointer data) { delete static_cast<WatchedPad*>(data); });
    keepCalls(pad, std::move(calls));
    if (w->chain) gst_pad_set_chain_function(pad, watchedChain);
    if (w->chainList) gst_pad_set_chain_list_function(pad, watchedChainList);
    if (w->event) gst_pad_set_event_function(pad, watchedEvent);
    if (w->query) gst_pad_set_query_function(pad, watchedQuery);
}

// Whether a sink inside `bin` holds its first buffer until the pipeline plays:
// a wait for the pipeline, not for the server. Never waits to tell: a sink
// that holds its lock is busy elsewhere, so not in that wait.
bool holdsPreroll(GstElement* bin) {
    bool holds = false;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (!holds && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (GST_IS_BASE_SINK(element) && GST_BASE_SINK_PREROLL_TRYLOCK(element)) {
            holds = GST_BASE_SINK(element)->have_preroll;
            GST_BASE_SINK_PREROLL_UNLOCK(element);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return holds;
}

}  // namespace

bool registerCountedFileSource() {
    const GType type = countedSourceType();
    // Above filesrc's primary rank, so that playbin opens files with it.
    return type != G_TYPE_INVALID &&
           gst_element_register(nullptr, "dorvellafilesrc", GST_RANK_PRIMARY + 10, type);
}

GstElement* newCountedBin(const char* name) {
    return GST_ELEMENT(g_object_new(countedBinType(), "name", name, nullptr));
}

void WaitEvidence::watchSource(GstElement* source) {
    if (source && G_TYPE_CHECK_INSTANCE_TYPE(source, countedSourceType()))
        keepCalls(source, source_);
}

void WaitEvidence::watchOutput(GstElement* outputBin) {
    if (!outputBin) return;
    output_.reset(GST_ELEMENT(gst_object_ref(outputBin)));
    if (G_TYPE_CHECK_INSTANCE_TYPE(outputBin, countedBinType())) keepCalls(outputBin, outputState_);
    if (GstPad* pad = gst_element_get_static_pad(outputBin, "sink")) {
        watchPad(pad, outputData_);
        gst_object_unref(pad);
    }
}

WaitsIn WaitEvidence::where() const {
    CallsInside now{source_->longestMs(), outputState_->longestMs(), outputData_->longestMs()};
    // Looked at only when it may decide: it walks the output's elements.
    if (now.outputDataMs > kOutputCallLimitMs && output_)
        now.outputHoldsPreroll = holdsPreroll(output_.get());
    return whereItWaits(now);
}

}  // namespace dorvella::player
