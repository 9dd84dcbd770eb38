// The playback monitor's decisions against a stand-in player: the caption,
// the end test, the advance, and the two mends (a broken entry and an item
// that ended unseen both count as being in their last second).
#include "playthrough/monitor.h"
#include "stand_in_controls.h"

#include <QTest>

#include <functional>
#include <optional>

using namespace dorvella;
using dorvella::playthrough::Monitor;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

class StandInPlayer : public playthrough::PlayerFace {
public:
    std::optional<double> durationRead;  // nullopt: the read fails
    double position = 0;
    bool opening = false;
    bool opensSlowly = false;  // each put leaves the item opening
    // Plays, but has not told its length (yet): counts as opening, its
    // duration read fails and its position moves.
    bool lengthUnknown = false;
    QStringList urls;
    // Run inside each put, as a player that refuses an item at once tells it.
    std::function<void()> onPut;

    void setUrl(const QString& path) override {
        urls << path;
        opening = opensSlowly;
        if (onPut) onPut();
    }
    double duration() override {
        if (!durationRead) raiseError(playthrough::kNoMediaError);
        return *durationRead;
    }
    double currentPosition() override { return opening ? 0.0 : position; }
    bool isOpening() const override { return opening || lengthUnknown; }
};

struct Rig {
    explicit Rig(int entries) : lblPS(QStringLiteral("Duration/ Status")) {
        for (int i = 0; i < entries; ++i) {
            list1.setList(i, QStringLiteral("e%1.mp3").arg(i));
            list2.setList(i, QStringLiteral("/m/e%1.mp3").arg(i));
        }
    }
    StandInPlayer player;
    stand_in::List list1, list2;
    stand_in::Caption lblPS;
    // Counts the end action's runs.
    struct Ends : playthrough::EndOfPlaylist {
        void run() override { ++count; }
        int count = 0;
    } ends;
    Monitor monitor{player, list1, list2, lblPS, ends};
};

}  // namespace

class TstMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusText_data();
    void statusText();
    void tick_data();
    void tick();
    void endedItemCountsOnce();
    void lengthTold_data();
    void lengthTold();
    void openingPastTheLimitCountsAsFailedOnce();
    void endBeforeAClickDoesNotSkipTheNewEntry();
    void failureToldDuringThePutCounts();
    void clickStartsSelectedEntry_data();
    void clickStartsSelectedEntry();
};

void TstMonitor::statusText_data() {
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("4:05 / 1:01") << 245 << 61 << "4:05 / 1:01";
    QTest::newRow("nothing") << 0 << 0 << "0:00 / 0:00";
    QTest::newRow("no hours") << 3725 << 0 << "62:05 / 0:00";
    QTest::newRow("minute edge") << 60 << 59 << "1:00 / 0:59";
}

void TstMonitor::statusText() {
    QFETCH(int, duration);
    QFETCH(int, position);
    QFETCH(QString, text);
    QCOMPARE(playthrough::statusText(duration, position), text);
}

