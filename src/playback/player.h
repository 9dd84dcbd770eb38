// What the rest of the program sees of the media player `wmp`: the three
// operations the playback monitor uses, plus what its mends need to know.
#pragma once

#include <QString>

#include <cstdint>

namespace dorvella::playback {

class Player {
public:
    virtual ~Player() = default;

    // Put `URL`: opens the media at this path and starts it from its beginning,
    // replacing what played. The empty string unloads. Returns once the item
    // has opened or failed (at most about two seconds).
    virtual void setUrl(const QString& path) = 0;
    // `currentMedia.duration` in seconds; raises a RuntimeError when nothing is loaded.
    virtual double duration() = 0;
    // `controls.currentPosition` in seconds; 0 when nothing is loaded.
    virtual double currentPosition() = 0;

    // Counters that grow by one each time the current item fails to open, or
    // plays to its end. The monitor compares them with what it saw last.
    virtual std::uint64_t failures() const = 0;
    virtual std::uint64_t endings() const = 0;
};

}  // namespace dorvella::playback
