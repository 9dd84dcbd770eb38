/*
 * Turns the player's reports and the end command into acquire and release calls on the inhibitor,
 * all decided in follow.
 */
#include "awake.h"

namespace dorvella::playthrough {

StayAwake::StayAwake(platform::SleepInhibitor& inhibitor) : inhibitor_(inhibitor) {}

void StayAwake::playerChanged(bool playing, bool hasVideo) {
    // The inhibitor is asked only when what it should hold changes.
    if (playing == playing_ && hasVideo == video_) return;
    playing_ = playing;
    video_ = hasVideo;
    // Only a stop clears the end flag: a change of video while the end command runs takes nothing
    // again.
    if (!playing) listOver_ = false;
    follow();
}

void StayAwake::beforeEndCommand() {
    listOver_ = true;
    follow();
}

void StayAwake::follow() {
    if (playing_ && !listOver_) {
        inhibitor_.acquire(video_);
        held_ = true;
    } else if (held_) {
        inhibitor_.release();
        held_ = false;
    }
}

}  // namespace dorvella::playthrough
