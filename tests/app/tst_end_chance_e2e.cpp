// The window before the night: a stand-in logind on a private system bus (its
// daemon forked, as a desktop starts one) answers whether a shutdown or a
// restart will be allowed, and the line beside the end options says what the
// person choosing must know, read as a screen reader reads it. It is asked
// again as the playlist starts; a logind that never answers leaves the line
// empty and the window going on.
#include "private_bus.h"
#include "window_run.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTemporaryDir>

using namespace dorvella;
using dorvella::app::MainWindow;

namespace {

const QString kLogind = QStringLiteral("tst_end_chance logind");

// org.freedesktop.login1.Manager, as far as the power actions' chances go.
class StandInLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QString answer = QStringLiteral("yes");  // "never": no answer at all
    QStringList asked;
    QList<QDBusMessage> unanswered;

public Q_SLOTS:
    QString CanPowerOff() { return reply(QStringLiteral("CanPowerOff")); }
    QString CanReboot() { return reply(QStringLiteral("CanReboot")); }

private:
    QString reply(const QString& method) {
        asked << method;
        if (answer != QLatin1String("never")) return answer;
        setDelayedReply(true);
        unanswered << message();
        return {};
    }
};

// What a screen reader reads of a control.
QString readOut(QWidget* control) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QStringLiteral("(not accessible)");
}

const QString kPasswordToShutDown = QStringLiteral(
    "This computer asks for a password to shut down, so it will not shut down by itself");

}  // namespace

class TstEndChanceE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void lineSaysTheAnswer_data();
    void lineSaysTheAnswer();
    void askedAgainAsThePlaylistStarts();
    void logindThatNeverAnswersLeavesTheLineEmpty();

private:
    void choose(const char* option);
    // The end line and what is below it, as shown: whether room was made.
    void verifyRoom(bool shown);

    QTemporaryDir folder_;
    std::unique_ptr<window_run::PowerStub> power_;
    std::optional<private_bus::PrivateBus> bus_;
    std::unique_ptr<stub::EnvironmentGuard> systemBus_;
    StandInLogind logind_;
    std::unique_ptr<MainWindow> window_;
};

void TstEndChanceE2e::initTestCase() {
    QVERIFY(folder_.isValid());
    // The daemon is found on PATH before the stub takes it.
    bus_.emplace(private_bus::Start::Forked);
    QVERIFY2(bus_->error().isEmpty(), qPrintable(bus_->error()));
    power_ = std::make_unique<window_run::PowerStub>(folder_.path());
    QVERIFY(power_->ok());
    systemBus_ =
        std::make_unique<stub::EnvironmentGuard>("DBUS_SYSTEM_BUS_ADDRESS", bus_->address());
    QDBusConnection services =
        QDBusConnection::connectToBus(QString::fromUtf8(bus_->address()), kLogind);
    QVERIFY(services.isConnected());
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind_,
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.login1")));
    media::warmUp();
}

void TstEndChanceE2e::cleanupTestCase() {
    window_.reset();
    QDBusConnection::disconnectFromBus(kLogind);
    QVERIFY(bus_ && bus_->stop());
}

