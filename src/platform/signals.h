// Process-wide signal settings that differ per platform.
#pragma once

namespace dorvella::platform {

// A write to a pipe whose reader has gone (a warning on a standard error
// piped into `head`, a helper that exited) fails with an error instead of
// ending the process: a playlist left playing overnight must not end with it.
// Call first in main, before any thread starts, so that every thread inherits it.
void ignoreBrokenPipes();

}  // namespace dorvella::platform
