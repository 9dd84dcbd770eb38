/*
 * Tells on a caption line why the chosen end action will not happen by itself. Choosing an option
 * or starting the playlist asks the injected ask function about the chosen action; its answer
 * comes back through answered and is turned into text by endChanceText. toldOf_ remembers which
 * action the line speaks of, so that another choice clears it.
 */
#include "end_chance.h"

#include <utility>

namespace dorvella::playthrough {

using platform::PowerAction;
using platform::PowerChance;

QString endChanceText(PowerAction action, PowerChance chance) {
    const bool shutdown = action == PowerAction::Shutdown;
    switch (chance) {
        case PowerChance::Challenge:
            return shutdown ? QStringLiteral(
                                  "This computer asks for a password to shut down, so "
                                  "it will not shut down by itself")
                            : QStringLiteral(
                                  "This computer asks for a password to restart, so it "
                                  "will not restart by itself");
        case PowerChance::No:
            return shutdown ? QStringLiteral(
                                  "This computer does not allow this user to shut it "
                                  "down, so it will not shut down by itself")
                            : QStringLiteral(
                                  "This computer does not allow this user to restart "
                                  "it, so it will not restart by itself");
        case PowerChance::NotAvailable:
            return shutdown ? QStringLiteral(
                                  "This computer cannot be shut down from here, so it "
                                  "will not shut down by itself")
                            : QStringLiteral(
                                  "This computer cannot be restarted from here, so it "
                                  "will not restart by itself");
        case PowerChance::Yes:
        // Yes and Unknown give no text, which clears the line.
        case PowerChance::Unknown:
            return {};
    }
    // Reached only with a value outside the enumeration.
    return {};
}

EndChance::EndChance(OptionFace& option1, OptionFace& option2, CaptionFace& line, Ask ask)
    : Option1(option1), Option2(option2), line_(line), ask_(std::move(ask)) {}

std::optional<PowerAction> EndChance::chosen() const {
    if (Option1.value()) return PowerAction::Shutdown;
    if (Option2.value()) return PowerAction::Reboot;
    return std::nullopt;
}

void EndChance::optionChosen() {
    const std::optional<PowerAction> action = chosen();
    // What was told of another action no longer holds.
    if (action != toldOf_) show({});
    if (action) ask_(*action);
}

void EndChance::playlistStarts() {
    if (const std::optional<PowerAction> action = chosen()) ask_(*action);
}

void EndChance::answered(PowerAction action, PowerChance chance) {
    // An answer for an action no longer chosen, including when neither option is on now, is
    // ignored.
    if (chosen() != action) return;
    toldOf_ = action;
    show(endChanceText(action, chance));
}

void EndChance::show(const QString& text) {
    // Empty text means the line speaks of nothing, even when called from answered just after
    // toldOf_ was set.
    if (text.isEmpty()) toldOf_.reset();
    // The caption is set only when the text differs from what is shown.
    if (text == shown_) return;
    shown_ = text;
    line_.setCaption(text);
}

}  // namespace dorvella::playthrough
