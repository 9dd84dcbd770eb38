#include "media_framework.h"

#include "engine.h"
#include "gst_handles.h"
#include "platform/filename.h"
#include "player/midi/midi_parser_element.h"
#include "wait_evidence.h"

#include <thread>

namespace dorvella::player {

const QString& startedMediaFramework() {
    static const QString failure = [] {
        GError* raw = nullptr;
        if (gst_init_check(nullptr, nullptr, &raw)) {
            if (!hasElement("playbin"))
                return QStringLiteral("GStreamer's playbin element is not installed");
            // GStreamer's own MIDI parser misplaces notes after tempo changes.
            registerMidiParser();
            // Files are read by a source whose waits on the drive are seen.
            registerCountedFileSource();
            return QString();
        }
        const ErrorPtr error(raw);
        return QStringLiteral("GStreamer cannot start: %1")
            .arg(QString::fromUtf8(error ? error->message : "unknown error"));
    }();
    return failure;
}

bool hasElement(const char* name) {
    const ObjectPtr<GstElementFactory> factory(gst_element_factory_find(name));
    return factory != nullptr;
}

void startMediaFramework() {
    // A function-local static: an engine made meanwhile waits for this
    // thread's call to end instead of starting another.
    std::thread([] { startedMediaFramework(); }).detach();
}

QString fileUri(const QString& path) {
    if (path.isEmpty()) return {};
    // From the name's bytes on disk, so that every byte is escaped as it is.
    const QByteArray name = platform::glibFileName(path);
    GError* raw = nullptr;
    const StringPtr uri(gst_filename_to_uri(name.constData(), &raw));
    const ErrorPtr error(raw);
    return uri ? QString::fromUtf8(uri.get()) : QString();
}

}  // namespace dorvella::player
