// Where every pipeline hands things to the engine: reports, queued to the UI
// thread, and the last video frame. Shared with the pipelines, which may
// outlive the engine: once it is closed they post into nothing.
#pragma once

#include "engine.h"
#include "pipeline_port.h"

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <mutex>
#include <utility>

namespace dorvella::player {

struct Mailbox {
    // `context` lives on the UI thread; `deliver` runs there.
    Mailbox(QObject* context, ReportSink deliver)
        : context_(context), deliver_(std::move(deliver)) {}

    // From now on nothing is delivered (the engine is going).
    void close() {
        const std::lock_guard lock(mutex_);
        context_ = nullptr;
    }

    void post(std::uint64_t id, Run run, Report report) {
        const std::lock_guard lock(mutex_);
        postLocked(id, run, std::move(report));
    }

    // A new frame of pipeline `id`; announced once until the UI thread has taken it.
    void takeFrame(std::uint64_t id, VideoFrame copy) {
        const std::lock_guard lock(mutex_);
        if (id != shown_) return;  // a late frame of an item that is gone
        frame_ = std::move(copy);
        if (framePending_) return;
        framePending_ = true;
        postLocked(id, 0, Report{Report::Kind::Frame, {}});
    }

    // The UI thread has the announcement: the next frame may be announced again.
    void frameAnnounced() {
        const std::lock_guard lock(mutex_);
        framePending_ = false;
    }

    // Shows frames of `id` from now on (0: none), and forgets the last one.
    void show(std::uint64_t id) {
        const std::lock_guard lock(mutex_);
        shown_ = id;
        frame_ = VideoFrame{};
    }

    VideoFrame frame() const {
        const std::lock_guard lock(mutex_);
        return frame_;
    }

private:
    void postLocked(std::uint64_t id, Run run, Report report) {
        if (!context_) return;
        QMetaObject::invokeMethod(
            context_,
            [deliver = deliver_, id, run, report = std::move(report)] { deliver(id, run, report); },
            Qt::QueuedConnection);
    }

    mutable std::mutex mutex_;
    QObject* context_;
    const ReportSink deliver_;
    std::uint64_t shown_ = 0;
    VideoFrame frame_;
    bool framePending_ = false;
};

}  // namespace dorvella::player
