// Run letter C on a 20,000-cell box channel with three constituents: one
// time step of computeComponents (geometry, coefficients, sources of a
// surface exchange, a light-limited growth, a light field and settling, two
// solves per constituent). The sources cost O(cells x Q records) per solve.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/flow/face_fluxes.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/components.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <initializer_list>

namespace {

void componentOptions() {
    Fint(50) = 3;
    Freal(17) = 60.0;
}

void addQ(int code, int m, std::initializer_list<int> ints, std::initializer_list<double> reals) {
    QRecord& q = QList[QCount++];
    q = QRecord{};
    q.code = code;
    q.constituent = m;
    std::copy(ints.begin(), ints.end(), q.iparam);
    std::copy(reals.begin(), reals.end(), q.param);
}

void componentStart() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0;
        Ckinen[c] = 1e-3;
        Cepsilon[c] = 1e-4;
    }
    CellFirst = FaceFirst = 1;
    CellLast = NoCells;
    FaceLast = NoSurfaces;
    faceFluxes(1, NoSurfaces);
    FlowInitialized = 1;  // the run takes this flow as it is
    Kint(1, 1) = 1;
    QCount = 0;
    QRecordsChecked = 0;
    addQ(1002, 1, {0}, {0.5});
    addQ(152, 1, {0}, {0.5, 2.0, 100.0, 0.1, 1.5});
    addQ(6100, 2, {1, 1}, {0.3, 0.1});
    addQ(11, 1, {}, {-1e-5});
}

void BM_ComputeComponents(benchmark::State& state) {
    if (!buildBenchChannel(20000, "kobru_bench_components", componentStart, componentOptions)) {
        state.SkipWithError("no grid");
        return;
    }
    for (auto _ : state) {
        computeComponents();
        benchmark::DoNotOptimize(Cwq[1][1]);
    }
    // The run must have reached the last constituent of its one step.
    if (!StatusText.equals("Loop0 0 0 2")) state.SkipWithError(("the run stopped early: " + StatusText.get()).c_str());
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

}  // namespace

BENCHMARK(BM_ComputeComponents)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
