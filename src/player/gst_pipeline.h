// The real pipeline of one item: a playbin driven by a thread of its own.
#pragma once

#include "pipeline_port.h"

namespace dorvella::player {

// Starts a pipeline; throws std::system_error when its thread cannot start.
std::shared_ptr<PipelinePort> startGstPipeline(std::uint64_t id, const PipelineSettings& settings,
                                               std::shared_ptr<Mailbox> mailbox);

}  // namespace dorvella::player
