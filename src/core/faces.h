// What the handlers read and write of the controls, as small interfaces: the
// policies (playlist, monitor, end action) depend on these alone, so that they
// need no widgets, and the controls implement them.
#pragma once

#include <QString>

#include <cstdint>

namespace dorvella {

// A list with one selection at most, entries written by index.
class ListFace {
public:
    virtual int listCount() const = 0;
    // -1 when nothing is selected; raises 6 past the 16-bit range.
    virtual std::int16_t listIndex() const = 0;
    // Raises 380 outside -1 .. count - 1, leaving the selection.
    virtual void setListIndex(int index) = 0;
    // The text at an index; "" at -1. Raises 381 below -1 or at the count and above.
    virtual QString list(int index) const = 0;
    // Appends at the count, replaces below it; raises 381 anywhere else.
    virtual void setList(int index, const QString& text) = 0;
    virtual void clearEntries() = 0;
    virtual void setToolTipText(const QString& text) = 0;

protected:
    ~ListFace() = default;
};

class CaptionFace {
public:
    virtual void setCaption(const QString& caption) = 0;

protected:
    ~CaptionFace() = default;
};

// An option button: whether it is the chosen one.
class OptionFace {
public:
    virtual bool value() const = 0;

protected:
    ~OptionFace() = default;
};

// A timer: ticks every `milliseconds`, 0 stops it; raises 380 outside 0 .. 65535.
class IntervalFace {
public:
    virtual void setInterval(int milliseconds) = 0;

protected:
    ~IntervalFace() = default;
};

// A folder list: the folder it shows.
class FolderFace {
public:
    virtual QString path() const = 0;

protected:
    ~FolderFace() = default;
};

}  // namespace dorvella
