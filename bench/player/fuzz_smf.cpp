// Fuzz target for the MIDI file reader (libFuzzer): any bytes either parse
// into a song that keeps its own invariants or give a reason; never a crash,
// a hang or a read out of bounds. Built and run by fuzz_smf.sh, not by CI.
#include "player/midi/smf.h"

#include <cstdlib>

using namespace dorvella::player;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const smf::Parsed parsed = smf::parse({data, size});
    if (!parsed.ok()) {
        if (!parsed.song.events.empty() && parsed.error.empty()) std::abort();
        return 0;
    }
    const smf::Song& song = parsed.song;
    std::uint64_t last = 0;
    for (const smf::Event& event : song.events) {
        if (event.timeNs < last || event.timeNs > song.lengthNs) std::abort();
        if (event.size == 0 || std::size_t(event.offset) + event.size > song.bytes.size())
            std::abort();
        last = event.timeNs;
    }
    if (song.lengthNs > smf::maxLengthNs) std::abort();
    return 0;
}
