// The MIDI file reader: times by the tempo map of all tracks, the event kinds
// a file may hold, and damaged files refused with their reason.
#include "player/midi/smf.h"
#include "player/midi/smf_writer.h"

#include <QStringList>
#include <QTest>

using namespace dorvella::player;
using namespace media::midi;

namespace {

// "time in µs: bytes in hex" for each event, then the length.
QString describe(const smf::Song& song) {
    // Gives each event as its time in whole microseconds and its bytes in hex, e.g. "0:90 3c 64 |
    // 500000:80 3c 00 | end 500000". Integer division drops any fraction of a microsecond.
    QStringList parts;
    for (const smf::Event& e : song.events) {
        QStringList bytes;
        for (const std::uint8_t b : song.bytesOf(e)) bytes << QString::asprintf("%02x", b);
        parts << QStringLiteral("%1:%2").arg(e.timeNs / 1000).arg(bytes.join(QLatin1Char(' ')));
    }
    parts << QStringLiteral("end %1").arg(song.lengthNs / 1000);
    return parts.join(QStringLiteral(" | "));
}

smf::Parsed parseBytes(const QByteArray& file) {
    // The span views the QByteArray's own bytes, so `file` must outlive the call.
    return smf::parse(std::span(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                std::size_t(file.size())));
}

// Both helpers use the running status of nothing: each writes its full status byte. The note-on
// velocity is 0x64; the note-off velocity is 0.
QByteArray noteOn(quint32 delta, int key) {
    return after(delta, {0x90, key, 0x64});
}
QByteArray noteOff(quint32 delta, int key) {
    return after(delta, {0x80, key, 0x00});
}

// Wraps a Standard MIDI file in a RIFF RMID container: a "data" chunk holding the file, inside a
// RIFF chunk of form RMID. For an n-byte file the data chunk's length field is n and the RIFF
// length is n + 12.
QByteArray riff(const QByteArray& smf) {
    // RIFF lengths are little-endian, least significant byte first.
    const auto le = [](quint32 v) {
        QByteArray out;
        for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
        return out;
    };
    const QByteArray data = QByteArray("data") + le(quint32(smf.size())) + smf;
    return QByteArray("RIFF") + le(quint32(4 + data.size())) + "RMID" + data;
}

}  // namespace

class TstSmf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventsComeAtTheirTempoMapTimes_data();
    void eventsComeAtTheirTempoMapTimes();
    void damagedFilesAreRefusedWithTheirReason_data();
    void damagedFilesAreRefusedWithTheirReason();
};

