// What the player offers to other ways of asking than its own buttons (the
// desktop's media keys and panel): what it is now, where its item is, and the
// transport's commands. Each command acts only when now() offers it, as the
// button that does the same would.
#pragma once

#include "player_state.h"

namespace dorvella::player {

class Transport {
public:
    virtual ~Transport() = default;

    virtual PlayerState now() const = 0;
    // Seconds from the item's beginning; 0 unless it plays or is paused.
    virtual double position() const = 0;

    virtual void playPause() = 0;
    // Only when the play/pause button offers that very action.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // To `seconds`, clamped to the item's length; only when now().canSeek().
    virtual void seek(double seconds) = 0;
    // 0..100.
    virtual void setVolume(int percent) = 0;
};

}  // namespace dorvella::player
