// The bottom-aligned (F 64 3, 4, 33), stepped (F 64 9), direct-topology
// (F 64 14, 15) and non-conformal (F 137) vertical grids through the grid
// generator, on small blocks beside the depth-count grid F 64 2.
//
// The small blocks: 5 x 4 columns of 10 m x 10 m (block 1 at i 2..6, j 2..5
// of G 1 8 7 nk) under a surface at 10 m.
#include "grid/column_grid.h"
#include "grid/depth_grid_case.h"
#include "support/case_folder.h"

#include "core/grid/cell_sides.h"
#include "core/grid/grid_checks.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <map>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double Surface = 10.0;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

BedShape flat(double bed) {
    return [bed](double, double) { return bed; };
}

// A drop from 8.6 to 7 m between the grid lines x = 20 and 30.
double steppedBed(double x, double) { return x <= 20.0 ? 8.6 : 7.0; }
// A flat bed at 9 m with one grid point (30, 20) 3 m deep.
double deepHoleBed(double x, double y) { return x == 30.0 && y == 20.0 ? 7.0 : 9.0; }

class VerticalGrids : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        stimet = 0;
        clearTimeoRecords();
    }

    // The small block with F 64 f64 (F 137 137 when f64 is 137) over the bed.
    void smallBlock(int f64, const BedShape& bed, int levels = 11, double dx = 10.0, double dy = 10.0) {
        resetCaseState();
        Fint(64) = f64 == 137 ? 2 : f64;
        Fint(137) = f64 == 137 ? 1 : 0;
        allocateGridArrays(8, 7, levels);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 6, 2, 5), 0.0, dx, dy, Surface, bed);
    }

    // checkGrid's lines for the generated grid (face tables set first).
    std::vector<std::string> checkLines() {
        setFaceTables();
        const std::size_t before = logSize();
        checkGrid();
        return logLinesSince(before);
    }
};

TEST_F(VerticalGrids, Explore) {
    struct Bed { const char* name; BedShape shape; };
    const Bed beds[] = {{"flat", flat(8.0)}, {"stepped", steppedBed}, {"deep hole", deepHoleBed}};
    for (const Bed& bed : beds)
        for (int f64 : {2, 3, 4, 33, 9, 14, 15, 137}) {
            smallBlock(f64, bed.shape);
            ASSERT_EQ(Unstructure(), 1);
            const std::vector<std::string> lines = checkLines();
            std::map<int, int> codes;
            for (const std::string& l : lines) { int code = 0, c = 0; std::sscanf(l.c_str(), "Error %d in grid for cell %d", &code, &c); codes[code]++; }
            std::string h;
            for (auto& kv : codes) h += std::to_string(kv.first) + ":" + std::to_string(kv.second) + " ";
            metric();
            double v = 0; for (int c = 1; c <= NoCells; ++c) v += Cvol[c];
            std::printf("%s F64 %d cells %d volume %.6f cvol %.6f water %.6f checkGrid %zu {%s}\n", bed.name, f64, NoCells,
                        layerGridVolume(), v, wetColumnVolume(Surface), lines.size(), h.c_str());
        }
}

}  // namespace
