#include "smf.h"

#include <algorithm>
#include <array>
#include <optional>

namespace dorvella::player::smf {

namespace {

using Bytes = std::span<const std::uint8_t>;
// Tick times multiplied out need more than 64 bits before they are divided.
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint32_t defaultTempo = 500000;  // µs per quarter note until the first change

std::uint32_t be32(Bytes b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t le32(Bytes b, std::size_t at) {
    return std::uint32_t(b[at + 3]) << 24 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 1]) << 8 | b[at];
}
std::uint16_t be16(Bytes b, std::size_t at) {
    return std::uint16_t(b[at] << 8 | b[at + 1]);
}
bool isId(Bytes b, std::size_t at, const char* id) {
    return std::equal(id, id + 4, b.begin() + std::ptrdiff_t(at),
                      [](char c, std::uint8_t v) { return std::uint8_t(c) == v; });
}

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t usPerQuarter;
};

// The body of a RIFF RMID file, or the file itself.
std::optional<Bytes> unwrapRiff(Bytes file, std::string& error) {
    if (file.size() < 12 || !isId(file, 0, "RIFF")) return file;
    if (!isId(file, 8, "RMID")) {
        error = "it is a RIFF file that holds no MIDI";
        return std::nullopt;
    }
    std::size_t at = 12;
    while (file.size() - at >= 8) {
        const std::uint64_t length = le32(file, at + 4);
        if (isId(file, at, "data")) {
            if (length > file.size() - at - 8) {
                error = "it is cut short: its data chunk promises more bytes than the file holds";
                return std::nullopt;
            }
            return file.subspan(at + 8, std::size_t(length));
        }
        const std::uint64_t next = at + 8 + length + (length & 1);
        if (next > file.size()) break;
        at = std::size_t(next);
    }
    error = "it is a RIFF MIDI file without a data chunk";
    return std::nullopt;
}

// Where a track ends, and where its sound ends: its last note-on, or the
// note-off that ends a sounding note. Other events (controllers, meta events,
// the end mark) do not sound, so a bogus delta on them does not make a song
// longer.
struct TrackEnd {
    std::uint64_t tick = 0;
    std::optional<std::uint64_t> soundTick;
};

// Reads one track's events into the song (times still in ticks) and its tempo
// changes; returns where the track ends, or nothing with the reason set.
class TrackReader {
public:
    TrackReader(Bytes track, int number, Song& song, std::vector<TempoChange>& tempi)
        : data_(track), number_(number), song_(song), tempi_(tempi) {}

    std::optional<TrackEnd> read(std::string& error) {
        std::uint8_t running = 0;
        while (pos_ < data_.size()) {
            std::uint32_t delta = 0;
            if (!number(delta, error)) return std::nullopt;
            tick_ += delta;
            if (pos_ >= data_.size()) {
                fail(error, "ends inside an event");
                return std::nullopt;
            }
            std::uint8_t status = data_[pos_];
            if (status < 0x80) {
                if (running == 0) {
                    fail(error, "has a data byte where a status belongs");
                    return std::nullopt;
                }
                status = running;
            } else {
                ++pos_;
            }
            if (status < 0xf0) {
                if (!channelEvent(status, error)) return std::nullopt;
                running = status;
            } else if (status == 0xff) {
                bool end = false;
                if (!metaEvent(end, error)) return std::nullopt;
                if (end) break;
            } else if (status == 0xf0 || status == 0xf7) {
                if (!sysexEvent(status, error)) return std::nullopt;
            } else if (!skipSystemMessage(status, error)) {
                return std::nullopt;
            }
        }
        // A note still held when its track ends sounds until that end.
        if (held_ > 0) soundTick_ = tick_;
        return TrackEnd{tick_, soundTick_};
    }

private:
    bool fail(std::string& error, const char* what) const {
        error = "track " + std::to_string(number_) + " " + what + " (at byte " +
                std::to_string(pos_) + " of " + std::to_string(data_.size()) + ")";
        return false;
    }

