// The playback monitor: starts the selected entry, and on every tick shows the
// current item's duration and position, moves to the next entry at an item's
// last second, and after the last entry runs the end-of-playlist action.
#pragma once

#include "core/faces.h"
#include "end_of_playlist.h"
#include "player_face.h"

#include <cstdint>
#include <utility>

namespace dorvella::playthrough {

// "m:ss / m:ss": duration, then position; minutes are not split into hours.
QString statusText(std::int32_t duration, std::int32_t position);

class Monitor {
public:
    Monitor(PlayerFace& wmp, ListFace& list1, ListFace& list2, CaptionFace& lblPS,
            EndOfPlaylist& endAction);

    void List1_Click();
    void Timer1_Timer();
    // The player's current item failed or played to its end.
    void itemFinished() { finished_ = true; }

private:
    // True once after the current item failed or ended: the next tick sees it.
    bool currentItemFinished() { return std::exchange(finished_, false); }

    PlayerFace& wmp;
    ListFace& List1;
    ListFace& List2;
    CaptionFace& LblPS;
    EndOfPlaylist& endAction_;

    std::int32_t mediaDuration_ = 0;
    bool finished_ = false;
};

}  // namespace dorvella::playthrough
