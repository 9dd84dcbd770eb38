// The MIDI parser element inside playbin, rendered by the synthesizer as fast
// as it can into an application sink: the notes sound at the times the tempo
// map of all tracks gives, the length is the last sound's, seeks land, damaged files
// fail with their reason.
#include "player/engine.h"
#include "player/gst_handles.h"
#include "player/media_framework.h"
#include "player/midi/midi_parser_element.h"
#include "player/midi/smf_writer.h"

#include <gst/app/gstappsink.h>

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>
#include <vector>

using namespace dorvella::player;
using namespace media::midi;

namespace {

// The sample rate the appsink's caps ask for. onset() and end() turn sample indices into seconds
// by dividing by it, so sample 44100 after firstTime lies one second later.
constexpr int rate = 44100;
// This limit bounds each wait on the bus and each pull from the appsink. A pull that gets nothing
// within it ends the rendering loop.
constexpr GstClockTime waitLimit = 20 * GST_SECOND;

// What one rendering of a file gave. An empty error means the file prerolled, played and reached
// its end.
struct Rendered {
    QString error;
    // Stays -1 when the duration query fails.
    double length = -1;          // seconds, as the pipeline reports it
    double firstTime = -1;       // the first sample's time
    // One float per sample, because the caps force mono F32LE.
    std::vector<float> samples;  // mono, from firstTime on
    // Filled by noteElement for every element added at any depth, the parser included.
    QStringList elements;        // factories playbin made

    // The time the first sound starts, or -1 for silence; `skip` seconds
    // from the start are passed over.
    double onset(double skip = 0) const {
        // The search starts `skip` seconds in: a skip of 0.005 starts at index 220. Any sample
        // louder than 1e-3 counts as sound, so quieter residue reads as silence.
        for (auto i = std::size_t(skip * rate); i < samples.size(); ++i)
            if (std::fabs(samples[i]) > 1e-3f) return firstTime + double(i) / rate;
        return -1;
    }
    // The time just past the last sample. With firstTime 0, 154350 samples end at 3.5 s.
    double end() const { return firstTime + double(samples.size()) / rate; }
};

// The callback and finish() both take the lock, so the list is never read while an element is
// being noted.
struct Names {
    QMutex lock;
    QStringList names;
};

// Matches the deep-element-added signature: two bins, the added element, then the user data passed
// at connect. Elements without a factory are not listed.
void noteElement(GstBin*, GstBin*, GstElement* element, gpointer data) {
    auto* names = static_cast<Names*>(data);
    if (GstElementFactory* factory = gst_element_get_factory(element)) {
        const QMutexLocker locker(&names->lock);
        names->names << QString::fromUtf8(gst_plugin_feature_get_name(factory));
    }
}

// Waits for a preroll (or the end) or an error; the error's text if one came.
std::optional<QString> waitFor(GstElement* pipeline, GstMessageType done) {
    const ObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
    for (;;) {
        // Pops only `done` or error messages and drops every other kind. A null result means
        // nothing came within waitLimit.
        GstMessage* message = gst_bus_timed_pop_filtered(bus.get(), waitLimit,
                                                         GstMessageType(done | GST_MESSAGE_ERROR));
        // A stalled pipeline thus reads as a failure with this text, rather than hanging the test.
        if (!message) return QStringLiteral("timed out");
        const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        QString text;
        if (error) {
            GError* raw = nullptr;
            gst_message_parse_error(message, &raw, nullptr);
            const ErrorPtr owned(raw);
            // A message without a GError still yields a non-empty error text.
            text = QString::fromUtf8(raw ? raw->message : "error");
        }
        gst_message_unref(message);
        if (error) return text;
        // No value means the awaited message came, so the caller goes on.
        return std::nullopt;
    }
}

// Writes the song to a temporary file and opens it in playbin with an appsink. It prerolls, reads
// the duration, optionally seeks, then plays and pulls every sample until none comes. Each failing
// step stores its text in error and returns through finish(), so the element list comes back even
// with an error.
Rendered render(const QByteArray& song, double seekTo = -1) {
    Rendered out;
    // finish() runs in each return statement, so the pipeline is at NULL before dir goes out of
    // scope and deletes the file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mid"));
    if (!write(file, song)) {
        out.error = QStringLiteral("cannot write the file");
        return out;
    }
    // ref_sink turns the new element's floating reference into the one that ObjectPtr holds.
    const ObjectPtr<GstElement> playbin(
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("playbin", nullptr))));
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // Whatever the synthesizer puts out is converted to these caps before it reaches the sink, so
    // samples can be read as one float each.
    const CapsPtr caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE",
                                           "channels", G_TYPE_INT, 1, "rate", G_TYPE_INT, rate,
                                           nullptr));
    // Without sync the sink does not wait on the clock, so a five-second song renders in far less
    // time.
    g_object_set(sink, "caps", caps.get(), "sync", FALSE, nullptr);
    // A fakesink as video sink keeps playbin from choosing a real one.
    g_object_set(playbin.get(), "uri", fileUri(file).toUtf8().constData(), "audio-sink", sink,
                 "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    Names names;
    g_signal_connect(playbin.get(), "deep-element-added", G_CALLBACK(noteElement), &names);

    // Setting NULL stops every streaming thread before the names are copied. The list is then
    // final.
    const auto finish = [&] {
        gst_element_set_state(playbin.get(), GST_STATE_NULL);
        const QMutexLocker locker(&names.lock);
        out.elements = names.names;
        return out;
    };
    // Going to PAUSED is asynchronous. It completes with ASYNC_DONE once preroll is done, or posts
    // an error for a damaged file.
    gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
    if (auto error = waitFor(playbin.get(), GST_MESSAGE_ASYNC_DONE)) {
        out.error = *error;
        return finish();
    }
    // The duration comes in nanoseconds: 3500000000 becomes 3.5.
    gint64 length = -1;
    if (gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &length))
        out.length = double(length) / GST_SECOND;
    // A flushing seek drops the prerolled data and prerolls again, so a second ASYNC_DONE must be
    // awaited. ACCURATE lands on the exact time rather than a nearby point: 2.49 s becomes
    // 2490000000 ns.
    if (seekTo >= 0) {
        gst_element_seek_simple(playbin.get(), GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                gint64(seekTo * GST_SECOND));
        if (auto error = waitFor(playbin.get(), GST_MESSAGE_ASYNC_DONE)) {
            out.error = *error;
            return finish();
        }
    }
    gst_element_set_state(playbin.get(), GST_STATE_PLAYING);
    for (;;) {
        // A null sample means either the end of the stream or waitLimit passed with nothing. The
        // EOS check below tells the two apart.
        GstSample* raw = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), waitLimit);
        if (!raw) break;
        const SamplePtr sample(raw);
        GstBuffer* buffer = gst_sample_get_buffer(raw);
        // The first buffer's PTS is 0 for a plain rendering, and near the target after a seek.
        if (out.firstTime < 0) out.firstTime = double(GST_BUFFER_PTS(buffer)) / GST_SECOND;
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* values = reinterpret_cast<const float*>(map.data);
            // map.size counts bytes, so a 4096-byte buffer adds 1024 samples.
            out.samples.insert(out.samples.end(), values, values + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
    }
    // The appsink not being at EOS means the loop ended on the timeout.
    if (!gst_app_sink_is_eos(GST_APP_SINK(sink))) out.error = QStringLiteral("no end of stream");
    // The bus must still carry EOS. An error posted meanwhile replaces any earlier text.
    if (auto error = waitFor(playbin.get(), GST_MESSAGE_EOS)) out.error = *error;
    return finish();
}

