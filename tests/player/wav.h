// WAV files of silence made in the test, 8 kHz 16-bit mono, as a recorder
// writes them: the header may promise more than has been written yet.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace media {

// A header promising `promised` seconds, then `written` seconds of silence.
inline QByteArray wav(int promised, int written) {
    constexpr quint32 rate = 8000;
    constexpr quint32 bytesPerSecond = rate * 2;
    QByteArray bytes;
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&](quint16 v) {
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    };
    const quint32 dataBytes = quint32(promised) * bytesPerSecond;
    bytes.append("RIFF");
    u32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(bytesPerSecond);
    u16(2);  // bytes per frame
    u16(16);
    bytes.append("data");
    u32(dataBytes);
    bytes.append(QByteArray(qsizetype(written) * bytesPerSecond, '\0'));
    return bytes;
}

// A whole file of `seconds` of silence at `file`.
inline bool writeSilence(const QString& file, int seconds) {
    const QByteArray bytes = wav(seconds, seconds);
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

}  // namespace media
