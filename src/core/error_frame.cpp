#include "error_frame.h"

#include <QPointer>

#include <new>

namespace dorvella {

namespace {
void report(QObject* origin, const RuntimeError& error) noexcept {
    try {
        for (QObject* o = origin; o; o = o->parent()) {
            if (auto* sink = dynamic_cast<UntrappedErrorSink*>(o)) {
                sink->reportUntrapped(error);
                return;
            }
        }
    } catch (...) {
        // The report itself failed (no memory for the box): nothing more to do.
    }
}
}  // namespace

void inErrorFrame(QObject* origin, const Handler& handler) noexcept {
    // Nothing may leave an event handler: Qt's event loop cannot carry an
    // exception, and the program would end with the playlist lost.
    try {
        handler();
    } catch (const RuntimeError& error) {
        report(origin, error);
    } catch (const Pending& pending) {
        // Storage has not answered: the whole handler runs again once it has.
        try {
            const QPointer<QObject> from(origin);
            pending.park([from, handler] {
                if (from) inErrorFrame(from, handler);
            });
        } catch (...) {
            // No memory to keep it: the event is lost, as a click that never came.
        }
    } catch (const std::bad_alloc&) {
        report(origin, RuntimeError(err::kOutOfMemory));
    } catch (...) {
        report(origin, RuntimeError(err::kInternalError));
    }
}

QString errorDescription(int number) {
    switch (number) {
        case err::kOverflow:
            return QStringLiteral("Overflow");
        case err::kOutOfMemory:
            return QStringLiteral("Out of memory");
        case err::kInternalError:
            return QStringLiteral("Internal error");
        case err::kFileNotFound:
            return QStringLiteral("File not found");
        case err::kDeviceUnavailable:
            return QStringLiteral("Device unavailable");
        case err::kPermissionDenied:
            return QStringLiteral("Permission denied");
        case err::kPathFileAccessError:
            return QStringLiteral("Path/File access error");
        case err::kPathNotFound:
            return QStringLiteral("Path not found");
        case err::kObjectNotSet:
            return QStringLiteral("Object variable or With block variable not set");
        case err::kInvalidPropertyValue:
            return QStringLiteral("Invalid property value");
        case err::kInvalidPropertyArrayIndex:
            return QStringLiteral("Invalid property array index");
        case err::kDllFunctionNotFound:
            return QStringLiteral("Specified DLL function not found");
        default:
            return QStringLiteral("Application-defined or object-defined error");
    }
}

}  // namespace dorvella
