// Bed interpolation of a 300 x 300-point block from 10^6 scattered geodata
// points, with the bucket index and with the full scan of every point per
// grid point (the reference; about 10^11 distances per run).
#include "core/grid/bed_interpolation.h"
#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <omp.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Size = 300;        // grid points per side
constexpr int Points = 1000000;
constexpr double Spacing = 5.0;  // m between grid lines

// The allocators and the interpolation write logs: work in a scratch folder.
void useScratchFolder() {
    static bool done = false;
    if (done) return;
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) done = true;
}

std::vector<double> PointX, PointY, PointZ;
std::vector<int> PointMark;

bool makeCase() {
    useScratchFolder();
    releaseCaseArrays();
    setCaseDefaults();
    ni = nj = Size + 3;
    nk = 3;
    if (allocateStructuredArrays() != 0) return false;
    resetBlockTable();
    NoBlocks = 1;
    BlockRecord& b = BlockTable[1];
    b.istart = b.jstart = 2;
    b.iend = b.jend = Size;
    b.interpolate = 1;
    for (int i = 1; i <= Size; ++i)
        for (int j = 1; j <= Size; ++j) {
            Xgrid[i][j] = Spacing * (i - 1);
            Ygrid[i][j] = Spacing * (j - 1);
        }
    if (PointX.empty()) {
        std::mt19937 rng(3);
        const double extent = Spacing * Size;
        std::uniform_real_distribution<double> at(-0.02 * extent, 1.02 * extent);
        for (int k = 0; k < Points; ++k) {
            const double x = at(rng), y = at(rng);
            PointX.push_back(x);
            PointY.push_back(y);
            PointZ.push_back(0.001 * x + 0.3 * std::sin(0.01 * y));
        }
        PointMark.assign(Points, 0);
    }
    xg = PointX.data();
    yg = PointY.data();
    zg = PointZ.data();
    GeoPointMark = PointMark.data();
    NoGeoPoints = Points;
    Fint(206) = omp_get_max_threads();
    return true;
}

void interpolate(benchmark::State& state, GeoSearchKind search) {
    if (!makeCase()) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (auto _ : state) {
        interpolateBedWith(search);
        benchmark::DoNotOptimize(zval[Size / 2][Size / 2][1]);
    }
}
}  // namespace

static void BM_BedInterpolationIndexed(benchmark::State& state) { interpolate(state, GeoSearchKind::Indexed); }
static void BM_BedInterpolationFullScan(benchmark::State& state) { interpolate(state, GeoSearchKind::FullScan); }
BENCHMARK(BM_BedInterpolationIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BedInterpolationFullScan)->Unit(benchmark::kSecond)->Iterations(1);
