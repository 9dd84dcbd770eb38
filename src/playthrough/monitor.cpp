#include "monitor.h"

#include "clock.h"
#include "core/error_frame.h"

namespace dorvella::playthrough {

QString statusText(std::int32_t duration, std::int32_t position) {
    return minutesSeconds(duration) + QStringLiteral(" / ") + minutesSeconds(position);
}

Monitor::Monitor(PlayerFace& player, ListFace& list1, ListFace& list2, CaptionFace& lblPS,
                 EndOfPlaylist& endAction)
    : wmp(player), List1(list1), List2(list2), LblPS(lblPS), endAction_(endAction) {}

void Monitor::List1_Click() {
    QString entryPath;
    step([&] { entryPath = List2.list(List1.listIndex()); });
    step([&] {
        // What the player reports from here on belongs to this entry.
        finished_ = false;
        wmp.setUrl(entryPath);
    });
}

void Monitor::Timer1_Timer() {
    std::int32_t position = 0;
    step([&] { mediaDuration_ = roundSeconds(wmp.duration()); });
    step([&] { position = roundSeconds(wmp.currentPosition()); });
    step([&] { LblPS.setCaption(statusText(mediaDuration_, position)); });

    // An item that could not be opened, or that ended with no tick seeing its
    // last second, counts as being in its last second: otherwise the playlist
    // would stall there and never reach its end. One still opening has more
    // than a second left, whatever the two numbers say: it has not begun.
    const bool opening = wmp.isOpening();
    const bool finished = currentItemFinished();
    bool lastSecond = false, pastLastSecond = false, lastEntry = false;
    try {
        const std::int16_t listIndex = List1.listIndex();
        const int listCount = List1.listCount();
        const std::int32_t difference = sub32(position, mediaDuration_);
        lastSecond = !opening && (finished || difference == -1);
        pastLastSecond = !opening && (finished || difference >= -1);
        lastEntry = listIndex == to16(static_cast<long long>(listCount) - 1);
    } catch (const RuntimeError&) {
        return;  // cannot happen with working controls; doing nothing is safe
    }

    if (lastSecond && lastEntry) {
        step([&] { endAction_.run(); });
    } else if (pastLastSecond) {
        step([&] { List1.setListIndex(add16(List1.listIndex(), 1)); });
        List1_Click();
    }
}

}  // namespace dorvella::playthrough
