// Why an item failed, in words for the user, from what the media framework said.
#pragma once

#include <QString>

namespace dorvella::player {

struct FailureFacts {
    QString error;                    // the first error's own text
    bool missingPluginError = false;  // the error says a plug-in is missing
    QString missingDescription;       // the first missing plug-in, as the framework names it
    QString missingCaps;              // what it would have handled
    bool synthesizerInstalled = true;
};

QString failureText(const FailureFacts& facts);

}  // namespace dorvella::player