// A piano note of track 1 at `tick`, a quarter note at 96 ticks long, after a
// tempo map in track 0.
QByteArray noteAfter(const QByteArray& tempoTrack, quint32 tick, quint32 endTick = 0) {
    // Track 1 sets program 0, strikes key 60 at velocity 127 after `tick` ticks, and releases it
    // 96 ticks later. Its end mark comes `endTick` ticks after that. With no tempo track and tick
    // 192, the default 500000 µs per quarter puts the onset at 192/96 × 0.5 = 1.0 s.
    const QByteArray notes = after(0, {0xc0, 0x00}) + after(tick, {0x90, 60, 127}) +
                             after(96, {0x80, 60, 0}) + endOfTrack(endTick);
    // Format 1 with 96 ticks per quarter note. The tempo track always gets an end mark, even when
    // empty.
    return song(1, 96, {tempoTrack + endOfTrack(0), notes});
}

}  // namespace

class TstMidiParserElement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void playbinPicksOurParser();
    void notesSoundAtTheirTempoMapTimes_data();
    void notesSoundAtTheirTempoMapTimes();
    void lengthIsTheTempoMapsAndSoundLastsItAll_data();
    void lengthIsTheTempoMapsAndSoundLastsItAll();
    void seekLandsWhereTheTempoMapSays_data();
    void seekLandsWhereTheTempoMapSays();
    void damagedFilesFailWithTheirReason_data();
    void damagedFilesFailWithTheirReason();
};

