// Waits, handling events, until the player has opened its item (or given it
// up): the engine opens items on a thread of its own, and a benchmark that
// reads the duration must read it from an open item.
#pragma once

#include "playthrough/player_face.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

inline bool waitUntilOpened(const dorvella::playthrough::PlayerFace& player, int limitMs = 15000) {
    const QDeadlineTimer deadline(limitMs);
    while (player.isOpening() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !player.isOpening();
}
