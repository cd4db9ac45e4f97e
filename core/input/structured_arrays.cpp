/*
 * Allocates the grid arrays in one chain that stops at the first failure, then the optional time
 * table, and clears g13ij. Settings of the control file decide which optional arrays are made and
 * how large some of them are. Pointers that are already set are kept, so a repeated call adds just
 * what is still null, and after a failure the arrays made so far stay in place.
 */
#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"

#include <algorithm>

namespace {
constexpr int MaxNk = 4997;
constexpr double BytesPerMbyte = 1e6;

// Allocates *p by `make` while it is null; false when that fails.
template <class T, class Make>
bool ensure(T*& p, Make make) {
    if (p) return true;
    p = make();
    return p != nullptr;
}
}  // namespace

int allocateStructuredArrays() {
    LogScope log;
    StatusText.set("Initializing arrays");

    // Starts at zero in each call, so arrays kept from an earlier call are missing from the logged
    // total.
    std::size_t bytes = 0;
    // Sizes from the control file: anything that does not fit an int counts
    // as a failed allocation (the layout helpers refuse non-positive sizes).
    auto size = [](long n) { return n > 0 && n < (1L << 30) ? static_cast<int>(n) : -1; };
    const int rows = size(ni + 2L), cols = size(nj + 2L), levels = size(nk + 2L);
    // Large enough for an i-j, i-k or j-k plane alike: ni = 10, nj = 40, nk = 5 gives 42 by 42.
    const int nodeRows = size(std::max(ni, nj) + 2L), nodeCols = size(std::max(nj, nk) + 2L);
    // The slide block of the groundwater alone (F 262) writes layers 5 and 7 too.
    const bool slides = Fint(236) != 0 || Fint(404) != 0 || Fint(262) > 0;
    const int bagger = Fint(386, 2);

    auto plan = [&](auto*& p) {
        using T = std::remove_pointer_t<std::remove_pointer_t<std::remove_reference_t<decltype(p)>>>;
        // T is the element type, taken from the pointer itself: a double** yields T = double.
        return ensure(p, [&] { return allocPlan<T>(rows, cols, &bytes); });
    };

    bool ok = plan(Xgrid) && plan(Ygrid) &&
              ensure(zval, [&] { return allocLevels<double>(rows, cols, levels, &bytes); }) &&
              plan(smoothdx) && plan(smoothdy);
    // The layer count changes only along with a new allocation; an existing Surfaces keeps its
    // count even if the settings now ask for 8 layers.
    if (ok && !Surfaces) {
        NoSurfaceLayers = slides ? 8 : 5;
        ok = ensure(Surfaces, [&] { return allocStacked<double>(NoSurfaceLayers, rows, cols, &bytes); });
    }
    ok = ok && plan(areaij) && plan(roughnessij) &&
         ensure(NodeValues, [&] { return allocPlan<double>(nodeRows, nodeCols, &bytes); }) &&
         ensure(NodeMarks, [&] { return allocPlan<IntTriple>(nodeRows, nodeCols, &bytes); }) &&
         plan(pointbed) && plan(g13ij);
    if (ok && Fint(488) > 0) ok = plan(algorithm2ij);
    ok = ok && plan(markij);
    if (ok && (Fint(261) > 0 || Fint(238) > 2)) ok = plan(f261ij);
    if (ok && Fint(425) > 0) ok = plan(f425ij);
    if (ok && Fint(358) > 0) {
        // A non-positive or overflowing raster size counts as a failed allocation.
        const long r = static_cast<long>(Fint(358, 2)) + 2, c = static_cast<long>(Fint(358, 4)) + 2;
        // Both raster sizes must be at least 1 before the 2 is added; otherwise raster() returns
        // false and the call ends with -1.
        const bool sane = r > 2 && c > 2 && r < (1L << 30) && c < (1L << 30);
        auto raster = [&](double**& p) {
            return sane && ensure(p, [&] { return allocPlan<double>(static_cast<int>(r), static_cast<int>(c), &bytes); });
        };
        ok = raster(f358raster1) && raster(f358raster2) && raster(f358raster3) && raster(f358raster4);
    }
    if (ok && bagger > 0) {
        ok = ensure(BaggerLevel, [&] { return allocStacked<double>(bagger, rows, cols, &bytes); }) &&
             ensure(BaggerAreaValue, [&] { return allocVector<double>(bagger, &bytes); }) &&
             ensure(BaggerFractions, [&] { return allocPlan<double>(bagger, size(nfractions + 1L), &bytes); });
    }
    if (ok && Fint(143) > 0) {
        ok = plan(f143level) && plan(f143value) && plan(f143mark) && plan(f143count) && plan(f143flag);
    }
    if (!ok) {
        log.printf("Allocated %lf Mbyte when out of memory\n", bytes / BytesPerMbyte);
        return -1;
    }

    // nk = 4997 still passes; 4998 is logged as nz = 5000 and stops with -2.
    if (nk > MaxNk) {
        log.printf("Error - increase zdistrib array, nz = %d\n", nk + 2);
        fatalExit(-2);
    }
    log.printf("Have allocated %12.2lf Mbytes structured arrays\n", bytes / BytesPerMbyte);

    if (Fint(294) > 0) {
        const int steps = Fint(294) + 2;
        if (!InspaceTable) {
            double* block = allocVector<double>(checkedMul(steps, 400), &bytes);
            double** groups = block ? allocVector<double*>(checkedMul(steps, 20), &bytes) : nullptr;
            double*** table = groups ? allocVector<double**>(steps, &bytes) : nullptr;
            if (!table) {
                log.printf("Allocated %lf Mbyte when out of memory\n", bytes / BytesPerMbyte);
                return -1;
            }
            // One block of steps * 20 * 20 values, reached through two pointer levels:
            // InspaceTable[2][3][4] is block[(2 * 20 + 3) * 20 + 4] = block[864].
            for (std::size_t g = 0; g < static_cast<std::size_t>(steps) * 20; ++g) groups[g] = block + g * 20;
            for (int t = 0; t < steps; ++t) table[t] = groups + static_cast<std::size_t>(t) * 20;
            InspaceTable = table;
        }
        if (!ensure(InspaceTime, [&] { return allocVector<double>(steps, &bytes); })) return -1;
    }

    // Runs on every successful call, so values in a g13ij kept from an earlier call are reset too;
    // row ni + 1 and column nj + 1 are not touched.
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) g13ij[i][j] = 0;

    StatusText.set("Initiation of arrays o.k");
    return 0;
}
