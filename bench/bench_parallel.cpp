// The parallel cell-loop pattern every solver uses: a range split into F 206
// chunks dealt to the OpenMP threads, partial sums joined by compare-and-swap.
#include "core/model/parallel.h"

#include <benchmark/benchmark.h>
#include <vector>

static void BM_ChunkedSum(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    const int chunks = static_cast<int>(state.range(1));
    std::vector<double> v(cells + 1, 1.0);
    for (auto _ : state) {
        double sum = 0;
#pragma omp parallel
        {
            const IndexRange r = myThreadRange(1, cells, chunks);
            double partial = 0;
            for (int c = r.first; c <= r.last; ++c) partial += v[c] * v[c];
            atomicAddDouble(&sum, partial);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_ChunkedSum)->Args({1 << 20, 2})->Args({1 << 20, 8})->Args({1 << 22, 2});