void TstMonitor::tick_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("selected");
    QTest::addColumn<std::optional<double>>("primeDuration");  // an earlier tick's read
    QTest::addColumn<std::optional<double>>("duration");       // nullopt: read fails
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>(
        "event");  // "", "failed", "ended" since the entry started, "opening" or "length unknown"
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("outcome");  // "nothing", "end", or the URL put
    QTest::addColumn<int>("selectedAfter");
    using D = std::optional<double>;
    const D none;
    // clang-format off
    QTest::newRow("more than a second left")      << 3 << 1 << none << D(245.4) << 100.0 << "" << "4:05 / 1:40" << "nothing" << 1;
    QTest::newRow("last second, not last entry")  << 3 << 1 << none << D(245.0) << 244.4 << "" << "4:05 / 4:04" << "/m/e2.mp3" << 2;
    QTest::newRow("last second, last entry")      << 3 << 2 << none << D(245.0) << 244.0 << "" << "4:05 / 4:04" << "end" << 2;
    QTest::newRow("at the duration: advance")     << 3 << 0 << none << D(245.0) << 245.0 << "" << "4:05 / 4:05" << "/m/e1.mp3" << 1;
    QTest::newRow("past the end of last: again")  << 3 << 2 << none << D(245.0) << 246.0 << "" << "4:05 / 4:06" << "/m/e2.mp3" << 2;
    QTest::newRow("stopped after its end")        << 3 << 2 << none << D(245.0) << 0.0   << "" << "4:05 / 0:00" << "nothing" << 2;
    QTest::newRow("nothing loaded, empty list")   << 0 << -1 << none << none     << 0.0   << "" << "0:00 / 0:00" << "" << -1;
    QTest::newRow("nothing loaded, no selection") << 3 << -1 << none << none     << 0.0   << "" << "0:00 / 0:00" << "/m/e0.mp3" << 0;
    QTest::newRow("nothing loaded, last entry")   << 3 << 2 << none << none      << 0.0   << "" << "0:00 / 0:00" << "/m/e2.mp3" << 2;
    QTest::newRow("failed read keeps duration")   << 3 << 2 << D(245.0) << none  << 244.0 << "" << "4:05 / 4:04" << "end" << 2;
    QTest::newRow("empty list, item's last sec")  << 0 << -1 << none << D(245.0) << 244.0 << "" << "4:05 / 4:04" << "end" << -1;
    QTest::newRow("entries, none selected, end")  << 3 << -1 << none << D(245.0) << 244.0 << "" << "4:05 / 4:04" << "/m/e0.mp3" << 0;
    QTest::newRow("1 s item, last entry")         << 1 << 0 << none << D(1.2)    << 0.0   << "" << "0:01 / 0:00" << "end" << 0;
    QTest::newRow("1 s item, not last")           << 2 << 0 << none << D(0.6)    << 0.0   << "" << "0:01 / 0:00" << "/m/e1.mp3" << 1;
    QTest::newRow("0 s item as nothing loaded")   << 2 << 0 << none << D(0.4)    << 0.0   << "" << "0:00 / 0:00" << "/m/e1.mp3" << 1;
    QTest::newRow("59.5 s shows 1:00")            << 2 << 0 << none << D(59.5)   << 30.0  << "" << "1:00 / 0:30" << "nothing" << 0;
    QTest::newRow("61.5 s shows 1:02")            << 2 << 0 << none << D(61.5)   << 60.5  << "" << "1:02 / 1:00" << "nothing" << 0;
    QTest::newRow("broken entry mid list")        << 3 << 1 << none << D(0.0)    << 0.0   << "failed" << "0:00 / 0:00" << "/m/e2.mp3" << 2;
    QTest::newRow("broken last entry ends")       << 3 << 2 << none << D(0.0)    << 0.0   << "failed" << "0:00 / 0:00" << "end" << 2;
    QTest::newRow("broken, old duration kept")    << 3 << 2 << D(245.0) << D(0.0) << 0.0  << "failed" << "0:00 / 0:00" << "end" << 2;
    QTest::newRow("ended unseen, not last")       << 3 << 0 << none << D(245.0)  << 0.0   << "ended" << "4:05 / 0:00" << "/m/e1.mp3" << 1;
    QTest::newRow("ended unseen, last entry")     << 3 << 2 << none << D(245.0)  << 0.0   << "ended" << "4:05 / 0:00" << "end" << 2;
    // An item still opening has not begun: no advance and no end action,
    // whatever the duration left from before says.
    QTest::newRow("opening, nothing before")      << 3 << 0 << none << none      << 0.0   << "opening" << "0:00 / 0:00" << "nothing" << 0;
    QTest::newRow("opening, last entry")          << 3 << 2 << none << none      << 0.0   << "opening" << "0:00 / 0:00" << "nothing" << 2;
    QTest::newRow("opening, earlier 1 s item")    << 3 << 2 << D(1.0) << none    << 0.0   << "opening" << "0:01 / 0:00" << "nothing" << 2;
    QTest::newRow("opening, earlier 4:05 item")   << 3 << 1 << D(245.0) << none  << 244.0 << "opening" << "4:05 / 0:00" << "nothing" << 1;
    // Playing with its length unknown: it has more than a second left,
    // wherever its position is and whatever an earlier item's length says.
    QTest::newRow("length unknown, at its start") << 3 << 0 << none << none      << 0.4   << "length unknown" << "0:00 / 0:00" << "nothing" << 0;
    QTest::newRow("length unknown, earlier 4 s")  << 3 << 2 << D(4.0) << none    << 3.0   << "length unknown" << "0:04 / 0:03" << "nothing" << 2;
    QTest::newRow("length unknown, past earlier") << 3 << 1 << D(4.0) << none    << 7.0   << "length unknown" << "0:04 / 0:07" << "nothing" << 1;
    // clang-format on
}