// Our parser must be registered. Where the stock midiparse also exists, ours must outrank it,
// since playbin's autoplugging takes the highest-ranked element that fits.
void TstMidiParserElement::initTestCase() {
    QCOMPARE(startedMediaFramework(), QString());
    const ObjectPtr<GstElementFactory> ours(gst_element_factory_find(midiParserName));
    QVERIFY(ours);
    const ObjectPtr<GstElementFactory> stock(gst_element_factory_find("midiparse"));
    if (stock)
        QVERIFY(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(ours.get())) >
                gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(stock.get())));
}

// One note at tick 0 is enough for playbin to plug a parser.
void TstMidiParserElement::playbinPicksOurParser() {
    const Rendered out = render(noteAfter(QByteArray(), 0));
    QCOMPARE(out.error, QString());
    // On failure every factory playbin made is printed.
    QVERIFY2(out.elements.contains(QLatin1String(midiParserName)),
             qPrintable(out.elements.join(' ')));
    QVERIFY(!out.elements.contains(QLatin1String("midiparse")));
}

void TstMidiParserElement::notesSoundAtTheirTempoMapTimes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("onset");

    QTest::newRow("default tempo") << noteAfter(QByteArray(), 192) << 1.0;
    // The first 96 ticks take 0.5 s and the next 192 ticks at 1 s per quarter take 2 s, giving 2.5
    // s.
    QTest::newRow("a slower tempo in track 0 moves track 1's note later")
        << noteAfter(tempo(0, 500000) + tempo(96, 1000000), 288) << 2.5;
    // Three spans of 96 ticks each: 0.25 s + 1.0 s + 0.5 s = 1.75 s.
    QTest::newRow("several tempo changes")
        << noteAfter(tempo(0, 250000) + tempo(96, 1000000) + tempo(96, 500000), 288) << 1.75;
    {
        // 65 changes, a sixteenth note apart, as in real songs that speed up
        // and slow down: the note comes after all of them.
        QByteArray map;
        // The expected onset is summed here the same way the tempo map should be read.
        double seconds = 0;
        quint32 usPerQuarter = 0;
        for (int i = 0; i < 65; ++i) {
            // Each tempo lies between 300000 and 999999 µs per quarter. The first is 300000.
            usPerQuarter = quint32(300000 + (i * 7919) % 700000);
            // Change i sits at tick 24 × i, so the last, i = 64, is at tick 1536.
            map += tempo(i == 0 ? 0 : 24, usPerQuarter);
            // Each of the first 64 tempi rules 24 ticks, a quarter of a beat: for i = 0, 0.25 ×
            // 0.3 = 0.075 s.
            if (i < 64) seconds += 24.0 / 96 * usPerQuarter / 1e6;
        }
        // After the loop usPerQuarter holds the last tempo. It rules the 36 ticks from tick 1536
        // up to the note at 1572.
        seconds += 36.0 / 96 * usPerQuarter / 1e6;
        QTest::newRow("65 tempo changes") << noteAfter(map, 64 * 24 + 36) << seconds;
    }
    // The note at tick 288 comes before the change at tick 480, so it plays at 288/96 × 0.5 = 1.5
    // s.
    QTest::newRow("a tempo change after the note leaves it")
        << noteAfter(tempo(0, 500000) + tempo(480, 2000000), 288) << 1.5;
}

void TstMidiParserElement::notesSoundAtTheirTempoMapTimes() {
    QFETCH(QByteArray, file);
    QFETCH(double, onset);
    const Rendered out = render(file);
    QCOMPARE(out.error, QString());
    QCOMPARE(out.firstTime, 0.0);
    // The onset must lie within 20 ms of the row's time.
    QVERIFY2(std::fabs(out.onset() - onset) <= 0.020, qPrintable(QString::number(out.onset())));
}

void TstMidiParserElement::lengthIsTheTempoMapsAndSoundLastsItAll_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("length");

    // The note sounds from 2.5 s until 96 ticks later at 1 s per quarter, which is 3.5 s.
    QTest::newRow("the note's end is the last event")
        << noteAfter(tempo(0, 500000) + tempo(96, 1000000), 288) << 3.5;
    // The note spans ticks 0 to 96, 0.5 s. The end mark 192 ticks later, at tick 288, would be 2.5
    // s.
    QTest::newRow("track 1's end mark after its last note-off does not count")
        << noteAfter(tempo(0, 500000) + tempo(96, 1000000), 0, 192) << 0.5;
    // The note never gets a note-off, so it lasts to its track's end at tick 96, 1 s at this
    // tempo. Track 0's end at tick 480 would be 5 s.
    QTest::newRow("a note held when its track ends lasts until that end, not track 0's")
        << song(1, 96,
                {tempo(0, 1000000) + endOfTrack(480), after(0, {0x90, 60, 127}) + endOfTrack(96)})
        << 1.0;
    QTest::newRow("a bogus end delta of 0x0fffffff ticks in a meta-only track")
        << song(1, 96,
                {tempo(0, 500000) + endOfTrack(0x0fffffff),
                 after(0, {0x90, 60, 127}) + after(96, {0x80, 60, 0}) + endOfTrack(0)})
        << 0.5;
    // Bytes 10 and 11 of the header hold the track count. Here it says 5 while two tracks follow.
    // The note from tick 96 to 192 ends at 1.0 s.
    QTest::newRow("a header promising more tracks than the file holds")
        << QByteArray(noteAfter(tempo(0, 500000), 96)).replace(10, 2, be(5, 2)) << 1.0;
}

