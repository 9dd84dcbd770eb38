// The media framework's start-up, once for the process.
#pragma once

#include <QString>

namespace dorvella::player {

// Starts GStreamer if it has not been; empty when it runs, otherwise why not.
// The first caller waits for it; later ones get the same answer at once.
const QString& startedMediaFramework();

// Whether the framework has an element of this name installed.
bool hasElement(const char* name);

}  // namespace dorvella::player
