// What the tests that run the real window through a whole playlist share:
// fixtures, an engine that needs no sound card, a `systemctl` stub first and
// alone on PATH (no real power command can ever be reached), the moment an end
// command starts, clicks on list entries, and a watch on the user-interface
// thread that notices any freeze.
#pragma once

#include "app/mainwindow.h"
#include "browsing.h"
#include "freeze_watch.h"
#include "platform/stub_programs.h"
#include "player/engine.h"
#include "player/media.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace window_run {

using media::clocked;
inline QString fixture(const QString& name) {
    return media::path(name);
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
    // The folder alone on PATH, where the stub `systemctl` lies.
    QString bin() const { return bin_; }
    QStringList recorded() const { return stub::recordedLines(record_); }

private:
    QString bin_, record_;
    bool ok_ = false;
    std::unique_ptr<stub::EnvironmentGuard> path_, recordVar_, systemBus_, sessionBus_;
};

using ::FreezeWatch;

// Calls `started` right after each tick of the window's timer that started an
// end-of-playlist command, the window as that tick left it. Wraps the timer's
// handler: install it before any other wrapper that should see such ticks.
inline void onEndCommand(dorvella::app::MainWindow& window, std::function<void()> started) {
    dorvella::Timer& timer = window.timer1();
    timer.onTimer = [&window, tick = timer.onTimer, started = std::move(started)] {
        const bool before = window.endAction().commandRunning();
        tick();
        if (!before && window.endAction().commandRunning()) started();
    };
}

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
