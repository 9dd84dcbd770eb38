// How the process ends once its window has gone.
#pragma once

namespace dorvella::app {

// Returns `code` for main() to return, or ends the process at once with it
// when the ordinary end would wait: QtDBus waits at exit for a connection
// still being made, windowless, up to 25 s a bus whose daemon has stopped.
// Nothing is kept between runs, so nothing is lost by not waiting.
int endOfProgram(int code);

}  // namespace dorvella::app
