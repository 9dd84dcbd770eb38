// Our own MIDI file parser element for GStreamer: it gives the synthesizer
// (fluiddec) each event at the time the file's tempo map gives, which the
// stock midiparse of GStreamer 1.22 does not after a tempo change.
#pragma once

namespace dorvella::player {

// The element's factory name.
inline constexpr const char* midiParserName = "dorvellamidiparse";

// Registers the element in this process, ranked above the stock parser so
// that playbin picks it for MIDI files. Call once GStreamer runs.
bool registerMidiParser();

}  // namespace dorvella::player
