// Standard MIDI files made in the test, byte by byte, as a sequencer writes
// them: a header chunk, then one chunk per track of (delta ticks, event).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <initializer_list>

namespace media::midi {

inline QByteArray number(quint32 value) {
    QByteArray out(1, char(value & 0x7f));
    while (value >>= 7) out.prepend(char(0x80 | (value & 0x7f)));
    return out;
}

inline QByteArray be(quint32 value, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

inline QByteArray chunk(const char* id, const QByteArray& body) {
    return QByteArray(id, 4) + be(quint32(body.size()), 4) + body;
}

// An event after `delta` ticks: the bytes as they stand in the file.
inline QByteArray after(quint32 delta, std::initializer_list<int> bytes) {
    QByteArray out = number(delta);
    for (int b : bytes) out.append(char(b));
    return out;
}

inline QByteArray tempo(quint32 delta, quint32 usPerQuarter) {
    return number(delta) + QByteArray("\xff\x51\x03", 3) + be(usPerQuarter, 3);
}

inline QByteArray endOfTrack(quint32 delta) {
    return after(delta, {0xff, 0x2f, 0x00});
}

inline QByteArray song(quint16 format, quint16 division, const QList<QByteArray>& tracks) {
    QByteArray out = chunk("MThd", be(format, 2) + be(quint16(tracks.size()), 2) + be(division, 2));
    for (const QByteArray& track : tracks) out += chunk("MTrk", track);
    return out;
}

inline bool write(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

}  // namespace media::midi
