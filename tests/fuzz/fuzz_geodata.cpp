// The bed points "geodata" (letter V interpolates the bed from them), then
// the water flow on that bed; and the W 1 level taken from them.
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"geodata", KOBRU_FUZZ_WATER_CASE "F 2 YVW\n"},
        {"geodata", "T   Fuzzed case\nG 1 13 8 5 1\nF 65 1000 2000 2000 10 10\nK 1 2 1\nF 2 YV\n"},
    };
    return runFuzzCase(frames, data, size);
}