void TstSmf::eventsComeAtTheirTempoMapTimes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("events");

    QTest::newRow("format 0 at the default tempo")
        << song(0, 96, {noteOn(0, 60) + noteOff(96, 60) + endOfTrack(0)})
        << "0:90 3c 64 | 500000:80 3c 00 | end 500000";
    QTest::newRow("a tempo change in track 0 moves a note of track 1")
        << song(1, 96,
                {tempo(0, 500000) + tempo(96, 1000000) + endOfTrack(0),
                 noteOn(288, 60) + noteOff(96, 60) + endOfTrack(0)})
        << "2500000:90 3c 64 | 3500000:80 3c 00 | end 3500000";
    // The tempo set in track 1 at tick 96 also rules track 0. The note at tick 192 comes at 0.5 s
    // + 96 ticks × 0.25 s/96 = 750000 µs.
    QTest::newRow("a tempo change in track 1 governs track 0")
        << song(1, 96, {noteOn(192, 60) + endOfTrack(0), tempo(96, 250000) + endOfTrack(0)})
        << "750000:90 3c 64 | end 750000";
    QTest::newRow("of two tempi at one tick the later wins")
        << song(1, 96,
                {tempo(0, 1000000) + endOfTrack(0),
                 tempo(0, 250000) + noteOn(96, 60) + endOfTrack(0)})
        << "250000:90 3c 64 | end 250000";
    QTest::newRow("running status")
        << song(0, 96,
                {noteOn(0, 60) + after(48, {0x3e, 0x50}) + after(48, {0xc1, 0x05}) +
                 after(0, {0x07}) + endOfTrack(0)})
        << "0:90 3c 64 | 250000:90 3e 50 | 500000:c1 05 | 500000:c1 07 | end 500000";
    QTest::newRow("meta and system-exclusive events keep the running status")
        << song(0, 96,
                {noteOn(0, 60) + after(0, {0xff, 0x03, 0x04, 'n', 'a', 'm', 'e'}) +
                 after(0, {0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7}) +
                 after(0, {0xf7, 0x02, 0x01, 0x02}) + after(96, {0x3c, 0x00}) + endOfTrack(0)})
        << "0:90 3c 64 | 0:f0 7e 7f 09 01 | 500000:90 3c 00 | end 500000";
    QTest::newRow("a track of length 0")
        << song(1, 96, {QByteArray(), noteOn(96, 60) + endOfTrack(0)})
        << "500000:90 3c 64 | end 500000";
    QTest::newRow("a meta track ending later leaves the length at the last sound")
        << song(1, 96,
                {tempo(0, 500000) + endOfTrack(384),
                 noteOn(0, 60) + noteOff(96, 60) + endOfTrack(0)})
        << "0:90 3c 64 | 500000:80 3c 00 | end 500000";
    QTest::newRow("a bogus end delta of 0x0fffffff ticks in a meta-only track")
        << song(1, 96,
                {tempo(0, 500000) + after(0, {0xff, 0x03, 0x01, 'x'}) + endOfTrack(0x0fffffff),
                 noteOn(0, 60) + noteOff(96, 60) + endOfTrack(0)})
        << "0:90 3c 64 | 500000:80 3c 00 | end 500000";
    QTest::newRow("a note's own track ending later leaves the length at its note-off")
        << song(0, 96, {noteOn(0, 60) + noteOff(96, 60) + endOfTrack(96)})
        << "0:90 3c 64 | 500000:80 3c 00 | end 500000";
    QTest::newRow("a note-on of velocity 0 ends a note")
        << song(0, 96, {noteOn(0, 60) + after(96, {0x90, 0x3c, 0x00}) + endOfTrack(96)})
        << "0:90 3c 64 | 500000:90 3c 00 | end 500000";
    QTest::newRow("events after the last sound are dropped: controller, stray note-off")
        << song(0, 96,
                {noteOn(0, 60) + noteOff(96, 60) + after(96, {0xb0, 0x07, 0x40}) + noteOff(96, 62) +
                 endOfTrack(0)})
        << "0:90 3c 64 | 500000:80 3c 00 | end 500000";
    QTest::newRow("a key struck twice sounds until its second note-off")
        << song(0, 96, {noteOn(0, 60) + noteOn(48, 60) + noteOff(48, 60) + noteOff(96, 60)})
        << "0:90 3c 64 | 250000:90 3c 64 | 500000:80 3c 00 | 1000000:80 3c 00 | end 1000000";
    QTest::newRow("a note held when its track ends sounds until that end")
        << song(1, 96, {noteOn(0, 60) + endOfTrack(192), tempo(0, 500000) + endOfTrack(960)})
        << "0:90 3c 64 | end 1000000";
    QTest::newRow("a song without notes lasts until its tracks end")
        << song(0, 96, {after(0, {0xc0, 0x05}) + endOfTrack(192)}) << "0:c0 05 | end 1000000";
    QTest::newRow("a note past 24 hours of silence in another track does not count")
        << song(1, 1,
                {tempo(0, 0xffffff) + after(0x0fffffff, {0xb0, 0x07, 0x40}) + endOfTrack(0),
                 noteOn(0, 60) + noteOff(1, 60)})
        << "0:90 3c 64 | 16777215:80 3c 00 | end 16777215";
    QTest::newRow("a header promising more tracks than the file holds plays what is there")
        << song(1, 96, {noteOn(0, 60) + noteOff(96, 60) + endOfTrack(0)}).replace(10, 2, be(2, 2))
        << "0:90 3c 64 | 500000:80 3c 00 | end 500000";
    QTest::newRow("a track without an end mark ends at its last event")
        << song(0, 96, {noteOn(0, 60) + noteOff(192, 60)})
        << "0:90 3c 64 | 1000000:80 3c 00 | end 1000000";
    QTest::newRow("bytes after the end mark are ignored")
        << song(0, 96, {noteOn(0, 60) + endOfTrack(96) + QByteArray("\x85\x90", 2)})
        << "0:90 3c 64 | end 500000";
    QTest::newRow("at one tick, track order")
        << song(1, 96, {noteOn(96, 60) + endOfTrack(0), noteOn(48, 62) + noteOn(48, 64)})
        << "250000:90 3e 64 | 500000:90 3c 64 | 500000:90 40 64 | end 500000";
    QTest::newRow("SMPTE division: 25 frames of 40 ticks, tempo ignored")
        << song(0, 0xe728, {tempo(0, 1000000) + noteOn(500, 60) + endOfTrack(0)})
        << "500000:90 3c 64 | end 500000";
    QTest::newRow("format 2 plays its first sequence")
        << song(2, 96, {noteOn(96, 60) + endOfTrack(0), noteOn(0, 62) + endOfTrack(960)})
        << "500000:90 3c 64 | end 500000";
    QTest::newRow("inside a RIFF RMID file")
        << riff(song(0, 96, {noteOn(96, 60) + endOfTrack(0)})) << "500000:90 3c 64 | end 500000";
    QTest::newRow("an unknown chunk before the track is skipped")
        << song(0, 96, {}).replace(10, 2, be(1, 2)) + chunk("XFIH", "abc") +
               chunk("MTrk", noteOn(96, 60))
        << "500000:90 3c 64 | end 500000";
}

