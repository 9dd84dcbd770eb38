// The desktop's side of the media controls (MPRIS), as a panel sees them: a
// second connection to the session bus the test runs on, which calls the
// player, reads its properties and hears what it announces (the player
// interface's PropertiesChanged) and where it seeked (Seeked); and the rows
// of what any Dorvella answers it before anything is loaded.
#pragma once

#include "mpris/mpris.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QVariantMap>

namespace desktop_side {

inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// What came over the bus, in a test's own terms: maps from their D-Bus form,
// object paths as strings.
inline QVariant plain(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() == qMetaTypeId<QDBusArgument>() ||
        value.userType() == QMetaType::QVariantMap) {
        QVariantMap map = qdbus_cast<QVariantMap>(value);
        for (auto it = map.begin(); it != map.end(); ++it) it.value() = plain(it.value());
        return map;
    }
    return value;
}

class DesktopSide : public QObject {
    Q_OBJECT
public:
    // How values read and heard are kept: as the bus sent them (object paths
    // stay QDBusObjectPath, maps may stay QDBusArgument), or plain().
    enum class Values { AsSent, Plain };

    // Connects as `connectionName` to the session bus of the environment and
    // listens on the player's path; error() says why it could not.
    DesktopSide(const QString& connectionName, Values values)
        : name_(connectionName), values_(values) {
        error_ = listen();
    }
    ~DesktopSide() override { QDBusConnection::disconnectFromBus(name_); }
    DesktopSide(const DesktopSide&) = delete;
    DesktopSide& operator=(const DesktopSide&) = delete;

    QString error() const { return error_; }
    QDBusConnection bus() const { return QDBusConnection(name_); }
    // The name the calls go to: the player's own unless told otherwise.
    void setService(const QString& service) { service_ = service; }

    // Waits with the event loop running: the player may answer from the
    // test's own thread. The reply comes after the call was handled and
    // after whatever it made the player announce.
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const {
        QDBusMessage message = QDBusMessage::createMethodCall(service_, dorvella::mpris::kMprisPath,
                                                              interface, method);
        message.setArguments(arguments);
        return bus().call(message, QDBus::BlockWithGui, 5000);
    }
    // Invalid when the player did not answer with a value.
    QVariant property(const QString& interface, const QString& name) const {
        const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage) return {};
        return kept(reply.arguments().value(0).value<QDBusVariant>().variant());
    }
    QVariantMap metadata() const {
        return qdbus_cast<QVariantMap>(
            property(dorvella::mpris::kMprisPlayerInterface, QStringLiteral("Metadata")));
    }
    QString status() const {
        return property(dorvella::mpris::kMprisPlayerInterface, QStringLiteral("PlaybackStatus"))
            .toString();
    }

    // The player interface's changes announced, in order.
    const QList<QVariantMap>& announced() const { return announced_; }
    // The positions told with Seeked, in microseconds, in order.
    const QList<qlonglong>& seeks() const { return seeks_; }
    // Forgets what was heard so far.
    void clear() {
        announced_.clear();
        seeks_.clear();
    }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        if (interface == dorvella::mpris::kMprisPlayerInterface)
            announced_ << kept(changed).toMap();
    }
    void seeked(qlonglong position) { seeks_ << position; }

private:
    QString listen() {
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (address.isEmpty())
            return QStringLiteral("run under dbus-run-session: this needs a private session bus");
        if (!QDBusConnection::connectToBus(address, name_).isConnected())
            return QStringLiteral("no session bus at ") + address;
        using dorvella::mpris::kMprisPath;
        if (!bus().connect(QString(), kMprisPath, kProperties, QStringLiteral("PropertiesChanged"),
                           this, SLOT(propertiesChanged(QString, QVariantMap, QStringList))))
            return QStringLiteral("PropertiesChanged cannot be heard");
        if (!bus().connect(QString(), kMprisPath, dorvella::mpris::kMprisPlayerInterface,
                           QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong))))
            return QStringLiteral("Seeked cannot be heard");
        return {};
    }
    QVariant kept(const QVariant& value) const {
        return values_ == Values::Plain ? plain(value) : value;
    }

    QString name_;
    Values values_;
    QString error_;
    QString service_ = dorvella::mpris::kMprisService;
    QList<QVariantMap> announced_;
    QList<qlonglong> seeks_;
};

// What every Dorvella answers before anything is loaded, as rows of
// (interface, name, expected) of the test running; `desktopEntry` is the
// entry its owner names. A test adds rows of its own after these.
inline void identityRows(const QString& desktopEntry) {
    using dorvella::mpris::kMprisPlayerInterface;
    using dorvella::mpris::kMprisRootInterface;
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("Identity") << kMprisRootInterface << "Identity"
                              << QVariant(QStringLiteral("Dorvella"));
    QTest::newRow("DesktopEntry") << kMprisRootInterface << "DesktopEntry"
                                  << QVariant(desktopEntry);
    QTest::newRow("CanRaise") << kMprisRootInterface << "CanRaise" << QVariant(true);
    // The window is closed by the user only.
    QTest::newRow("CanQuit") << kMprisRootInterface << "CanQuit" << QVariant(false);
    QTest::newRow("HasTrackList") << kMprisRootInterface << "HasTrackList" << QVariant(false);
    QTest::newRow("CanGoNext") << kMprisPlayerInterface << "CanGoNext" << QVariant(false);
    QTest::newRow("CanGoPrevious") << kMprisPlayerInterface << "CanGoPrevious" << QVariant(false);
    QTest::newRow("CanControl") << kMprisPlayerInterface << "CanControl" << QVariant(true);
    QTest::newRow("nothing loaded: CanPlay")
        << kMprisPlayerInterface << "CanPlay" << QVariant(false);
    QTest::newRow("nothing loaded: CanSeek")
        << kMprisPlayerInterface << "CanSeek" << QVariant(false);
    QTest::newRow("nothing loaded: status")
        << kMprisPlayerInterface << "PlaybackStatus" << QVariant(QStringLiteral("Stopped"));
    QTest::newRow("Volume") << kMprisPlayerInterface << "Volume" << QVariant(0.5);
    QTest::newRow("Position") << kMprisPlayerInterface << "Position" << QVariant(qlonglong(0));
}

// The current row of identityRows(), read by the desktop.
inline void compareIdentity(const DesktopSide& desktop) {
    QFETCH(QString, interface);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    QCOMPARE(desktop.property(interface, name), expected);
}

}  // namespace desktop_side
