// Allocation of the unstructured arrays: time and megabytes for the default
// capacities and for large F 65 / G 1 values. The arrays are zero-filled
// blocks, so untouched pages cost little until a run writes them.
#include "core/input/kread.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
// The allocator appends to "ravavu" in the working directory: work in a scratch folder.
void useScratchFolder() {
    static bool done = false;
    if (done) return;
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) done = true;
}
}  // namespace

static void BM_AllocateUnstructured(benchmark::State& state) {
    useScratchFolder();
    double mbytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        releaseCaseArrays();
        setCaseDefaults();
        MaxCeller = static_cast<int>(state.range(0));
        MaxFlater = static_cast<int>(state.range(0) * 8 / 5);
        MaxPoints = static_cast<int>(state.range(0));
        ni = nj = static_cast<int>(state.range(1));
        state.ResumeTiming();
        const double bytes = allocateUnstructuredArrays();
        if (bytes < -0.01) {
            state.SkipWithError("allocation failed");
            break;
        }
        mbytes = bytes / 1e6;
    }
    state.counters["Mbytes"] = mbytes;
    releaseCaseArrays();
}
BENCHMARK(BM_AllocateUnstructured)
    ->Args({50000, 300})
    ->Args({1000000, 1000})
    ->Args({5000000, 2000})
    ->Unit(benchmark::kMillisecond);