void TstSmf::eventsComeAtTheirTempoMapTimes() {
    QFETCH(QByteArray, file);
    QFETCH(QString, events);
    const smf::Parsed parsed = parseBytes(file);
    QVERIFY2(parsed.ok(), parsed.error.c_str());
    QCOMPARE(describe(parsed.song), events);
}

void TstSmf::damagedFilesAreRefusedWithTheirReason_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    const QByteArray good = noteOn(0, 60) + endOfTrack(96);
    QTest::newRow("empty") << QByteArray() << "not a Standard MIDI file";
    QTest::newRow("a RIFF file of something else")
        << QByteArray("RIFF\x04\0\0\0WAVEfmt ", 16) << "RIFF file that holds no MIDI";
    // The header's length field promises 6 bytes where only 2 follow.
    QTest::newRow("header cut short")
        << QByteArray("MThd\0\0\0\x06\0\x01", 10) << "cut short or its header lies";
    QTest::newRow("track cut short")
        << song(0, 96, {good}).left(14 + 8 + 3) << "cut short: track 1 promises 8 bytes, 3 remain";
    QTest::newRow("none of the promised tracks")
        << song(1, 96, {}).replace(10, 2, be(2, 2))
        << "cut short: it holds 0 of the 2 tracks it promises";
    QTest::newRow("a chunk lying about its length")
        << song(1, 96, {good}).replace(10, 2, be(2, 2)) + QByteArray("XXXX\x7f\0\0\0", 8)
        << "a chunk lies about its length";
    QTest::newRow("a number longer than four bytes")
        << song(0, 96, {QByteArray("\xff\xff\xff\xff\x7f\x90\x3c\x64", 8)})
        << "number longer than four bytes";
    QTest::newRow("a meta length longer than four bytes")
        << song(0, 96, {after(0, {0xff, 0x01, 0xff, 0xff, 0xff, 0xff, 0x7f})})
        << "number longer than four bytes";
    QTest::newRow("a meta event longer than its track")
        << song(0, 96, {after(0, {0xff, 0x01, 0x7f, 'a', 'b'})})
        << "event longer than the rest of the track";
    QTest::newRow("a system-exclusive message longer than its track")
        << song(0, 96, {after(0, {0xf0, 0x83, 0x00, 0x7e})})
        << "event longer than the rest of the track";
    QTest::newRow("a data byte with no running status")
        << song(0, 96, {after(0, {0x3c, 0x64})}) << "data byte where a status belongs";
    QTest::newRow("a status byte inside a note")
        << song(0, 96, {after(0, {0x90, 0x3c, 0x90})}) << "status byte where a data byte belongs";
    QTest::newRow("an event cut by its track's end")
        << song(0, 96, {after(0, {0x90, 0x3c})}) << "track 1 ends inside an event";
    QTest::newRow("a delta with no event")
        << song(0, 96, {after(0, {})}) << "track 1 ends inside an event";
    QTest::newRow("an undefined status byte")
        << song(0, 96, {after(0, {0xf4})}) << "undefined status byte";
    QTest::newRow("time division zero") << song(0, 0, {good}) << "time division is zero";
    QTest::newRow("SMPTE division of 23 frames")
        << song(0, 0xe928, {good}) << "SMPTE time division is invalid";
    QTest::newRow("unknown format") << song(3, 96, {good}) << "unknown format 3";
    QTest::newRow("no tracks") << song(1, 96, {}) << "no tracks";
    QTest::newRow("a song without notes ending beyond 24 hours")
        << song(0, 1, {tempo(0, 0xffffff) + endOfTrack(0x0fffffff)}) << "run past 24 hours";
    QTest::newRow("a note beyond 24 hours")
        << song(0, 1, {tempo(0, 0xffffff) + noteOn(0x0fffffff, 60)}) << "run past 24 hours";
    QTest::newRow("a note held beyond 24 hours")
        << song(0, 1, {tempo(0, 0xffffff) + noteOn(0, 60) + endOfTrack(0x0fffffff)})
        << "run past 24 hours";
    QTest::newRow("larger than 16 MB")
        << song(0, 96, {QByteArray(int(smf::maxFileBytes), '\0')}) << "larger than 16 MB";
}

void TstSmf::damagedFilesAreRefusedWithTheirReason() {
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    const smf::Parsed parsed = parseBytes(file);
    // Should the parse succeed anyway, what it read is printed.
    QVERIFY2(!parsed.ok(), qPrintable(describe(parsed.song)));
    QVERIFY2(QString::fromStdString(parsed.error).contains(reason), parsed.error.c_str());
}

QTEST_GUILESS_MAIN(TstSmf)
#include "tst_smf.moc"
