#!/bin/sh
# Fuzzes the MIDI file reader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (Debian: clang-14, libclang-rt-14-dev).
#   bench/player/fuzz_smf.sh [SECONDS] [BUILD_DIR]   (default 240 s, build/fuzz)
# Crashes are written to BUILD_DIR/crashes/; keep each one as a row of
# tests/player/midi/tst_smf.cpp once it is mended.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-240}
build=${2:-$root/build/fuzz}
mkdir -p "$build/corpus" "$build/crashes"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/src" "$root/bench/player/fuzz_smf.cpp" "$root/src/player/midi/smf.cpp" \
    -o "$build/fuzz_smf"

# Seeds: the suite's MIDI files, and a type-1 song with a tempo change in
# track 0, running status, a meta text and a system-exclusive message.
cp "$root"/tests/data/media/*.mid "$build/corpus/"
printf 'MThd\000\000\000\006\000\001\000\002\000\140MTrk\000\000\000\022\000\377\121\003\007\241\040\140\377\121\003\017\102\100\000\377\057\000MTrk\000\000\000\035\000\300\000\000\220\074\177\060\076\177\000\377\001\001a\000\360\003\176\011\001\140\200\074\000\000\377\057\000' \
    > "$build/corpus/tempo.mid"
cat > "$build/smf.dict" <<'DICT'
"MThd"
"MTrk"
"RIFF"
"RMID"
"data"
"\xff\x51\x03"
"\xff\x2f\x00"
"\xf0"
"\xf7"
"\x80\x80\x80\x80"
DICT

cd "$build/crashes"
"$build/fuzz_smf" -max_total_time="$seconds" -max_len=4096 -timeout=5 -rss_limit_mb=2048 \
    -dict="$build/smf.dict" -print_final_stats=1 "$build/corpus"