void TstMonitor::tick() {
    QFETCH(int, entries);
    QFETCH(int, selected);
    QFETCH(std::optional<double>, primeDuration);
    QFETCH(std::optional<double>, duration);
    QFETCH(double, position);
    QFETCH(QString, event);
    QFETCH(QString, caption);
    QFETCH(QString, outcome);
    QFETCH(int, selectedAfter);

    Rig rig(entries);
    rig.list1.setListIndex(selected);
    if (selected >= 0) rig.monitor.List1_Click();  // the entry was started
    if (primeDuration) {
        rig.player.durationRead = primeDuration;
        rig.player.position = 0;
        rig.monitor.Timer1_Timer();
    }
    rig.player.urls.clear();
    rig.ends.count = 0;
    rig.player.durationRead = duration;
    rig.player.position = position;
    // The player tells the monitor of a failure and of an end alike.
    if (event == QLatin1String("failed") || event == QLatin1String("ended"))
        rig.monitor.itemFinished();
    else if (event == QLatin1String("opening"))
        rig.player.opening = true;
    else if (event == QLatin1String("length unknown"))
        rig.player.lengthUnknown = true;
    else if (!event.isEmpty())
        QFAIL(qPrintable(QStringLiteral("unknown event: ") + event));

    rig.monitor.Timer1_Timer();

    QCOMPARE(rig.lblPS.caption, caption);
    QCOMPARE(int(rig.list1.listIndex()), selectedAfter);
    if (outcome == QLatin1String("nothing")) {
        QCOMPARE(rig.player.urls, QStringList());
        QCOMPARE(rig.ends.count, 0);
    } else if (outcome == QLatin1String("end")) {
        QCOMPARE(rig.player.urls, QStringList());
        QCOMPARE(rig.ends.count, 1);
    } else {
        QCOMPARE(rig.player.urls, QStringList({outcome}));
        QCOMPARE(rig.ends.count, 0);
    }
}

void TstMonitor::endedItemCountsOnce() {
    Rig rig(3);
    rig.list1.setListIndex(2);
    rig.monitor.List1_Click();
    rig.player.durationRead = 245.0;
    rig.player.position = 0;
    rig.monitor.itemFinished();
    rig.monitor.Timer1_Timer();
    QCOMPARE(rig.ends.count, 1);
    rig.monitor.Timer1_Timer();
    rig.monitor.Timer1_Timer();
    QCOMPARE(rig.ends.count, 1);
}

Q_DECLARE_METATYPE(QList<std::optional<double>>)

// An item plays through ticks whose reads are given: its length unknown
// (nullopt), told later, refined while it plays, or never told until its end.
void TstMonitor::lengthTold_data() {
    using D = std::optional<double>;
    QTest::addColumn<QList<D>>("lengths");  // read at each tick; nullopt: not known
    QTest::addColumn<QList<double>>("positions");
    QTest::addColumn<int>("endsAfterTick");     // the item ends unseen after this tick; -1: never
    QTest::addColumn<QStringList>("outcomes");  // of each tick: "", "end" or the URL put
    const D none;
    const QString e1 = QStringLiteral("/m/e1.mp3");
    // clang-format off
    QTest::newRow("known later, then its last second")
        << QList<D>{none, none, D(3.7), D(3.7), D(3.7)} << QList<double>{0.1, 0.6, 1.1, 2.1, 3.1}
        << -1 << QStringList{"", "", "", "", e1};
    // 5.47 s first, then 4.4 s: the newest figure puts it in its last second.
    QTest::newRow("refined down while playing")
        << QList<D>{none, D(5.47), D(5.38), D(4.4)} << QList<double>{0.3, 2.4, 3.4, 3.4}
        << -1 << QStringList{"", "", "", e1};
    // 4.4 s first, then 6.2 s: the newest figure keeps it playing.
    QTest::newRow("refined up while playing")
        << QList<D>{D(4.4), D(6.2), D(6.2), D(6.2)} << QList<double>{2.4, 3.4, 4.4, 5.4}
        << -1 << QStringList{"", "", "", e1};
    // Never told: plays to its end, past an earlier item's 2 s, and moves on once.
    QTest::newRow("never told, ends")
        << QList<D>{none, none, none, none, none} << QList<double>{0.5, 1.5, 2.5, 3.5, 0.0}
        << 3 << QStringList{"", "", "", "", e1};
    // clang-format on
}

