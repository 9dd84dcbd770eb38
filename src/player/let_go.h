// The pipelines the engine has let go of whose threads have not ended: a
// replaced or failed item's, until its last call returns. Each counts against
// what it waits on at the moment it is asked, read from its threads: its
// drive while one is inside a read there, the sound output while one is
// inside a call into it, and nothing otherwise, however long it takes to end
// (a large soundfont let go of on a loaded machine). Past the bounds, an item
// on a drive that holds too many is refused at once, while items on other
// drives play. Plain state on the engine's thread.
#pragma once

#include "pipeline_port.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace dorvella::player {

class LetGoPipelines {
public:
    LetGoPipelines(int maxPerDrive, int maxInAll)
        : maxPerDrive_(maxPerDrive), maxInAll_(maxInAll) {}

    // `pipeline`, already retired, played a file on `drive`.
    void add(std::shared_ptr<PipelinePort> pipeline, QString drive) {
        held_.push_back({std::move(pipeline), std::move(drive)});
    }

    // Those whose thread has ended leave.
    void forgetEnded() {
        std::erase_if(held_, [](const Held& h) { return h.pipeline->threadEnded(); });
    }

    // Those whose thread has not ended, waiting or not.
    int size() const { return int(held_.size()); }

    // Those inside a read of `drive` now.
    int waitingOn(const QString& drive) const {
        return count([&](const Held& h, WaitsIn where) {
            return where == WaitsIn::Source && h.drive == drive;
        });
    }

    // Whether one is inside the sound output now: until it returns, that
    // output would only hold the next pipeline too.
    bool holdOutput() const { return waitingIn(WaitsIn::Output) > 0; }

    // Why an item on `drive` cannot get a pipeline now; empty when it can.
    QString refusal(const QString& drive) const {
        if (!drive.isEmpty() && waitingOn(drive) >= maxPerDrive_)
            return QStringLiteral("its drive is not responding (earlier items on it are stuck)");
        const int onDrives = waitingIn(WaitsIn::Source);
        const int onOutput = waitingIn(WaitsIn::Output);
        if (onDrives + onOutput < maxInAll_) return {};
        if (onDrives >= onOutput)
            return QStringLiteral("the drives of earlier items are not responding");
        return QStringLiteral("the sound output is not responding (earlier items are stuck in it)");
    }

private:
    struct Held {
        std::shared_ptr<PipelinePort> pipeline;
        QString drive;  // the drive its file lives on, links resolved
    };

    template <typename Counts>
    int count(Counts counts) const {
        return int(std::count_if(held_.begin(), held_.end(), [&](const Held& h) {
            return !h.pipeline->threadEnded() && counts(h, h.pipeline->waitsIn());
        }));
    }

    int waitingIn(WaitsIn where) const {
        return count([&](const Held&, WaitsIn now) { return now == where; });
    }

    int maxPerDrive_;
    int maxInAll_;
    std::vector<Held> held_;
};

}  // namespace dorvella::player
