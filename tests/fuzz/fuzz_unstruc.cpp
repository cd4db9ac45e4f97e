// The saved grid "unstruc" (letter U), then a water-flow or a sediment run on it.
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"unstruc", KOBRU_FUZZ_WATER_CASE "F 2 UW\n"},
        {"unstruc", KOBRU_FUZZ_SEDIMENT_CASE "F 2 US\n"},
    };
    return runFuzzCase(frames, data, size);
}
