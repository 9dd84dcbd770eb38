#include "filename.h"

namespace dorvella::platform {

namespace {

constexpr char16_t kEscapeFirst = 0xDC80;  // a byte that did not decode (filename_linux.cpp)
constexpr char16_t kEscapeLast = 0xDCFF;

bool isHidden(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            // Zero-width joiners hold emoji and scripts together: shown as they are.
            return c != 0x200C && c != 0x200D;
        default:
            return false;
    }
}

// "\xE9", as file managers show such a byte.
QString hexByte(char16_t byte) {
    return QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
}

}  // namespace

QString visibleName(const QString& name) {
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            const char32_t c = QChar::surrogateToUcs4(unit, name.at(i + 1).unicode());
            if (isHidden(c))
                shown += QChar(0xFFFD);
            else
                shown += name.mid(i, 2);
            ++i;
        } else if (unit >= kEscapeFirst && unit <= kEscapeLast) {
            shown += hexByte(unit - 0xDC00);
        } else if (unit < 0x20) {
            shown += QChar(char16_t(0x2400 + unit));  // the control pictures: "␊" for a newline
        } else if (unit == 0x7F) {
            shown += QChar(0x2421);
        } else if (isHidden(unit)) {
            shown += QChar(0xFFFD);
        } else {
            shown += QChar(unit);
        }
    }
    return shown;
}

}  // namespace dorvella::platform
