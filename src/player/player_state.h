// What the player is now, as its transport, the desktop's media controls and
// the window's policies see it: what the engine told (its state, the item's
// length, the entry put, the volume, whether video shows) and the name shown
// for the entry. Every fact derived from them ("playing or opening", "has an
// item", what may be asked of it) is worked out here, once. The position is
// not in it: it moves on all the time, and is read when wanted.
#pragma once

#include "engine.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace dorvella::player {

struct PlayerState : EngineStatus {
    // The name shown for the entry: its file name, odd bytes made visible.
    QString name = {};

    bool operator==(const PlayerState&) const = default;

    // Playing, or opening to play: the play/pause button offers Pause.
    bool playingOrOpening() const {
        return state == EngineState::Playing || state == EngineState::Opening;
    }
    // An item is open: playing, paused, stopped, or played to its end.
    bool hasItem() const {
        return state == EngineState::Playing || state == EngineState::Paused ||
               state == EngineState::Stopped || state == EngineState::Ended;
    }
    // Still opening as the monitor sees it: put and not played yet, or open
    // with its length not told yet (it has barely begun, whatever an earlier
    // item's length says).
    bool opening() const {
        switch (state) {
            case EngineState::Opening:
                return true;
            case EngineState::Playing:
            case EngineState::Paused:
            case EngineState::Stopped:
                return !duration;
            default:
                return false;
        }
    }
    // The time and the seek bar show an item (also while it opens).
    bool showsTime() const { return state != EngineState::Empty && state != EngineState::Failed; }
    double length() const { return duration.value_or(0.0); }

    // What the transport offers, whoever asks (its buttons, the desktop).
    bool canPlayPause() const { return hasItem(); }
    bool canStop() const { return playingOrOpening() || state == EngineState::Paused; }
    bool canSeek() const {
        return length() > 0.0 && (state == EngineState::Playing || state == EngineState::Paused);
    }
};

}  // namespace dorvella::player
