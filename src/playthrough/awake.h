// Keeps the computer from suspending itself for idleness while an item plays,
// so that the playlist reaches its end and its end action. The screen is kept
// on only while a video plays. Nothing is held while nothing plays, nor while
// the end-of-playlist command runs.
#pragma once

#include "platform/inhibit.h"

namespace dorvella::playthrough {

class StayAwake {
public:
    explicit StayAwake(platform::SleepInhibitor& inhibitor);

    // The player started or stopped playing, or its video came or went.
    void playerChanged(bool playing, bool hasVideo);
    // The end-of-playlist command is about to start: let go, and take nothing
    // again until the player has stopped and plays anew.
    void beforeEndCommand();

private:
    void follow();

    platform::SleepInhibitor& inhibitor_;
    // What the player reported last.
    bool playing_ = false;
    bool video_ = false;
    // The end command started; cleared when the player next stops.
    bool listOver_ = false;
    bool held_ = false;
};

}  // namespace dorvella::playthrough