void TstEndChanceE2e::init() {
    logind_.answer = QStringLiteral("yes");
    logind_.asked.clear();
    window_ = std::make_unique<MainWindow>(FileSystem::real(), window_run::clocked());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TstEndChanceE2e::cleanup() {
    window_.reset();
}

void TstEndChanceE2e::choose(const char* option) {
    auto* button = window_->control<OptionButton>(QString::fromLatin1(option));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    QVERIFY(button->isChecked());
}

void TstEndChanceE2e::verifyRoom(bool shown) {
    NoticeLine& line = window_->endLine();
    QWidget* frame = window_->control(QStringLiteral("Frame1"));
    QWidget* below = window_->control(QStringLiteral("Label2"));
    QCOMPARE(line.isVisible(), shown);
    if (!shown) {
        QVERIFY(below->geometry().top() > frame->geometry().bottom());
        return;
    }
    // Between the frame and the labels below, whole, inside the window.
    QVERIFY(line.geometry().top() > frame->geometry().bottom());
    QVERIFY(below->geometry().top() > line.geometry().bottom());
    QVERIFY(line.height() >= line.heightForWidth(line.width()));
    QVERIFY(window_->rect().contains(below->geometry()));
}

void TstEndChanceE2e::lineSaysTheAnswer_data() {
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("line");
    QTest::newRow("shutdown, a password") << QByteArray("Option1") << "challenge"
                                          << "CanPowerOff" << kPasswordToShutDown;
    QTest::newRow("shutdown, not allowed")
        << QByteArray("Option1") << "no"
        << "CanPowerOff"
        << "This computer does not allow this user to shut it down, so it will not shut down by "
           "itself";
    QTest::newRow("shutdown, not available")
        << QByteArray("Option1") << "na"
        << "CanPowerOff"
        << "This computer cannot be shut down from here, so it will not shut down by itself";
    QTest::newRow("reboot, a password")
        << QByteArray("Option2") << "challenge"
        << "CanReboot"
        << "This computer asks for a password to restart, so it will not restart by itself";
}

void TstEndChanceE2e::lineSaysTheAnswer() {
    QFETCH(QByteArray, option);
    QFETCH(QString, answer);
    QFETCH(QString, asked);
    QFETCH(QString, line);
    const int height = window_->height();
    verifyRoom(false);
    logind_.answer = answer;
    choose(option.constData());
    QTRY_COMPARE_WITH_TIMEOUT(readOut(&window_->endLine()), line, 10000);
    QCOMPARE(logind_.asked, QStringList{asked});
    verifyRoom(true);
    QVERIFY(window_->height() > height);

    // "Do nothing": nothing to say, asked nothing, and the window as it was.
    choose("Option3");
    QCOMPARE(readOut(&window_->endLine()), QString());
    verifyRoom(false);
    QCOMPARE(window_->height(), height);
    QCOMPARE(logind_.asked.size(), 1);

    // Allowed: asked again, and nothing said.
    logind_.answer = QStringLiteral("yes");
    choose(option.constData());
    QTRY_COMPARE_WITH_TIMEOUT(logind_.asked.size(), 2, 10000);
    QCOMPARE(readOut(&window_->endLine()), QString());
}

// The answer may change between the evening and the night: starting the
// playlist asks again, and a refusal that came meanwhile is told.
void TstEndChanceE2e::askedAgainAsThePlaylistStarts() {
    QDir::setCurrent(QFileInfo(window_run::fixture(QStringLiteral("short.wav"))).path());
    window_ = std::make_unique<MainWindow>(FileSystem::real(), window_run::clocked());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    choose("Option1");
    QTRY_COMPARE_WITH_TIMEOUT(logind_.asked.size(), 1, 10000);
    QCOMPARE(readOut(&window_->endLine()), QString());

    QVERIFY(browsing::waitForListings(window_->reader()));
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(
        window_run::clickEntry(file1, window_run::entryNamed(file1, QStringLiteral("short.wav"))));
    auto* list1 = window_->control<ListBox>(QStringLiteral("List1"));
    QTRY_COMPARE(list1->count(), 1);
    logind_.answer = QStringLiteral("challenge");
    QVERIFY(window_run::clickEntry(list1, list1->item(0)));
    QTRY_COMPARE_WITH_TIMEOUT(readOut(&window_->endLine()), kPasswordToShutDown, 10000);
    QCOMPARE(logind_.asked, (QStringList{"CanPowerOff", "CanPowerOff"}));
    verifyRoom(true);
}

void TstEndChanceE2e::logindThatNeverAnswersLeavesTheLineEmpty() {
    logind_.answer = QStringLiteral("never");
    choose("Option1");
    QTRY_COMPARE_WITH_TIMEOUT(logind_.asked.size(), 1, 10000);
    QCOMPARE(readOut(&window_->endLine()), QString());
    verifyRoom(false);
    // The window goes on: another question is answered and told.
    logind_.answer = QStringLiteral("challenge");
    choose("Option2");
    QTRY_COMPARE_WITH_TIMEOUT(
        readOut(&window_->endLine()),
        QStringLiteral(
            "This computer asks for a password to restart, so it will not restart by itself"),
        10000);
    QCOMPARE(logind_.unanswered.size(), 1);
}

QTEST_MAIN(TstEndChanceE2e)
#include "tst_end_chance_e2e.moc"
