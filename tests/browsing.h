// The real window's lists read storage off the user-interface thread: what
// its tests need to wait for their listings.
#pragma once

#include "controls/storage_reader.h"
#include "core/error_frame.h"

#include <QTest>

namespace browsing {

// Every listing asked for so far has come in and been shown.
inline bool settled(const dorvella::StorageReader& reader) {
    return reader.inFlight() == 0 && reader.waitingFor().isEmpty();
}

// Waits for the lists' listings: those at start, or after a change.
inline bool waitForListings(const dorvella::StorageReader& reader, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return settled(reader); }, timeoutMs);
}

// Runs program code as an event runs it, through the error frame (so that it
// runs again once its listings are in), and waits until it has run to its end.
inline bool handled(const dorvella::StorageReader& reader, QObject* origin,
                    const dorvella::Handler& handler, int timeoutMs = 10000) {
    dorvella::inErrorFrame(origin, handler);
    return waitForListings(reader, timeoutMs);
}

}  // namespace browsing
