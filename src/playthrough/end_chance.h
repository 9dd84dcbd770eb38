// Whether the end action chosen will happen with nobody there, told before
// the night: the system is asked whenever Shutdown or Reboot is chosen, and
// again as the user starts the playlist with one chosen. Where it will not
// (a password would be asked, the user may not, the system cannot), a line
// beside the end options says so in plain words, until the answer changes.
#pragma once

#include "core/faces.h"
#include "platform/power_chance.h"

#include <QString>

#include <functional>
#include <optional>

namespace dorvella::playthrough {

// The words for `chance` of `action`; empty where there is nothing to tell
// (it will happen, or nothing is known).
QString endChanceText(platform::PowerAction action, platform::PowerChance chance);

class EndChance {
public:
    // Asks the system about an action, and returns at once; the answer comes
    // to answered().
    using Ask = std::function<void(platform::PowerAction)>;

    EndChance(OptionFace& option1, OptionFace& option2, CaptionFace& line, Ask ask);

    // An end option was chosen, whichever it was.
    void optionChosen();
    // The user started the playlist.
    void playlistStarts();
    // The system's answer; one about an action no longer chosen is dropped.
    void answered(platform::PowerAction action, platform::PowerChance chance);

private:
    // Shutdown (Option1) or Reboot (Option2); none for "Do nothing".
    std::optional<platform::PowerAction> chosen() const;
    void show(const QString& text);

    OptionFace& Option1;
    OptionFace& Option2;
    CaptionFace& line_;
    Ask ask_;
    // The action the line speaks of, and what it shows.
    std::optional<platform::PowerAction> toldOf_;
    QString shown_;
};

}  // namespace dorvella::playthrough