    // A variable-length number: at most four bytes, seven bits each.
    bool number(std::uint32_t& value, std::string& error) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= data_.size()) return fail(error, "is cut short inside a number");
            const std::uint8_t b = data_[pos_++];
            value = value << 7 | (b & 0x7f);
            if (!(b & 0x80)) return true;
        }
        return fail(error, "has a number longer than four bytes");
    }

    bool body(std::uint32_t& length, std::string& error) {
        if (!number(length, error)) return false;
        if (length > data_.size() - pos_)
            return fail(error, "has an event longer than the rest of the track");
        return true;
    }

    void keep(std::initializer_list<Bytes> parts) {
        Event event;
        event.timeNs = tick_;
        event.offset = std::uint32_t(song_.bytes.size());
        for (const Bytes part : parts)
            song_.bytes.insert(song_.bytes.end(), part.begin(), part.end());
        event.size = std::uint32_t(song_.bytes.size() - event.offset);
        song_.events.push_back(event);
    }

    bool channelEvent(std::uint8_t status, std::string& error) {
        const std::size_t needed = (status & 0xe0) == 0xc0 ? 1 : 2;  // program, channel pressure
        if (data_.size() - pos_ < needed) return fail(error, "ends inside an event");
        const Bytes values = data_.subspan(pos_, needed);
        if (std::any_of(values.begin(), values.end(), [](std::uint8_t b) { return b & 0x80; }))
            return fail(error, "has a status byte where a data byte belongs");
        const std::uint8_t head[1] = {status};
        keep({Bytes(head), values});
        pos_ += needed;
        noteSound(status, values);
        return true;
    }

    void noteSound(std::uint8_t status, Bytes values) {
        const std::uint8_t kind = status & 0xf0;
        if (kind != 0x80 && kind != 0x90) return;
        std::uint8_t& count = sounding_[std::size_t(status & 0x0f) << 7 | values[0]];
        if (kind == 0x90 && values[1] > 0) {
            if (count < 0xff) {  // a key may be struck again before its release
                ++count;
                ++held_;
            }
            soundTick_ = tick_;
        } else if (count > 0) {
            // Only a note-off that ends a sounding note sounds: a stray one
            // is as silent as a controller.
            --count;
            --held_;
            soundTick_ = tick_;
        }
    }

    bool metaEvent(bool& end, std::string& error) {
        if (pos_ >= data_.size()) return fail(error, "ends inside an event");
        const std::uint8_t type = data_[pos_++];
        std::uint32_t length = 0;
        if (!body(length, error)) return false;
        if (type == 0x51 && length >= 3) {
            const std::uint32_t tempo = std::uint32_t(data_[pos_]) << 16 |
                                        std::uint32_t(data_[pos_ + 1]) << 8 | data_[pos_ + 2];
            tempi_.push_back({tick_, tempo});
        }
        pos_ += length;
        end = type == 0x2f;
        return true;
    }

    bool sysexEvent(std::uint8_t status, std::string& error) {
        std::uint32_t length = 0;
        if (!body(length, error)) return false;
        Bytes message = data_.subspan(pos_, length);
        pos_ += length;
        // F7 packets continue a message or carry raw bytes; the synthesizer
        // takes whole messages only.
        if (status != 0xf0) return true;
        if (!message.empty() && message.back() == 0xf7) message = message.first(message.size() - 1);
        const std::uint8_t head[1] = {0xf0};
        keep({Bytes(head), message});
        return true;
    }

    // System common and real-time bytes have no place in a file; skip the ones
    // whose length is known.
    bool skipSystemMessage(std::uint8_t status, std::string& error) {
        std::size_t length = 0;
        switch (status) {
            case 0xf1:
            case 0xf3:
                length = 1;
                break;
            case 0xf2:
                length = 2;
                break;
            case 0xf4:
            case 0xf5:
                return fail(error, "has an undefined status byte");
            default:
                length = 0;
        }
        if (data_.size() - pos_ < length) return fail(error, "ends inside an event");
        pos_ += length;
        return true;
    }

    Bytes data_;
    int number_;
    Song& song_;
    std::vector<TempoChange>& tempi_;
    std::size_t pos_ = 0;
    std::uint64_t tick_ = 0;
    std::array<std::uint8_t, 16 * 128> sounding_{};  // by channel and key
    std::uint64_t held_ = 0;
    std::optional<std::uint64_t> soundTick_;
};

std::uint64_t clampedNs(Wide ns) {
    return ns > maxLengthNs ? maxLengthNs + 1 : std::uint64_t(ns);
}

// Ticks to nanoseconds by the merged tempo map of all tracks.
class TempoMap {
public:
    TempoMap(std::vector<TempoChange> changes, std::uint16_t ticksPerQuarter)
        : perQuarter_(ticksPerQuarter) {
        std::stable_sort(
            changes.begin(), changes.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        points_.push_back({0, defaultTempo, 0});
        for (const TempoChange& change : changes) {
            Point& last = points_.back();
            if (change.tick == last.tick) {
                last.usPerQuarter = change.usPerQuarter;  // the later of two at one tick wins
                continue;
            }
            points_.push_back({change.tick, change.usPerQuarter, at(last, change.tick)});
        }
    }

    std::uint64_t toNs(std::uint64_t tick) const {
        const auto after =
            std::upper_bound(points_.begin(), points_.end(), tick,
                             [](std::uint64_t t, const Point& point) { return t < point.tick; });
        return at(*(after - 1), tick);
    }

private:
    struct Point {
        std::uint64_t tick;
        std::uint32_t usPerQuarter;
        std::uint64_t ns;
    };

    std::uint64_t at(const Point& from, std::uint64_t tick) const {
        const Wide span = Wide(tick - from.tick) * from.usPerQuarter * 1000 / perQuarter_;
        return clampedNs(from.ns + span);
    }

    std::uint16_t perQuarter_;
    std::vector<Point> points_;
};

// SMPTE division: a fixed time per tick, whatever the tempo events say.
class FrameClock {
public:
    FrameClock(int framesPerSecond, int ticksPerFrame) : ticksPerFrame_(ticksPerFrame) {
        // 29 stands for 29.97 frames per second (drop frame).
        if (framesPerSecond == 29) {
            frames_ = 30000;
            per_ = 1001;
        } else {
            frames_ = std::uint32_t(framesPerSecond);
            per_ = 1;
        }
    }
    std::uint64_t toNs(std::uint64_t tick) const {
        return clampedNs(Wide(tick) * 1000000000u * per_ /
                         (std::uint64_t(frames_) * ticksPerFrame_));
    }

private:
    int ticksPerFrame_;
    std::uint32_t frames_ = 0;
    std::uint32_t per_ = 1;
};

Parsed failed(std::string reason) {
    Parsed parsed;
    parsed.error = std::move(reason);
    return parsed;
}

}  // namespace

