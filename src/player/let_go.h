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

    // Whether one is inside the sound output now: until it returns, that
    // output would only hold the next pipeline too.
    bool holdOutput() const {
        return std::any_of(held_.begin(), held_.end(), [](const Held& h) {
            return !h.pipeline->threadEnded() && h.pipeline->waitsIn() == WaitsIn::Output;
        });
    }

    // Why an item on `drive` cannot get a pipeline now; empty when it can.
    // Each pipeline is asked once, so that the counts agree with each other.
    QString refusal(const QString& drive) const {
        int onThisDrive = 0, onDrives = 0, onOutput = 0;
        for (const Held& h : held_) {
            if (h.pipeline->threadEnded()) continue;
            const WaitsIn where = h.pipeline->waitsIn();
            onDrives += where == WaitsIn::Source;
            onThisDrive += where == WaitsIn::Source && !drive.isEmpty() && h.drive == drive;
            onOutput += where == WaitsIn::Output;
        }
        if (onThisDrive >= maxPerDrive_)
            return QStringLiteral("its drive is not responding (earlier items on it are stuck)");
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

    int maxPerDrive_;
    int maxInAll_;
    std::vector<Held> held_;
};

}  // namespace dorvella::player
