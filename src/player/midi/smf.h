// Standard MIDI files read into one time-ordered list of events, with the
// tempo map of all tracks applied. No GStreamer here: the file is untrusted
// input, and this part is fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dorvella::player::smf {

// Larger files are refused: real songs stay far below it, and it bounds the
// memory a lying file can make the parser take.
inline constexpr std::size_t maxFileBytes = 16u * 1024 * 1024;
// A song whose tempo map runs past this is taken as lying about its times.
inline constexpr std::uint64_t maxLengthNs = 24ull * 3600 * 1000000000;

// One event for the synthesizer: a channel message with its status byte, or
// a system-exclusive message as F0 and its body without the closing F7.
struct Event {
    std::uint64_t timeNs = 0;
    std::uint32_t offset = 0;  // into Song::bytes
    std::uint32_t size = 0;
};

struct Song {
    std::vector<Event> events;  // by time; at one tick, by track, then file order
    std::vector<std::uint8_t> bytes;
    // The time of the last sound: the last note-on, or the note-off that ends
    // a sounding note (a note held when its track ends lasts until that end).
    // A song without notes lasts until its tracks end.
    std::uint64_t lengthNs = 0;

    std::span<const std::uint8_t> bytesOf(const Event& event) const {
        return {bytes.data() + event.offset, event.size};
    }
};

struct Parsed {
    Song song;
    std::string error;  // empty when the song is good
    bool ok() const { return error.empty(); }
};

// Reads a whole file: SMF formats 0 and 1 (format 2 plays its first
// sequence), metrical or SMPTE division, bare or inside a RIFF RMID file.
Parsed parse(std::span<const std::uint8_t> file);

// Whether an event is a note (on, off or its pressure): notes are not
// replayed when playback starts after them.
bool isNote(std::span<const std::uint8_t> event);

}  // namespace dorvella::player::smf