void TstMonitor::lengthTold() {
    QFETCH(QList<std::optional<double>>, lengths);
    QFETCH(QList<double>, positions);
    QFETCH(int, endsAfterTick);
    QFETCH(QStringList, outcomes);

    Rig rig(3);
    rig.player.durationRead = 2.0;  // an earlier item's length, read before this one
    rig.monitor.Timer1_Timer();
    rig.list1.setListIndex(0);
    rig.monitor.List1_Click();
    QStringList seen;
    for (qsizetype tick = 0; tick < lengths.size(); ++tick) {
        rig.player.urls.clear();
        rig.ends.count = 0;
        rig.player.durationRead = lengths.at(tick);
        // Once ended, it no longer plays: its length stays unknown, but it is not opening.
        const bool ended = endsAfterTick >= 0 && tick > endsAfterTick;
        rig.player.lengthUnknown = !lengths.at(tick) && !ended;
        rig.player.position = positions.at(tick);
        if (ended && tick == endsAfterTick + 1) rig.monitor.itemFinished();
        rig.monitor.Timer1_Timer();
        seen << (rig.ends.count ? QStringLiteral("end") : rig.player.urls.join(QLatin1Char(',')));
        if (!rig.player.urls.isEmpty()) break;  // the next entry's ticks are another row's
    }
    QCOMPARE(seen, outcomes);
}

void TstMonitor::openingPastTheLimitCountsAsFailedOnce() {
    Rig rig(3);
    rig.player.opensSlowly = true;
    rig.list1.setListIndex(0);
    rig.monitor.List1_Click();
    for (int tick = 0; tick < 3; ++tick) rig.monitor.Timer1_Timer();
    QCOMPARE(rig.player.urls, QStringList({"/m/e0.mp3"}));

    // The open limit passes: the item fails, which moves on once.
    rig.player.opening = false;
    rig.player.durationRead = 0.0;
    rig.monitor.itemFinished();
    for (int tick = 0; tick < 3; ++tick) rig.monitor.Timer1_Timer();
    QCOMPARE(rig.player.urls, QStringList({"/m/e0.mp3", "/m/e1.mp3"}));
    QCOMPARE(int(rig.list1.listIndex()), 1);
    QCOMPARE(rig.ends.count, 0);
}

void TstMonitor::endBeforeAClickDoesNotSkipTheNewEntry() {
    Rig rig(3);
    rig.list1.setListIndex(0);
    rig.monitor.List1_Click();
    rig.monitor.itemFinished();  // entry 0 ended, and before any tick the user starts entry 1
    rig.list1.setListIndex(1);
    rig.monitor.List1_Click();
    rig.player.urls.clear();
    rig.player.durationRead = 200.0;
    rig.player.position = 3.0;
    rig.monitor.Timer1_Timer();
    QCOMPARE(int(rig.list1.listIndex()), 1);
    QCOMPARE(rig.player.urls, QStringList());
}

// An item refused within the put itself: its failure belongs to its entry,
// and moves on once.
void TstMonitor::failureToldDuringThePutCounts() {
    Rig rig(3);
    rig.player.onPut = [&] {
        if (rig.player.urls.size() == 1) rig.monitor.itemFinished();  // only the first entry fails
    };
    // The duration and position of an item playing well, far from its end.
    rig.player.durationRead = 245.0;
    rig.player.position = 100.0;
    rig.list1.setListIndex(0);
    rig.monitor.List1_Click();
    rig.monitor.Timer1_Timer();
    QCOMPARE(rig.player.urls, QStringList({"/m/e0.mp3", "/m/e1.mp3"}));
    QCOMPARE(int(rig.list1.listIndex()), 1);
    rig.monitor.Timer1_Timer();
    QCOMPARE(int(rig.list1.listIndex()), 1);
}

void TstMonitor::clickStartsSelectedEntry_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("url");
    QTest::newRow("entry 1") << 1 << "/m/e1.mp3";
    QTest::newRow("nothing selected puts the empty string") << -1 << "";
}

void TstMonitor::clickStartsSelectedEntry() {
    QFETCH(int, selected);
    QFETCH(QString, url);
    Rig rig(3);
    rig.list1.setListIndex(selected);
    rig.monitor.List1_Click();
    QCOMPARE(rig.player.urls, QStringList({url}));
    QCOMPARE(int(rig.list1.listIndex()), selected);
}

QTEST_GUILESS_MAIN(TstMonitor)
#include "tst_monitor.moc"
