// The grid points "koosurf": the grid built from them (letter Y), then a
// sediment run on that grid.
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"koosurf", KOBRU_FUZZ_WATER_CASE "F 2 Y\n"},
        {"koosurf", KOBRU_FUZZ_SEDIMENT_CASE "F 2 YS\n"},
    };
    return runFuzzCase(frames, data, size);
}
