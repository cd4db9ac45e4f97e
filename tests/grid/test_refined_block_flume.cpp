// End to end: the refined nested block of F 130 in a straight rigid-lid box
// flume (8 m x 2.4 m, 16 x 6 columns of 0.5 m x 0.4 m, 0.5 m deep in 5 fixed
// layers, 0.2 m3/s), once across the whole width and once across part of it
// with parent columns on both sides, and as near the inflow and the outflow
// lines as a window may come. The run must converge, every section
// across the flume (parent and refined faces together) must carry the
// discharge, and the refined cells must flow as the parent around them does;
// on two threads as well, within the same tolerances.
#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <string>

namespace {
namespace refined_block_flume_test {

namespace {

constexpr double Discharge = 200.0;  // kg/s

struct Window {
    const char* name;
    int i1, i2, j1, j2;
    int threads;  // F 206
};

class RefinedBlockFlume : public CaseFolderTest, public ::testing::WithParamInterface<Window> {};

FlumeShape boxFlume(int threads) {
    FlumeShape s = refinedBlockBoxFlume();
    s.discharge = Discharge / 1000.0;
    s.iterations = 3000;
    s.threads = threads;
    return s;
}

// Flux of face f out of cell c through its east (true) or into it through
// its west side (false), positive downstream.
double downstreamFlux(int c, int f, bool east) {
    if (f <= 0) return 0.0;
    return (east ? Fcell1[f] == c : Fcell2[f] == c) ? Fflux[f] : -Fflux[f];
}

double eastFaces(int i, int j) {
    double q = 0;
    for (int c : columnCells(i, j)) q += downstreamFlux(c, Csurfe[c], true);
    return q;
}

double westFaces(int i, int j) {
    double q = 0;
    for (int c : columnCells(i, j)) q += downstreamFlux(c, Csurfw[c], false);
    return q;
}

// Refined line of the block on parent line L, or 0 when the block's interior
// does not reach it (refined point 1 + 3a lies on parent point i1 - 2 + a).
int refinedLine(const Window& w, int L) { return L >= w.i1 - 1 && L <= w.i2 ? 1 + 3 * (L - (w.i1 - 2)) : 0; }

// Discharge across parent grid line L: each parent row through the east faces
// of the column west of L, or where that one is cut out the west faces of the
// column east of it, plus the refined block's faces on its line.
double parentLineSection(const Window& w, int L, int rows) {
    const BlockRecord& b = BlockTable[RefinedBlock];
    double q = 0;
    for (int j = 2; j <= rows + 1; ++j) q += columnCells(L, j).empty() ? westFaces(L + 1, j) : eastFaces(L, j);
    if (const int r = refinedLine(w, L))
        for (int j = b.jstart; j <= b.jend; ++j) q += eastFaces(r, j);
    return q;
}

// Depth-mean x velocity of the cells of column (i, j), weighted by volume.
double columnVelocity(int i, int j) {
    double uv = 0, v = 0;
    for (int c : columnCells(i, j)) uv += Cxvel[c] * Cvol[c], v += Cvol[c];
    return v > 0 ? uv / v : 0.0;
}

TEST_P(RefinedBlockFlume, ConvergesCarriesTheDischargeAndFlowsAsItsParent) {
    const Window w = GetParam();
    const FlumeShape s = boxFlume(w.threads);
    allowFlumeThreads(s);
    std::string levels = "G 3";
    for (int k = 0; k <= s.layers + 1; ++k) levels += " " + std::to_string(0.1 * k);
    const std::string extra = "F 64 0\n" + levels + "\nF 65 5000 20000 20000 2000 2000\nF 130 " +
                              std::to_string(w.i1) + " " + std::to_string(w.i2) + " " + std::to_string(w.j1) + " " +
                              std::to_string(w.j2) + "\n";
    // Room in j for the block above block 1.
    std::string control = flumeControl(s, 0.5, extra);
    const std::string sizes = "G 1 " + std::to_string(s.columnsX + 3) + " " + std::to_string(s.columnsY + 3);
    control.replace(control.find(sizes), sizes.size(), "G 1 " + std::to_string(s.columnsX + 3) + " 30");
    runCaseInFolder(control, flumeKoosurf(s, [](double) { return 0.5; }));

    const std::string text = log();
    ASSERT_NE(text.find("Solution converged"), std::string::npos) << text;
    // Also no coefficient line for the ring's joints (the threaded runs take
    // the checked coefficient loop).
    EXPECT_EQ(text.find("Error"), std::string::npos);
    ASSERT_GT(RefinedBlock, 1);
    EXPECT_EQ(NoInterfaceFaces, 0);
    const BlockRecord& b = BlockTable[RefinedBlock];

    // Every parent line: parent and refined faces together carry Q. Across
    // the whole width the lines inside the window are the block's alone.
    // (A line a third into a parent cell misses the coarse ring cell that
    // spans the whole parent edge, so only the parent lines are whole.)
    for (int L = 2; L <= s.columnsX; ++L)
        EXPECT_NEAR(parentLineSection(w, L, s.columnsY), Discharge, 1e-4 * Discharge) << "parent line " << L;

    // The parent column upstream of the block flows at Q over the section's
    // wetted area; the refined columns along the block's middle row flow as
    // it does, straight down the flume.
    const int upstreamLine = w.i1 - 3, middleRow = (s.columnsY + 3) / 2;
    double area = 0;
    for (int j = 2; j <= s.columnsY + 1; ++j)
        for (int c : columnCells(upstreamLine, j)) area += Fareas[Csurfe[c]];
    const double mean = Discharge / 1000.0 / area;
    const double upstream = columnVelocity(upstreamLine, middleRow);
    EXPECT_NEAR(upstream, mean, 0.05 * mean);
    const int jm = (b.jstart + b.jend) / 2;
    for (int r = b.istart + 1; r <= b.iend - 1; ++r) {
        EXPECT_NEAR(columnVelocity(r, jm), upstream, 0.03 * mean) << "refined column " << r << " " << jm;
        for (int c : columnCells(r, jm)) EXPECT_LT(std::fabs(Cyvel[c]), 0.03 * mean) << "cell " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, RefinedBlockFlume,
                         ::testing::Values(Window{"FullWidth", 7, 8, 3, 6, 0}, Window{"PartWidth", 7, 8, 4, 5, 0},
                                           Window{"PartWidthThreads2", 7, 8, 4, 5, 2},
                                           // As close to the inflow and the outflow line as a
                                           // window may come.
                                           Window{"NearestTheInflow", 5, 6, 3, 6, 0},
                                           Window{"NearestTheOutflow", 13, 14, 4, 5, 0}),
                         [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace refined_block_flume_test
}  // namespace
