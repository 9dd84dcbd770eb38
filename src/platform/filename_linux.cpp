#include "filename.h"

#include <unistd.h>
#include <climits>
#include <cstdint>

namespace dorvella::platform {

namespace {

// Bytes that do not decode are carried as U+DC00 + the byte (0x80..0xFF):
// lone low surrogates, which valid UTF-8 never decodes to.
constexpr char16_t kEscapeBase = 0xDC00;

bool isContinuation(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when its
// first byte starts none: overlong forms, surrogates and code points above
// U+10FFFF are not valid.
int validSequence(QByteArrayView s, std::uint32_t& codePoint) {
    const auto at = [&](qsizetype i) { return std::uint8_t(s[i]); };
    const std::uint8_t lead = at(0);
    int length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length || at(1) < low || at(1) > high) return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(at(i))) return 0;
        codePoint = (codePoint << 6) | (at(i) & 0x3F);
    }
    return length;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

QString nameFromDisk(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        std::uint32_t codePoint = 0;
        if (const int length = validSequence(bytes.sliced(i), codePoint)) {
            if (QChar::requiresSurrogates(codePoint)) {
                name += QChar(QChar::highSurrogate(codePoint));
                name += QChar(QChar::lowSurrogate(codePoint));
            } else {
                name += QChar(char16_t(codePoint));
            }
            i += length;
        } else {
            // Only this byte: the next one may start a valid sequence.
            name += QChar(char16_t(kEscapeBase + std::uint8_t(bytes[i])));
            ++i;
        }
    }
    return name;
}

QByteArray nameOnDisk(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, name.at(i + 1).unicode()));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes += char(unit - kEscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, U'\uFFFD');  // no name read from the disk holds one
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString currentFolder() {
    // getcwd() answers from the kernel's own record of the folder, without asking its drive.
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return QStringLiteral("/");
    return nameFromDisk(buffer);
}

QByteArray glibFileName(const QString& path) {
    return nameOnDisk(path);
}

}  // namespace dorvella::platform
