// The point and surface files the run letters read besides the grid: the
// output points "interpol" (letter M writing the point results of F 48), the
// solid "stlfile.stl" (letter P) and the weir outlines "weir.txt" (letter Z).
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"interpol", KOBRU_FUZZ_WATER_CASE "F 48 1\nF 2 YM\n"},
        {"stlfile.stl", KOBRU_FUZZ_WATER_CASE "F 2 YP\n"},
        {"weir.txt", KOBRU_FUZZ_WATER_CASE "F 2 Z\n"},
    };
    return runFuzzCase(frames, data, size);
}
