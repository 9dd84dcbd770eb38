// The face of the media player `wmp` that the run of the playlist drives: the
// three operations the monitor uses, plus what its mends need to know. That an
// item failed or ended comes as an event (Monitor::itemFinished).
#pragma once

#include "core/runtime.h"

#include <QString>

namespace dorvella::playthrough {

// The error that reading the duration raises while nothing is loaded: there
// is no current media to read it from, as with any read through an object
// reference that is not set.
inline constexpr int kNoMediaError = err::kObjectNotSet;

class PlayerFace {
public:
    virtual ~PlayerFace() = default;

    // Put `URL`: starts opening the media at this path, to play it from its
    // beginning, replacing what played; returns at once. The empty string
    // unloads, and does nothing when nothing is loaded.
    virtual void setUrl(const QString& path) = 0;
    // `currentMedia.duration` in seconds. Raises RuntimeError(kNoMediaError)
    // when nothing is loaded, while the item opens and while its length is
    // not known yet (also when it never tells it); 0 for an item that could
    // not be opened; still the item's length after it played to its end.
    virtual double duration() = 0;
    // `controls.currentPosition` in seconds; 0 when nothing is loaded, while
    // the item opens, when it failed, and when it is stopped (after playing to
    // its end, too).
    virtual double currentPosition() = 0;
    // Whether the current item counts as still opening: put, and neither
    // playing nor failed yet, or playing with its length not known yet. One
    // that takes longer than the open limit fails; one that never tells its
    // length plays to its end, which the monitor hears of as an event.
    virtual bool isOpening() const = 0;
};

}  // namespace dorvella::playthrough
