// What the tests that run the real window through a whole playlist share:
// fixtures, an engine that needs no sound card, a `systemctl` stub first and
// alone on PATH (no real power command can ever be reached), clicks on list
// entries, and a watch on the user-interface thread that notices any freeze.
#pragma once

#include "app/mainwindow.h"
#include "browsing.h"
#include "platform/stub_programs.h"
#include "playback/media.h"
#include "playback/wmp/engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace window_run {

using media::clocked;
inline QString fixture(const QString& name) {
    return media::path(name);
}

// Opens an item once, so that the process has loaded GStreamer's plugins for
// playing audio before anything is measured: that happens on the first open
// of a process, a start-up cost that belongs to no input (and that
// AddressSanitizer makes ten times as long).
inline void warmUpEngine() {
    dorvella::playback::Engine engine(clocked());
    engine.open(fixture(QStringLiteral("short.wav")));
    MEDIA_WAIT_OPENED(engine);
}

// Keeps the process away from every real power command and session service:
// PATH holds only a folder with a recording `systemctl`, and the D-Bus
// addresses lead nowhere, so no sleep lock is ever taken from a real logind.
class PowerStub {
public:
    explicit PowerStub(const QString& folder)
        : bin_(QDir(folder).filePath(QStringLiteral("bin"))),
          record_(QDir(folder).filePath(QStringLiteral("record"))) {
        QDir().mkpath(bin_);
        ok_ = stub::writeScript(bin_, QStringLiteral("systemctl"), stub::kRecordLine);
        path_ = std::make_unique<stub::EnvironmentGuard>("PATH", QFile::encodeName(bin_));
        recordVar_ = std::make_unique<stub::EnvironmentGuard>(stub::kRecordVariable,
                                                              QFile::encodeName(record_));
        systemBus_ = std::make_unique<stub::EnvironmentGuard>(
            "DBUS_SYSTEM_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/system_bus"));
        sessionBus_ = std::make_unique<stub::EnvironmentGuard>(
            "DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/session_bus"));
    }
    bool ok() const { return ok_; }
    QStringList recorded() const { return stub::recordedLines(record_); }

private:
    QString bin_, record_;
    bool ok_ = false;
    std::unique_ptr<stub::EnvironmentGuard> path_, recordVar_, systemBus_, sessionBus_;
};

// Measures the longest time the user-interface thread went without running
// its event loop: a 20 ms precise timer notes how late each of its shots is.
class FreezeWatch {
public:
    FreezeWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    void stop() {
        timer_.stop();
        longest_ = std::max(longest_, clock_.elapsed() - last_);
    }
    qint64 longestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// A click on an entry as a person makes it, scrolled into view first.
inline bool clickEntry(QListWidget* list, QListWidgetItem* item) {
    if (!item) return false;
    list->scrollToItem(item);
    const QRect where = list->visualItemRect(item);
    // Near the start of the text: a long name runs on past the list's edge.
    const QPoint at(where.left() + std::min(where.width(), 40) / 2, where.center().y());
    if (!list->viewport()->rect().contains(at)) return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// The entry of a list shown with exactly this text.
inline QListWidgetItem* entryNamed(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

}  // namespace window_run
