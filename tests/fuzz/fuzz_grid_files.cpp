// The files read with a saved grid (letter H writes "unstruc", letter U reads
// it back with them): the grid points "koordina", the lowest beds "koomin" and
// "koomink", the roughness "bedrough" and the volume fractions "alpha1"
// (F 349), each followed by a water flow; the groundwater levels "wlinit"
// (letter G on a slide block); the bed points "geodata" as the level
// statistics of F 212 12 read them.
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

#define KOBRU_FUZZ_GROUNDWATER_CASE \
    "T   Fuzzed case\n"             \
    "G 1 13 15 5 1\n"               \
    "W 1 50 1.0 1.0\n"              \
    "F 65 1000 2000 2000 10 10\n"   \
    "K 1 2 1\n"                     \
    "F 64 11\n"                     \
    "F 236 2 0 0 0.8\n"             \
    "F 262 1 0.00001\n"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"koordina", KOBRU_FUZZ_WATER_CASE "F 112 1\nF 2 YHUW\n"},
        {"koomin", KOBRU_FUZZ_WATER_CASE "F 2 YHUW\n"},
        {"koomink", KOBRU_FUZZ_SEDIMENT_CASE "F 2 YHUS\n"},
        {"bedrough", KOBRU_FUZZ_WATER_CASE "F 90 1\nF 2 YHUW\n"},
        {"alpha1", KOBRU_FUZZ_WATER_CASE "F 349 1\nF 2 YHUW\n"},
        {"wlinit", KOBRU_FUZZ_GROUNDWATER_CASE "F 2 YG\n"},
        {"geodata", KOBRU_FUZZ_WATER_CASE "F 212 12\nF 2 YW\n"},
    };
    return runFuzzCase(frames, data, size);
}