bool isNote(std::span<const std::uint8_t> event) {
    if (event.empty()) return false;
    const std::uint8_t kind = event[0] & 0xf0;
    return kind == 0x80 || kind == 0x90 || kind == 0xa0;
}

Parsed parse(std::span<const std::uint8_t> whole) {
    if (whole.size() > maxFileBytes) return failed("it is larger than 16 MB");
    std::string error;
    const std::optional<Bytes> unwrapped = unwrapRiff(whole, error);
    if (!unwrapped) return failed(error);
    const Bytes file = *unwrapped;
    if (file.size() < 8 || !isId(file, 0, "MThd"))
        return failed("it is not a Standard MIDI file (it has no MThd header)");
    const std::uint64_t headerLength = be32(file, 4);
    if (headerLength < 6 || headerLength > file.size() - 8)
        return failed("it is cut short or its header lies about its length");

    const std::uint16_t format = be16(file, 8);
    const std::uint16_t tracks = be16(file, 10);
    const std::uint16_t division = be16(file, 12);
    if (format > 2) return failed("it has an unknown format " + std::to_string(format));
    if (tracks == 0) return failed("it has no tracks");
    const bool smpte = division & 0x8000;
    const int framesPerSecond = -std::int8_t(division >> 8);
    const int ticksPerFrame = division & 0xff;
    if (smpte && ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
                   framesPerSecond != 30) ||
                  ticksPerFrame == 0))
        return failed("its SMPTE time division is invalid");
    if (!smpte && division == 0) return failed("its time division is zero");

    // Format 2 holds independent sequences; the first one is the song.
    const int wanted = format == 2 ? 1 : tracks;
    Parsed parsed;
    Song& song = parsed.song;
    std::vector<TempoChange> tempi;
    std::uint64_t endTick = 0;
    std::optional<std::uint64_t> soundTick;
    int found = 0;
    std::size_t at = std::size_t(8 + headerLength);
    while (found < wanted) {
        const std::string have = std::to_string(found) + " of the " + std::to_string(wanted);
        if (file.size() - at < 8) {
            // A header that promises more tracks than the file holds: what is
            // there plays, as other players play it.
            if (found > 0) break;
            return failed("it is cut short: it holds " + have + " tracks it promises");
        }
        const std::uint64_t length = be32(file, at + 4);
        const bool track = isId(file, at, "MTrk");
        if (length > file.size() - at - 8) {
            if (track)
                return failed("it is cut short: track " + std::to_string(found + 1) + " promises " +
                              std::to_string(length) + " bytes, " +
                              std::to_string(file.size() - at - 8) + " remain");
            return failed("it is cut short or a chunk lies about its length: it holds " + have +
                          " tracks it promises");
        }
        if (track) {
            ++found;
            const std::optional<TrackEnd> end =
                TrackReader(file.subspan(at + 8, std::size_t(length)), found, song, tempi)
                    .read(error);
            if (!end) return failed("it is damaged: " + error);
            endTick = std::max(endTick, end->tick);
            if (end->soundTick) soundTick = std::max(soundTick.value_or(0), *end->soundTick);
        }
        at += std::size_t(8 + length);
    }

    // Tracks were read one after another: order by tick, keeping track order
    // within a tick, then turn ticks into times. The song lasts until its
    // last sound; a song without any note lasts until its tracks end.
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const Event& a, const Event& b) { return a.timeNs < b.timeNs; });
    const std::uint64_t lastTick = soundTick.value_or(endTick);
    if (smpte) {
        const FrameClock clock(framesPerSecond, ticksPerFrame);
        for (Event& event : song.events) event.timeNs = clock.toNs(event.timeNs);
        song.lengthNs = clock.toNs(lastTick);
    } else {
        const TempoMap map(std::move(tempi), division);
        for (Event& event : song.events) event.timeNs = map.toNs(event.timeNs);
        song.lengthNs = map.toNs(lastTick);
    }
    if (song.lengthNs > maxLengthNs) return failed("its times run past 24 hours");
    // Whatever comes after the last sound would change nothing that is heard.
    song.events.erase(
        std::upper_bound(song.events.begin(), song.events.end(), song.lengthNs,
                         [](std::uint64_t ns, const Event& e) { return ns < e.timeNs; }),
        song.events.end());
    return parsed;
}

}  // namespace dorvella::player::smf
