// The control file of a case on the small flume's "koosurf": every data set,
// run letter and their combinations, up to the runs the letters start.
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {{"control", nullptr}};
    return runFuzzCase(frames, data, size);
}
