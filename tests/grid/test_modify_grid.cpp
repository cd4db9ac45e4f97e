// Grid modification at the largest residual (ModifyGrid): which cell is
// chosen, which bottom corners go down and how far, the geometry update, and
// a whole flow run that calls it every inner iteration from the 11th on.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/grid/modify_grid.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace modify_grid_test {

namespace {

using Lattice = std::pair<int, int>;  // grid point (px, py) of the box, 0-based

// 4 x 3 columns of 1 m x 1 m, two cells of 0.5 m over a bed at 0: the water
// level (zval at nk) is 1.0 everywhere.
BoxGridShape smallBox() {
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 3;
    s.nz = 2;
    return s;
}

class ModifyGridCase : public CaseFolderTest {
protected:
    // The box with the residual arrays (F 153 1) and F 395 as given.
    void build(int f395, double depth, int f153 = 1) {
        Fint(153) = f153;
        buildBoxGrid(shape_);
        Fint(395, 1) = f395;
        Freal(395, 2) = 0;
        Freal(395, 3) = depth;
        before_.assign(Pz, Pz + NoPoints + 1);
    }
    int bottom(int ix, int iy) const { return boxCell(shape_, ix, iy, 0); }

    // The points whose Pz changed, by grid point; every one of them must lie
    // at the bed (a bottom corner).
    std::set<Lattice> moved() const {
        std::set<Lattice> out;
        for (int p = 1; p <= NoPoints; ++p)
            if (Pz[p] != before_[p]) {
                EXPECT_EQ(before_[p], shape_.bed) << "point " << p << " is not a bottom corner";
                out.insert({static_cast<int>(std::lround(Px[p] / shape_.dx)), static_cast<int>(std::lround(Py[p] / shape_.dy))});
            }
        return out;
    }

    BoxGridShape shape_ = smallBox();
    std::vector<double> before_;
};

// The four corners of column (ix, iy).
std::set<Lattice> corners(int ix, int iy) { return {{ix, iy}, {ix + 1, iy}, {ix + 1, iy + 1}, {ix, iy + 1}}; }

std::set<Lattice> plus(std::set<Lattice> a, const std::set<Lattice>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

}  // namespace

// The bottom corners of the chosen cell go down to the water level minus d;
// with F 395 2 also the outer bottom corners of the neighbours that exist.
TEST_F(ModifyGridCase, LowersTheBottomCornersOfTheChosenCellAndItsNeighbours) {
    struct Case {
        const char* name;
        int f395, ix, iy;
        std::set<Lattice> expected;
    };
    const Case cases[] = {
        {"own corners only", 1, 1, 1, corners(1, 1)},
        {"interior cell with neighbours", 2, 1, 1,
         plus(corners(1, 1), {{3, 1}, {3, 2}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {1, 3}, {2, 3}})},
        {"corner cell: east and north neighbours only", 2, 0, 0, plus(corners(0, 0), {{2, 0}, {2, 1}, {0, 2}, {1, 2}})},
        {"north-east corner cell", 3, 3, 2, plus(corners(3, 2), {{2, 2}, {2, 3}, {3, 1}, {4, 1}})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build(k.f395, 1.5);
        for (int c = 1; c <= NoCells; ++c) Cres_k[c] = 0.1;
        Cres_k[bottom(k.ix, k.iy)] = 0.7;
        const std::vector<double> bed(&zval[0][0][0], &zval[0][0][0] + (ni + 2) * (nj + 2) * (nk + 2));
        ModifyGrid();
        EXPECT_EQ(moved(), k.expected);
        for (int p = 1; p <= NoPoints; ++p) {
            if (Pz[p] != before_[p]) {
                EXPECT_DOUBLE_EQ(Pz[p], 1.0 - 1.5) << "point " << p;
            }
        }
        // The structured levels stay: the next rebuild undoes the change.
        EXPECT_EQ(std::vector<double>(&zval[0][0][0], &zval[0][0][0] + bed.size()), bed);
    }
}

// The cell is the bed cell of the active range with the strictly largest
// residual; nothing moves (and metric is not called) when none is above 0.
TEST_F(ModifyGridCase, ChoosesTheFirstBedCellOfLargestPositiveResidual) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> residuals;  // (cell, Cres_k); all others 0
        int firstCell;                                  // active range to the last cell, 0: the whole grid
        int chosen;                                     // 0: none
    };
    BoxGridShape s = smallBox();
    const int a = boxCell(s, 1, 1, 0), b = boxCell(s, 2, 1, 0), upper = boxCell(s, 3, 0, 1);
    const Case cases[] = {
        {"all residuals 0", {}, 0, 0},
        {"only negative residuals", {{a, -1.0}, {b, -0.5}}, 0, 0},
        {"equal maxima: the first wins", {{b, 2.0}, {a, 2.0}}, 0, a},
        {"an upper cell is no bed cell", {{upper, 9.0}, {b, 1.0}}, 0, b},
        {"outside the active range", {{a, 5.0}, {b, 1.0}}, b - 1, b},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build(1, 1.5);
        Fletter(1) = 'D';
        if (k.firstCell > 0) {
            CellFirst = k.firstCell;
            CellLast = NoCells;
        }
        for (const auto& r : k.residuals) Cres_k[r.first] = r.second;
        MetricComputed = 0;
        ModifyGrid();
        if (k.chosen == 0) {
            EXPECT_TRUE(moved().empty());
            EXPECT_EQ(MetricComputed, 0) << "metric was called";
            EXPECT_EQ(log().find("ModifyGrid algorithm"), std::string::npos);
            continue;
        }
        const int ix = (k.chosen - 1) / (s.ny * s.nz), iy = (k.chosen - 1) / s.nz % s.ny;
        EXPECT_EQ(moved(), corners(ix, iy));
        EXPECT_EQ(MetricComputed, 1);
        double largest = 0;
        for (const auto& r : k.residuals)
            if (r.first == k.chosen) largest = r.second;
        char line[128];
        std::snprintf(line, sizeof line, "ModifyGrid algorithm: %d cells, maxresidualcell = %f\n", k.chosen, largest);
        EXPECT_NE(log().find(line), std::string::npos) << log();
    }
}