void TstMidiParserElement::lengthIsTheTempoMapsAndSoundLastsItAll() {
    QFETCH(QByteArray, file);
    QFETCH(double, length);
    const Rendered out = render(file);
    QCOMPARE(out.error, QString());
    // The reported duration must match within 1 ms. The rendered sound must end within 20 ms of
    // it.
    QVERIFY2(std::fabs(out.length - length) <= 0.001, qPrintable(QString::number(out.length)));
    QVERIFY2(std::fabs(out.end() - length) <= 0.020, qPrintable(QString::number(out.end())));
}

void TstMidiParserElement::seekLandsWhereTheTempoMapSays_data() {
    QTest::addColumn<double>("seekTo");
    QTest::addColumn<double>("onset");

    // Notes at 0.25 s, 2.5 s and 3.5 s, each a quarter note long.
    QTest::newRow("between the first and the second note") << 1.0 << 2.5;
    // The second note ends at tick 336, that is 3.0 s, so after this seek the first sound is the
    // third note.
    QTest::newRow("into the slower part") << 3.0 << 3.5;
    QTest::newRow("just before a note") << 2.49 << 2.5;
}

void TstMidiParserElement::seekLandsWhereTheTempoMapSays() {
    QFETCH(double, seekTo);
    QFETCH(double, onset);
    // On ticks: the notes run 48–72, 288–336 and 384–432. With the tempo doubling its quarter at
    // tick 96, these give the times above.
    const QByteArray notes = after(0, {0xc0, 0x00}) + after(48, {0x90, 60, 127}) +
                             after(24, {0x80, 60, 0}) + after(216, {0x90, 62, 127}) +
                             after(48, {0x80, 62, 0}) + after(48, {0x90, 64, 127}) +
                             after(48, {0x80, 64, 0}) + endOfTrack(0);
    const QByteArray file =
        song(1, 96, {tempo(0, 500000) + tempo(96, 1000000) + endOfTrack(0), notes});
    const Rendered out = render(file, seekTo);
    QCOMPARE(out.error, QString());
    QVERIFY2(std::fabs(out.firstTime - seekTo) <= 0.020,
             qPrintable(QString::number(out.firstTime)));
    // The synthesizer fades out what it played before the seek over its first
    // block of 64 samples (1.5 ms), rather than cut it with a click.
    const double fade = 0.005;
    QVERIFY2(std::fabs(out.onset(fade) - onset) <= 0.020,
             qPrintable(QString::number(out.onset(fade))));
    // The last note-off at tick 432 comes 48 ticks at 1 s per quarter after 3.5 s, at 4.0 s.
    QVERIFY2(std::fabs(out.end() - 4.0) <= 0.020, qPrintable(QString::number(out.end())));
}

void TstMidiParserElement::damagedFilesFailWithTheirReason_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    // This file is 56 bytes: a 14-byte header, a 19-byte tempo track and a 23-byte note track.
    const QByteArray good = noteAfter(tempo(0, 500000), 96);
    // Dropping 6 bytes shortens the second track's body below the length its chunk header gives.
    QTest::newRow("cut short") << good.left(good.size() - 6) << "cut short: track 2 promises";
    QTest::newRow("a status byte inside a note")
        << song(0, 96, {after(0, {0x90, 0x3c, 0x90}) + endOfTrack(0)})
        << "status byte where a data byte belongs";
    // The 14 bytes are the header alone, which still promises two tracks.
    QTest::newRow("header only") << good.left(14) << "it holds 0 of the 2 tracks";
}

void TstMidiParserElement::damagedFilesFailWithTheirReason() {
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    const Rendered out = render(file);
    // Each failure must carry the common prefix and then the row's reason.
    QVERIFY2(out.error.startsWith(QLatin1String("This MIDI file cannot be played: ")),
             qPrintable(out.error));
    QVERIFY2(out.error.contains(reason), qPrintable(out.error));
}

QTEST_GUILESS_MAIN(TstMidiParserElement)
#include "tst_midi_parser_element.moc"
