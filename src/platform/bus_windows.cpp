#include "bus.h"

#include <QMetaObject>

namespace dorvella::platform {

// The Windows desktop has no D-Bus: there is never a bus to connect to.

QString busAddress(BusKind) {
    return {};
}

int busWorkInFlight() {
    return 0;
}

int busConnectsInFlight() {
    return 0;
}

struct BusLink::State {};

BusLink::BusLink(BusKind, QObject* parent) : QObject(parent), d_(std::make_unique<State>()) {}

BusLink::~BusLink() = default;

void BusLink::open() {
    QMetaObject::invokeMethod(this, &BusLink::failed, Qt::QueuedConnection);
}

bool BusLink::isOpening() const {
    return false;
}

QDBusConnection* BusLink::connection() const {
    return nullptr;
}

}  // namespace dorvella::platform