// Corners go down only: one already deeper than the level stays, and with
// a small d (every bed deeper than the water level minus d) nothing moves.
TEST_F(ModifyGridCase, NeverRaisesACorner) {
    build(2, 1.5);
    const int m = bottom(1, 1);
    Cres_k[m] = 1.0;
    Pz[Cpoint3[m]] = before_[Cpoint3[m]] = -2.0;
    ModifyGrid();
    EXPECT_EQ(Pz[Cpoint3[m]], -2.0);
    EXPECT_EQ(Pz[Cpoint1[m]], -0.5);

    resetCaseState();
    build(2, 0.1);
    Cres_k[bottom(1, 1)] = 1.0;
    MetricComputed = 0;
    ModifyGrid();
    EXPECT_TRUE(moved().empty());
    EXPECT_EQ(MetricComputed, 1);
}

// Without the residual array (F 153 0) it returns at once, whatever F 395 says.
TEST_F(ModifyGridCase, DoesNothingWithoutResiduals) {
    build(2, 1.5, 0);
    ASSERT_EQ(Cres_k, nullptr);
    MetricComputed = 0;
    ModifyGrid();
    EXPECT_TRUE(moved().empty());
    EXPECT_EQ(MetricComputed, 0);
}

// The geometry follows the moved points when metric recomputes it: not
// after a first metric with F 523 0, always with F 523 1.
TEST_F(ModifyGridCase, GeometryFollowsTheMetricRule) {
    struct Case {
        int metricComputed, f523;
        double volume;  // of the chosen cell after the call
    };
    const Case cases[] = {{1, 0, 0.5}, {0, 0, 1.0}, {1, 1, 1.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "MetricComputed " << k.metricComputed << ", F 523 " << k.f523);
        resetCaseState();
        build(1, 1.5);
        Fint(523) = k.f523;
        const int m = bottom(2, 1);
        Cres_k[m] = 1.0;
        MetricComputed = k.metricComputed;
        ModifyGrid();
        EXPECT_EQ(moved(), corners(2, 1));
        EXPECT_NEAR(Cvol[m], k.volume, 1e-12);
        EXPECT_EQ(MetricComputed, 1);
    }
}

// A converging rigid-lid flume with F 395 on: the flow iteration calls the
// modification from its 11th inner iteration on, no bed is shallower than the
// minimum depth, so no corner moves, and the run still converges.
TEST_F(ModifyGridCase, FlowRunCallsItFromTheEleventhInnerIteration) {
    FlumeShape shape;
    shape.length = 10.0;
    shape.width = 1.0;
    shape.columnsX = 20;
    shape.columnsY = 5;
    shape.layers = 9;
    shape.slope = 0.001;
    shape.discharge = 0.1;
    shape.iterations = 3000;
    shape.interval = 50;
    const int inner = 12;
    writeFile("control", flumeControl(shape, 0.3, "F 36 0\nF 153 1\nF 395 2 1e-9 0.05\nF 1 D\nF 33 1e-20 " +
                                                      std::to_string(inner) + "\n"));
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 0.3; }));
    initial();

    const std::string text = log();
    EXPECT_NE(text.find("Solution converged\n"), std::string::npos) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    // Each outer iteration's report follows one log line per call.
    int calls = 0, iterations = 0;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind("ModifyGrid algorithm: ", 0) == 0) ++calls;
        if (line.rfind("Iter: ", 0) == 0) {
            ++iterations;
            EXPECT_EQ(calls, inner - 10) << line;
            calls = 0;
        }
    }
    EXPECT_GT(iterations, 10);

    // Every bottom corner still lies at the bed level of its grid point.
    ASSERT_GT(NoCells, 0);
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] != 0) continue;
        const int i = Bkooi[Cbedcell[c]], j = Bkooj[Cbedcell[c]];
        EXPECT_EQ(Pz[Cpoint1[c]], zval[i - 1][j - 1][1]) << "cell " << c;
        EXPECT_EQ(Pz[Cpoint2[c]], zval[i][j - 1][1]) << "cell " << c;
        EXPECT_EQ(Pz[Cpoint3[c]], zval[i][j][1]) << "cell " << c;
        EXPECT_EQ(Pz[Cpoint4[c]], zval[i - 1][j][1]) << "cell " << c;
    }
}

}  // namespace modify_grid_test
}  // namespace
