#include "failure_text.h"

namespace dorvella::player {

QString failureText(const FailureFacts& facts) {
    if (facts.missingPluginError || !facts.missingCaps.isEmpty()) {
        if (facts.missingCaps.startsWith(QLatin1String("audio/x-midi-event"))) {
            // The synthesizer declines MIDI when it finds no soundfont, and the
            // error then blames a missing plug-in.
            return facts.synthesizerInstalled
                       ? QStringLiteral("no General MIDI soundfont is installed")
                       : QStringLiteral("the MIDI synthesizer plug-in is not installed");
        }
        if (!facts.missingDescription.isEmpty())
            return QStringLiteral("a plug-in is missing (%1)").arg(facts.missingDescription);
    }
    return facts.error.isEmpty() ? QStringLiteral("unknown error") : facts.error;
}

}  // namespace dorvella::player
