// Cell and face geometry: the box-grid builder's geometry reproduced, face
// flags, the optional face treatments, interface sources, nested parents,
// statistics and the stops on degenerate cells.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/grid/metric.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/alldata.h"
#include "core/results/output_files.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ::testing::ExitedWithCode;
using Metric = CaseFolderTest;

namespace {

void recompute() {
    MetricComputed = 0;
    metric();
}

// Seven layers of 1 m over 5 x 10 columns of 10 m x 2 m.
BoxGridShape m2Spec() {
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 10;
    s.nz = 7;
    s.dx = 10.0;
    s.dy = 2.0;
    s.dz = 1.0;
    return s;
}

// Moves every point's x from the uniform lattice to the given grid lines.
void setColumnLines(const std::vector<double>& lines, double dx) {
    for (int p = 1; p <= NoPoints; ++p) Px[p] = lines[static_cast<size_t>(std::lround(Px[p] / dx))];
}

int countLines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Removes the links between cell c and its neighbour on side `side` (1 s,
// 2 e, 3 n, 4 w); their shared face keeps c only, as on a grid edge.
void detachSide(int c, int side) {
    int* own[5] = {nullptr, Ccells, Ccelle, Ccelln, Ccellw};
    int* back[5] = {nullptr, Ccelln, Ccellw, Ccells, Ccelle};
    const int* faces[5] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw};
    const int n = own[side][c];
    const int f = faces[side][c];
    own[side][c] = 0;
    back[side][n] = 0;
    if (Fcell1[f] == n) Fcell1[f] = 0;
    if (Fcell2[f] == n) Fcell2[f] = 0;
}

void markAlldata() { std::fclose(std::fopen("alldata.called", "w")); }
void markOutputFiles() { std::fclose(std::fopen("output.called", "w")); }

}  // namespace

TEST_F(Metric, ReproducesTheBoxGeometryAndClosesEveryCell) {
    BoxGridShape s;
    s.nx1 = 3;
    s.nx2 = 2;
    s.ny = 3;
    s.nz = 3;
    s.dx = 1.5;
    s.dy = 0.75;
    s.dz = 0.4;
    s.slope = 0.02;
    s.x0 = 1000.0;
    s.y0 = -200.0;
    buildBoxGrid(s);

    struct Named { const char* name; double* a; };
    const std::vector<Named> cellArrays = {
        {"Cdxdi", Cdxdi}, {"Cdydi", Cdydi}, {"Cdzdi", Cdzdi}, {"Cdxdj", Cdxdj}, {"Cdydj", Cdydj},
        {"Cdzdj", Cdzdj}, {"Cdxdk", Cdxdk}, {"Cdydk", Cdydk}, {"Cdzdk", Cdzdk}, {"Cidist", Cidist},
        {"Cjdist", Cjdist}, {"Ckdist", Ckdist}, {"Cxcenter", Cxcenter}, {"Cycenter", Cycenter},
        {"Czcenter", Czcenter}, {"Careax", Careax}, {"Careay", Careay}, {"Careaz", Careaz}, {"Cvol", Cvol}};
    const std::vector<Named> faceArrays = {{"Fareas", Fareas}, {"Fvecx", Fvecx}, {"Fvecy", Fvecy},
                                           {"Fvecz", Fvecz},   {"Fax", Fax},     {"Fay", Fay},
                                           {"Faz", Faz},       {"Fdist1", Fdist1}, {"Fdist2", Fdist2}};
    struct NamedInt { const char* name; int* a; };
    const std::vector<NamedInt> faceInts = {{"Ftype1", Ftype1}, {"Ftype2", Ftype2}, {"Fcell11", Fcell11},
                                            {"Fcell22", Fcell22}, {"Fflagflow", Fflagflow}, {"Fsign", Fsign}};

    // Keep the builder's values, then spoil every output so that each must be written.
    std::vector<std::vector<double>> keptCells, keptFaces;
    std::vector<std::vector<int>> keptInts;
    for (const Named& n : cellArrays) {
        keptCells.emplace_back(n.a, n.a + NoCells + 1);
        for (int c = 1; c <= NoCells; ++c) n.a[c] = -12345.0;
    }
    for (const Named& n : faceArrays) {
        keptFaces.emplace_back(n.a, n.a + NoSurfaces + 1);
        for (int f = 1; f <= NoSurfaces; ++f) n.a[f] = -12345.0;
    }
    for (const NamedInt& n : faceInts) {
        keptInts.emplace_back(n.a, n.a + NoSurfaces + 1);
        for (int f = 1; f <= NoSurfaces; ++f) n.a[f] = -7;
    }
    std::vector<double> keptDepth(Fdepth, Fdepth + NoSurfaces + 1);

    recompute();
    EXPECT_EQ(MetricComputed, 1);
    for (size_t k = 0; k < cellArrays.size(); ++k)
        for (int c = 1; c <= NoCells; ++c)
            ASSERT_NEAR(cellArrays[k].a[c], keptCells[k][c], 1e-9) << cellArrays[k].name << " cell " << c;
    for (size_t k = 0; k < faceArrays.size(); ++k)
        for (int f = 1; f <= NoSurfaces; ++f)
            ASSERT_NEAR(faceArrays[k].a[f], keptFaces[k][f], 1e-9) << faceArrays[k].name << " face " << f;
    for (size_t k = 0; k < faceInts.size(); ++k)
        for (int f = 1; f <= NoSurfaces; ++f) ASSERT_EQ(faceInts[k].a[f], keptInts[k][f]) << faceInts[k].name << " face " << f;
    for (int f = 1; f <= NoSurfaces; ++f) ASSERT_NEAR(Fdepth[f], keptDepth[f], 1e-9) << "Fdepth face " << f;

    // The outward area vectors of each cell's six faces sum to zero.
    for (int c = 1; c <= NoCells; ++c) {
        const int faces[6] = {Csurfs[c], Csurfe[c], Csurfn[c], Csurfw[c], Csurfb[c], Csurft[c]};
        double sx = 0, sy = 0, sz = 0;
        for (int f : faces) {
            const double sign = Fcell1[f] == c ? 1.0 : -1.0;
            sx += sign * Fax[f];
            sy += sign * Fay[f];
            sz += sign * Faz[f];
        }
        EXPECT_NEAR(sx, 0.0, 1e-10) << c;
        EXPECT_NEAR(sy, 0.0, 1e-10) << c;
        EXPECT_NEAR(sz, 0.0, 1e-10) << c;
    }
}

TEST_F(Metric, M2GridVolumesFlagsAndStatistics) {
    buildBoxGrid(m2Spec());
    Fint(212) = 15;
    recompute();
    double total = 0;
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_NEAR(Cvol[c], 20.0, 1e-12);
        ASSERT_NEAR(Cidist[c], 5.0, 1e-12);
        ASSERT_NEAR(Cjdist[c], 1.0, 1e-12);
        ASSERT_NEAR(Ckdist[c], 0.5, 1e-12);
        total += Cvol[c];
    }
    EXPECT_NEAR(total, 7000.0, 1e-9);

    int inner = 0, bed = 0, lateral = 0, surface = 0, other = 0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (Fflagflow[f] == 1) ++inner;
        else if (Fflagflow[f] == -1 && Ftype2[f] == 5) ++bed;
        else if (Fflagflow[f] == -1) ++lateral;
        else if (Fflagflow[f] == 0 && Ftype1[f] == 6) ++surface;
        else ++other;
    }
    EXPECT_EQ(inner, 895);
    EXPECT_EQ(bed, 50);
    EXPECT_EQ(lateral, 210);
    EXPECT_EQ(surface, 50);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(contains(log(), "Vertical cell size: Max: 1.000000, Min: 1.000000, Average: 1.000000 m\n\n"));

    Fint(212) = 16;
    recompute();
    EXPECT_TRUE(contains(log(), "Average cell height/width = 0.223607\n"));
}

TEST_F(Metric, SecondCallWithoutGridChangeDoesNothing) {
    BoxGridShape s;
    buildBoxGrid(s);
    Fint(521) = 1;
    recompute();
    EXPECT_TRUE(contains(log(), "In start of metric 0\n"));
    EXPECT_TRUE(contains(log(), "End metric\n"));

    Fint(521) = 0;
    const std::string before = log();
    const double vol = Cvol[1];
    Pz[Cpoint5[1]] += 0.1;  // moved without clearing the flag
    metric();
    EXPECT_EQ(Cvol[1], vol);
    EXPECT_EQ(log(), before);

    Fint(523) = 1;  // forces the recomputation
    metric();
    EXPECT_NE(Cvol[1], vol);
}

TEST_F(Metric, FaceSidesOnColumnsOfDifferentWidths) {
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 1;
    s.nz = 1;
    buildBoxGrid(s);
    setColumnLines({0, 2, 6, 14}, 1.0);
    recompute();
    const int c1 = boxCell(s, 0, 0, 0), c2 = boxCell(s, 1, 0, 0), c3 = boxCell(s, 2, 0, 0);
    const int f = Csurfe[c1];
    EXPECT_EQ(Fcell1[f], c1);
    EXPECT_EQ(Fcell2[f], c2);
    EXPECT_EQ(Ftype1[f], 2);
    EXPECT_EQ(Ftype2[f], 4);
    EXPECT_DOUBLE_EQ(Fdist1[f], 1.0);
    EXPECT_DOUBLE_EQ(Fdist2[f], 2.0);
    EXPECT_EQ(Fcell11[f], 0);
    EXPECT_EQ(Fcell22[f], c3);
    EXPECT_EQ(Fsign[f], 1);
    EXPECT_EQ(Fsign[Csurft[c1]], -1);
    EXPECT_DOUBLE_EQ(Cvol[c3], 8.0 * 1.0 * 0.5);
}

TEST_F(Metric, BoundaryFlagsFollowF70) {
    struct Case { int f70; int surface, bed, lateral; };
    const Case cases[] = {{0, 0, -1, -1}, {3, 0, -1, -1}, {4, -1, -1, -1}, {5, -1, 0, 0}, {1, 0, -1, 0}, {2, 0, -1, 0}};
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 2;
    s.nz = 2;
    buildBoxGrid(s);
    const int top = boxCell(s, 0, 0, 1), bottom = boxCell(s, 0, 0, 0);
    for (const Case& k : cases) {
        Fint(70) = k.f70;
        recompute();
        EXPECT_EQ(Fflagflow[Csurft[top]], k.surface) << "F 70 " << k.f70;
        EXPECT_EQ(Fflagflow[Csurfb[bottom]], k.bed) << "F 70 " << k.f70;
        EXPECT_EQ(Fflagflow[Csurfw[top]], k.lateral) << "F 70 " << k.f70;
        EXPECT_EQ(Fflagflow[Csurfs[bottom]], k.lateral) << "F 70 " << k.f70;
        EXPECT_EQ(Fflagflow[Csurfe[top]], 1) << "F 70 " << k.f70;
    }
}

TEST_F(Metric, SmallStepFacesAboveABedCellWithANeighbour) {
    // The centre column of 3 x 3 loses its neighbour on one side at the upper
    // level only (the step to a shallower column), or at the bed cell.
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 3;
    s.nz = 2;
    for (int side = 1; side <= 4; ++side) {
        for (int level = 0; level <= 1; ++level) {
            resetCaseState();
            buildBoxGrid(s);
            Freal(193) = 1.0;  // every lateral face (0.5 m2) counts as small
            const int c = boxCell(s, 1, 1, level);
            const int* faces[5] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw};
            const int f = faces[side][c];
            detachSide(c, side);
            recompute();
            EXPECT_EQ(Fflagflow[f], level == 1 ? 2 : 0) << "side " << side << " level " << level;
            EXPECT_EQ(smallFaceFlag(f), level == 1 ? 2 : 0);
        }
    }
    // Without the small-face rule the same upper face is a wall.
    resetCaseState();
    buildBoxGrid(s);
    const int c = boxCell(s, 1, 1, 1), f = Csurfe[c];
    detachSide(c, 2);
    recompute();
    EXPECT_EQ(Fflagflow[f], -1);
}

TEST_F(Metric, TriangleCellOptions) {
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 3;
    s.nz = 2;
    s.slope = 0.1;  // east faces taller than west faces
    const int options[] = {0, 2, 3, 22};
    for (int option : options) {
        resetCaseState();
        buildBoxGrid(s);
        const int c = boxCell(s, 1, 1, 0);
        Ctrekant[c] = 1;
        Fint(235) = option;
        recompute();
        const double east = Fdepth[Csurfe[c]] * 1.0, west = Fdepth[Csurfw[c]] * 1.0;
        const double plainVol = Careaz[c] * 2 * Ckdist[c];
        EXPECT_NEAR(Fareas[Csurfe[c]], option == 2 ? 2 * east : east, 1e-9) << option;
        EXPECT_NEAR(Fareas[Csurfw[c]], option == 2 ? 2 * west : west, 1e-9) << option;
        EXPECT_NEAR(Fareas[Csurfb[c]], std::sqrt(1 + s.slope * s.slope), 1e-9) << option;  // not lateral
        EXPECT_NEAR(Cvol[c], option == 3 ? 2 * plainVol : plainVol, 1e-12) << option;
        if (option == 22) {
            EXPECT_NEAR(Careax[c], east, 1e-9);
            EXPECT_NEAR(Careay[c], std::max(Fareas[Csurfs[c]], Fareas[Csurfn[c]]), 1e-12);
        }
        // A cell that is no triangle keeps its plain values.
        const int other = boxCell(s, 0, 0, 0);
        EXPECT_NEAR(Cvol[other], Careaz[other] * 2 * Ckdist[other], 1e-12);
    }
}

TEST_F(Metric, NonConformalSideListsNameTheShallowTopCell) {
    struct Case { int side; int nx, ny; };  // listed column relative to the centre
    const Case cases[] = {{2, 1, 0}, {4, -1, 0}, {3, 0, 1}, {1, 0, -1}};
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 3;
    s.nz = 3;
    s.dx = 2.0;
    for (const Case& k : cases) {
        resetCaseState();
        Fint(137) = 1;
        buildBoxGrid(s);
        ASSERT_NE(CnoEast, nullptr);
        const int t = boxCell(s, 1, 1, 2);
        const int first = boxCell(s, 1 + k.nx, 1 + k.ny, 1);
        int* counts[5] = {nullptr, CnoSouth, CnoEast, CnoNorth, CnoWest};
        int** lists[5] = {nullptr, CnbSouth, CnbEast, CnbNorth, CnbWest};
        counts[k.side][t] = 2;
        lists[k.side][t][0] = first;
        recompute();
        for (int n = first; n <= first + 1; ++n) {
            switch (k.side) {
            case 2:
                EXPECT_EQ(Fcell1[Csurfw[n]], t);
                EXPECT_EQ(Ftype1[Csurfw[n]], 2);
                EXPECT_EQ(Fcell11[Csurfw[n]], Ccellw[t]);
                EXPECT_DOUBLE_EQ(Fdist1[Csurfw[n]], Cidist[t]);
                break;
            case 4:
                EXPECT_EQ(Fcell2[Csurfe[n]], t);
                EXPECT_EQ(Ftype2[Csurfe[n]], 4);
                EXPECT_EQ(Fcell22[Csurfe[n]], Ccelle[t]);
                EXPECT_DOUBLE_EQ(Fdist2[Csurfe[n]], Cidist[t]);
                break;
            case 3:
                EXPECT_EQ(Fcell1[Csurfs[n]], t);
                EXPECT_EQ(Ftype1[Csurfs[n]], 3);
                EXPECT_EQ(Fcell11[Csurfs[n]], Ccells[t]);
                EXPECT_DOUBLE_EQ(Fdist1[Csurfs[n]], Cjdist[t]);
                break;
            case 1:
                EXPECT_EQ(Fcell2[Csurfn[n]], t);
                EXPECT_EQ(Ftype2[Csurfn[n]], 1);
                EXPECT_EQ(Fcell22[Csurfn[n]], Ccelln[t]);
                EXPECT_DOUBLE_EQ(Fdist2[Csurfn[n]], Cjdist[t]);
                break;
            }
        }
        // The cell below the listed ones keeps its own neighbour.
        const int* faces[5] = {nullptr, Csurfn, Csurfw, Csurfs, Csurfe};
        const int lowFace = faces[k.side][first - 1];
        EXPECT_NE(Fcell1[lowFace], t);
        EXPECT_NE(Fcell2[lowFace], t);
    }
}

TEST_F(Metric, SteepFacesTiltWithF230) {
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 1;
    s.nz = 2;
    s.slope = 0.2;  // the middle level slopes, the surface is level
    buildBoxGrid(s);
    const int west = boxCell(s, 0, 0, 0), east = boxCell(s, 1, 0, 0);
    const int f = Csurfe[west], upper = Csurfe[boxCell(s, 0, 0, 1)];
    const int edge = Csurfw[west];
    Fint(230) = 1;
    recompute();
    const double w = (Fvecz[Csurft[west]] + Fvecz[Csurft[east]]) / 2;
    ASSERT_LT(w, 1.0);
    const double sz = std::sqrt(1 - w * w);
    const double len = std::sqrt(1 + sz * sz);  // the plain normal is (1, 0, 0)
    EXPECT_NEAR(Fvecx[f], 1 / len, 1e-12);
    EXPECT_NEAR(Fvecz[f], sz / len, 1e-12);
    EXPECT_NEAR(Faz[f], Fareas[f] * sz / len, 1e-12);
    EXPECT_NEAR(Fax[f], Fareas[f] / len, 1e-12);
    // Between two cells with level tops the tilt is zero; a wall face keeps its normal.
    EXPECT_NEAR(Fvecz[upper], 0.0, 1e-12);
    EXPECT_NEAR(Fvecx[edge], 1.0, 1e-12);
    EXPECT_NEAR(Fvecz[edge], 0.0, 1e-12);
}

TEST_F(Metric, ConnectedFacesExchangeTheirOccupiedSides) {
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 1;
    s.nz = 1;
    buildBoxGrid(s);
    setColumnLines({0, 1, 3, 7, 15}, 1.0);
    const int c1 = boxCell(s, 1, 0, 0), c2 = boxCell(s, 2, 0, 0);
    // Two faces at one place, each naming both cells, as the block joining leaves them.
    const int f1 = Csurfe[c1], f2 = ++NoSurfaces;
    Fpoint1[f2] = Fpoint1[f1];
    Fpoint2[f2] = Fpoint2[f1];
    Fpoint3[f2] = Fpoint3[f1];
    Fpoint4[f2] = Fpoint4[f1];
    Fcell1[f2] = c1;
    Fcell2[f2] = c2;
    Csurfw[c2] = f2;
    ConnectingSurfaces[1][0] = f1;
    ConnectingSurfaces[1][1] = f2;
    NoConnections = 1;
    recompute();
    EXPECT_EQ(Ftype1[f1], 2);
    EXPECT_EQ(Fcell11[f1], boxCell(s, 0, 0, 0));
    EXPECT_DOUBLE_EQ(Fdist1[f1], 1.0);
    EXPECT_EQ(Ftype2[f1], 4);
    EXPECT_EQ(Fcell22[f1], boxCell(s, 3, 0, 0));
    EXPECT_DOUBLE_EQ(Fdist2[f1], 2.0);
    EXPECT_EQ(Ftype1[f2], 2);
    EXPECT_EQ(Fcell11[f2], boxCell(s, 0, 0, 0));
    EXPECT_DOUBLE_EQ(Fdist1[f2], 1.0);
    EXPECT_EQ(Ftype2[f2], 4);
    EXPECT_EQ(Fcell22[f2], boxCell(s, 3, 0, 0));
    EXPECT_DOUBLE_EQ(Fdist2[f2], 2.0);
}

TEST_F(Metric, PartitionSidesCutFacesAndInterfaceFlags) {
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 2;
    s.nz = 2;
    s.dx = 1.0;
    s.dy = 2.0;
    s.dz = 0.5;

    // F 308: west faces of the first and east faces of the last column open.
    buildBoxGrid(s);
    Fint(308) = 1;
    recompute();
    for (int iy = 0; iy < s.ny; ++iy)
        for (int iz = 0; iz < s.nz; ++iz) {
            EXPECT_EQ(Fflagflow[Csurfw[boxCell(s, 0, iy, iz)]], 0);
            EXPECT_EQ(Fflagflow[Csurfe[boxCell(s, 2, iy, iz)]], 0);
        }
    EXPECT_EQ(Fflagflow[Csurfs[boxCell(s, 1, 0, 0)]], -1);

    // F 159 5th 5: inner faces below F 193 (the 0.5 m2 faces across y) are cut.
    resetCaseState();
    buildBoxGrid(s);
    Fint(159, 5) = 5;
    Freal(193) = 0.6;
    const int c = boxCell(s, 1, 0, 0), n = boxCell(s, 1, 1, 0);
    const int cut = Csurfn[c], kept = Csurfe[c];
    recompute();
    EXPECT_EQ(Ccelln[c], 0);
    EXPECT_EQ(Ccells[n], 0);
    EXPECT_EQ(Fcell1[cut], 0);
    EXPECT_EQ(Fcell2[cut], 0);
    EXPECT_EQ(Fflagflow[cut], 0);
    EXPECT_EQ(Ftype1[cut], 3);
    EXPECT_EQ(Ftype2[cut], 1);
    EXPECT_EQ(Fflagflow[kept], 1);
    EXPECT_EQ(Ccelle[c], boxCell(s, 2, 0, 0));

    // Interface faces carry no flow, except bed faces of interpolated blocks.
    struct Case { int face; int interpolate; int flag; };
    resetCaseState();
    buildBoxGrid(s);
    const Case cases[] = {{Csurfe[c], 1, 0}, {Csurfw[boxCell(s, 0, 0, 1)], 1, 0}, {Csurfb[c], 1, -1}, {Csurfb[c], 0, 0}};
    for (const Case& k : cases) {
        BlockTable[1].interpolate = k.interpolate;
        InterfaceFace[1] = k.face;
        InterfaceCell[1] = c;
        InterfaceBlock[1] = 1;
        NoInterfaceFaces = 1;
        Fint(126) = 1;  // flags only
        recompute();
        EXPECT_EQ(Fflagflow[k.face], k.flag) << k.face;
    }
}

TEST_F(Metric, DischargeFaceLevelsWithF174) {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 1;
    s.nz = 3;
    buildBoxGrid(s);
    ensureDischargeGroups();
    DischargeGroup& g = DischargeGroups[2];
    g.surfno = 3;
    g.surflist[0] = Csurfw[boxCell(s, 0, 0, 0)];  // Fcell1 0: counted from Fcell2
    g.surflist[1] = Csurfe[boxCell(s, 1, 0, 2)];
    g.surflist[2] = Csurfw[boxCell(s, 0, 0, 1)];
    for (int k = 0; k < 3; ++k) g.surflevel[k] = -7;
    recompute();
    EXPECT_EQ(g.surflevel[0], -7);  // F 174 0 and no inflow file: untouched

    Fint(174, 1) = 1;
    recompute();
    EXPECT_EQ(g.surflevel[0], 1);
    EXPECT_EQ(g.surflevel[1], 3);
    EXPECT_EQ(g.surflevel[2], 2);
}

TEST_F(Metric, InterfaceSourceCellsAndVectors) {
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 3;
    s.nz = 2;
    buildBoxGrid(s);
    ASSERT_NE(InterfaceSourceCells, nullptr);
    // Slots hold cell numbers of an earlier grid.
    for (int e = 1; e <= 3; ++e)
        for (int k = 0; k < 4; ++k) {
            InterfaceSourceCells[e][k] = 999;
            for (int d = 0; d < 3; ++d) InterfaceVectors[e][k][d] = 5.0;
        }

    // One entry: the east face of a bed cell, its outer side towards +x.
    const int c = boxCell(s, 1, 1, 0);
    InterfaceFace[1] = Csurfe[c];
    InterfaceCell[1] = c;
    InterfaceBlock[1] = 1;
    NoInterfaceFaces = 1;
    recompute();
    const int* src = InterfaceSourceCells[1];
    EXPECT_EQ(src[0], boxCell(s, 2, 1, 0));
    EXPECT_EQ(src[1], boxCell(s, 2, 0, 0));  // equal distance to (2, 2): the first in cell order
    EXPECT_EQ(src[2], boxCell(s, 2, 2, 0));
    EXPECT_EQ(src[3], boxCell(s, 3, 1, 0));
    EXPECT_NEAR(InterfaceVectors[1][0][0], 1.0, 1e-9);
    EXPECT_NEAR(InterfaceVectors[1][1][0], 0.5 / std::sqrt(1.25), 1e-9);
    EXPECT_NEAR(InterfaceVectors[1][1][1], -1.0 / std::sqrt(1.25), 1e-9);
    EXPECT_NEAR(InterfaceVectors[1][1][2], 0.0, 1e-9);
    EXPECT_EQ(InterfaceSourceCells[2][0], 999);  // beyond the list: untouched

    // Only three top cells beyond the face: the fourth slot is empty.
    // The west face of a cell on the west edge (Fcell1 0) looks towards -x:
    // nothing there at all. A top face with F 241 takes the cell above.
    const int last = boxCell(s, 2, 1, 1);
    InterfaceFace[2] = Csurfe[last];
    InterfaceFace[3] = Csurfw[boxCell(s, 0, 1, 0)];
    NoInterfaceFaces = 3;
    recompute();
    EXPECT_EQ(InterfaceSourceCells[2][0], boxCell(s, 3, 1, 1));
    EXPECT_NE(InterfaceSourceCells[2][2], 0);
    EXPECT_EQ(InterfaceSourceCells[2][3], 0);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(InterfaceVectors[2][3][d], 0.0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(InterfaceSourceCells[3][k], 0);

    Fint(241) = 1;
    InterfaceFace[1] = Csurft[c];
    NoInterfaceFaces = 1;
    recompute();
    EXPECT_EQ(InterfaceSourceCells[1][0], c + 1);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(InterfaceSourceCells[1][k], 0);
    EXPECT_NEAR(InterfaceVectors[1][0][2], 1.0, 1e-9);

    // F 126 > 0: sources are not computed.
    Fint(126) = 1;
    InterfaceSourceCells[1][0] = 999;
    recompute();
    EXPECT_EQ(InterfaceSourceCells[1][0], 999);
}

TEST_F(Metric, NestedParentsByFullSearch) {
    BoxGridShape s;
    s.nx1 = 2;
    s.nx2 = 2;
    s.ny = 2;
    s.nz = 2;
    s.dz = 0.5;
    // Without nested blocks: no parents, whatever the cells held.
    buildBoxGrid(s);
    Fint(261, 1) = 1;
    for (int c = 1; c <= NoCells; ++c) Cparent[c] = 77;
    recompute();
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Cparent[c], 0);

    // Block 2 nested in block 1, no bed cells: the full search. Squared bounds:
    // serial 1 + 1 + 10 x 0.25 = 4.5, parallel 1 + 1 + 0.25 = 2.25; the
    // second column of block 2 lies 4 from its nearest block 1 cell.
    BlockTable[2].nested = 1;
    NoBedCells = 0;
    const int near = boxCell(s, 2, 1, 1), far = boxCell(s, 3, 1, 1);
    struct Case { int threads, f269; int nearParent, farParent; };
    const Case cases[] = {{0, 1, boxCell(s, 1, 1, 1), boxCell(s, 1, 1, 1)},
                          {3, 1, boxCell(s, 1, 1, 1), boxCell(s, 1, 1, 1)},  // F 269 2nd 1: serial
                          {3, 2, boxCell(s, 1, 1, 1), 0},
                          {1, 2, boxCell(s, 1, 1, 1), 0}};
    for (const Case& k : cases) {
        Fint(206) = k.threads;
        Fint(269, 2) = k.f269;
        recompute();
        EXPECT_EQ(Cparent[near], k.nearParent) << k.threads << " " << k.f269;
        EXPECT_EQ(Cparent[far], k.farParent) << k.threads << " " << k.f269;
        for (int c = BlockTable[1].cellstart; c <= BlockTable[1].cellend; ++c) EXPECT_EQ(Cparent[c], 0);
    }
    // Every cell of the nested block in the parallel form, with uneven shares.
    Fint(206) = 3;
    recompute();
    for (int c = BlockTable[2].cellstart; c <= BlockTable[2].cellend; ++c) {
        const bool firstColumn = c < boxCell(s, 3, 0, 0);
        EXPECT_EQ(Cparent[c], firstColumn ? c - s.ny * s.nz : 0) << c;
    }

    // The last block of the table is never searched: block 1 nested in block 2.
    BlockTable[1].nested = 1;
    BlockTable[2].nested = 0;
    Fint(206) = 0;
    recompute();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cparent[c], 0);
}

TEST_F(Metric, NestedParentsByBedCells) {
    BoxGridShape s;
    s.nx1 = 2;
    s.nx2 = 2;
    s.ny = 2;
    s.nz = 2;
    Fint(261, 1) = 1;  // parent bed cells kept
    buildBoxGrid(s);
    ASSERT_NE(Bparent, nullptr);
    BlockTable[2].nested = 1;
    auto bedOf = [&](int ix, int iy) { return Cbedcell[boxCell(s, ix, iy, 0)]; };
    // Column (2, 0) names (0, 0): among (0, 0), (0, 1), (1, 0) and (1, 1) the
    // nearest is (1, 0). Columns (3, 0) and (3, 1) name (1, 1), whose only other
    // candidate is its east neighbour (2, 1), the nearer. Column (2, 1) has no parent.
    Bparent[bedOf(2, 0)] = bedOf(0, 0);
    Bparent[bedOf(3, 0)] = bedOf(1, 1);
    Bparent[bedOf(2, 1)] = 0;
    Bparent[bedOf(3, 1)] = bedOf(1, 1);
    recompute();
    for (int iz = 0; iz < s.nz; ++iz) {
        EXPECT_EQ(Cparent[boxCell(s, 2, 0, iz)], boxCell(s, 1, 0, iz));
        EXPECT_EQ(Cparent[boxCell(s, 2, 1, iz)], 0);
        EXPECT_EQ(Cparent[boxCell(s, 3, 0, iz)], boxCell(s, 2, 1, iz));
        EXPECT_EQ(Cparent[boxCell(s, 3, 1, iz)], boxCell(s, 2, 1, iz));
        EXPECT_EQ(Cparent[boxCell(s, 0, 0, iz)], 0);
    }
}

TEST_F(Metric, CellvolClassesOfBedCellsAndGeodata) {
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 2;
    s.nz = 2;
    s.dx = 10;
    s.slope = 0.05;  // bed from 0 down to -1.5 at the last column
    buildBoxGrid(s);
    Fint(212) = 12;
    recompute();
    std::string first = readFile("cellvol");
    ASSERT_EQ(countLines(first), 101);
    std::istringstream in(first);
    double lowest, count, level, total = 0;
    in >> lowest >> count;
    total += count;
    EXPECT_GE(count, 1.0);  // the lowest bed cell is in class 0
    for (int n = 1; n <= 100; ++n) {
        in >> level >> count;
        total += count;
    }
    EXPECT_EQ(total, 8.0);
    EXPECT_NEAR(lowest, -1.75, 1e-9);  // bottom of the deepest bed cell (bed at x = 35)

    // With geodata: its points on the same classes; a point far above is not counted.
    writeFile("geodata", "Title line\nE 0 0 -1.75\nE 10 0 -1.0\nE 5 5 1000.0\nZ 0 0 0\nE 1 1 1\n");
    recompute();
    const std::string all = readFile("cellvol");
    ASSERT_EQ(countLines(all), 203);
    EXPECT_EQ(all.substr(0, first.size()), first);
    EXPECT_TRUE(contains(all, "No. points used in geodata file: 3\n"));
    std::istringstream geo(all.substr(all.find("geodata file: 3\n") + 16));
    geo >> level >> count;
    EXPECT_EQ(count, 1.0);  // -1.75 in class 0
    EXPECT_TRUE(contains(log(), "cellvol: 1 points outside the level classes were not counted\n"));
}

// The level statistics read the bed points by the number rule, as the bed
// interpolation does: a level with a decimal comma was counted as its integer
// part; now the file is refused with its line (exit 21). Whole numbers in any
// of their forms are counted as typed.
TEST_F(Metric, CellvolRefusesAGeodataValueThatIsNotWhollyANumber) {
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 2;
    s.nz = 2;
    s.dx = 10;
    s.slope = 0.05;
    buildBoxGrid(s);
    Fint(212) = 12;
    const struct Form {
        const char* content;
        int line;
        const char* lineText;
    } forms[] = {
        {"Title line\nE 0 0 -1.75\nE 10 0 @\nE 5 5 1000.0\n", 3, "E 10 0 @"},
        {"E 0 0 -1.75\r\nE 10 0 -1.0\r\nE 5 @ 1000.0\r\n", 3, "E 5 @ 1000.0"},
        {"\xEF\xBB\xBF" "E 0 0 -1.75\nE 10 0 -1.0\nE 5 5 @", 3, "E 5 5 @"},
    };
    for (const Form& f : forms)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string line = typedInto(f.lineText, v.typed);
            SCOPED_TRACE(line);
            writeFile("geodata", typedInto(f.content, v.typed));
            std::remove("ravavu");
            EXPECT_EXIT(recompute(), ExitedWithCode(exitStatus(-1)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("geodata", f.line, line, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
    for (const Form& f : forms)
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt(f.content, d);
            SCOPED_TRACE(damaged.line + ", " + d.name);
            writeFile("geodata", damaged.content);
            std::remove("ravavu");
            EXPECT_EXIT(recompute(), ExitedWithCode(exitStatus(-1)), "");
            EXPECT_TRUE(refusesLine(log(), "geodata", f.line, damaged.line, d.says)) << log();
        }
    for (const Form& f : forms)
        for (const WholeNumber& v : numbersReadAsTyped()) {
            SCOPED_TRACE(std::string(f.lineText) + " " + v.typed);
            writeFile("geodata", typedInto(f.content, v.typed));
            recompute();
            EXPECT_TRUE(contains(readFile("cellvol"), "No. points used in geodata file: 3\n"));
        }
}

TEST_F(Metric, CellvolThatCannotBeWrittenEndsTheProgram) {
    BoxGridShape s;
    buildBoxGrid(s);
    std::remove("cellvol");
    ASSERT_EQ(std::system("mkdir cellvol"), 0);
    Fint(212) = 12;
    EXPECT_EXIT(recompute(), ExitedWithCode(exitStatus(-3)), "");
}

TEST_F(Metric, DegenerateCellsStopTheProgram) {
    struct Case {
        const char* name;
        int nz;
        void (*spoil)(int nz);
        int cell;
        const char* kind;
        bool outputFiles;
    };
    // Helpers on a single column of nz cells over 1 m x 1 m.
    static auto flatten = [](int c) {  // top corners onto the bottom ones: zero volume
        Pz[Cpoint5[c]] = Pz[Cpoint1[c]];
        Pz[Cpoint6[c]] = Pz[Cpoint2[c]];
        Pz[Cpoint7[c]] = Pz[Cpoint3[c]];
        Pz[Cpoint8[c]] = Pz[Cpoint4[c]];
    };
    static auto shift = [](int c, double d) {  // top corners sideways
        Px[Cpoint5[c]] += d;
        Px[Cpoint6[c]] += d;
        Px[Cpoint7[c]] += d;
        Px[Cpoint8[c]] += d;
    };
    const Case cases[] = {
        {"mirrored", 0, [](int) { for (int p = 1; p <= NoPoints; ++p) Py[p] = -Py[p]; }, 1, "zero volume: ", false},
        {"skewed", 3, [](int) { shift(2, 2e-7); }, 2, "skewed in horizontal direction\n", true},
        {"zero then skewed", 6, [](int) { flatten(2); shift(5, 2e-7); }, 2, "zero volume: ", false},
        {"skewed then zero", 6, [](int) { shift(2, 2e-7); flatten(5); }, 2, "skewed in horizontal direction\n", true},
    };
    for (const Case& k : cases) {
        resetCaseState();
        std::remove("alldata.called");
        std::remove("output.called");
        std::remove("ravavu");
        if (k.nz == 0) {
            buildBoxGrid(m2Spec());
        } else {
            BoxGridShape s;
            s.nx1 = 1;
            s.ny = 1;
            s.nz = k.nz;
            buildBoxGrid(s);
        }
        k.spoil(k.nz);
        EXPECT_EXIT(
            {
                setAlldataWriteObserver(markAlldata);
                setOutputFilesWriteObserver(markOutputFiles);
                recompute();
            },
            ExitedWithCode(exitStatus(-1)), "")
            << k.name;
        const std::string text = log();
        const std::string head = std::string("\nIn metric, Error for cell ") + std::to_string(k.cell) + ", " + k.kind;
        EXPECT_TRUE(contains(text, head)) << k.name << "\n" << text;
        EXPECT_TRUE(fileExists("alldata.called")) << k.name;
        EXPECT_EQ(fileExists("output.called"), k.outputFiles) << k.name;
        if (k.outputFiles) {
            EXPECT_TRUE(contains(text, "Cdxdk,Cdydk = 0.000000 0.000000\nBoth these numbers should have very small values\n"
                                       "This error may be due to too large numbers in the geometry data\n"));
            EXPECT_TRUE(contains(text, "Coordinates: x and y values for the eight corners of the cell: \n"
                                       "Point 1: 0.000000 0.000000\nPoint 5: 0.000000 0.000000\n"
                                       "Point 2: 1.000000 0.000000\n"));
            EXPECT_TRUE(contains(text, "Indexes for pointers to cells: \nPoint 1: "));
            EXPECT_TRUE(contains(text, "Grid indexes: (2,2)\nNeighbour cells: \n"
                                       "North: 0, South: 0, East: 0, West: 0, Top: 3, Bottom: 1\n"));
        } else {
            EXPECT_TRUE(contains(text, "\n Bed cell b=1\nCell indexes: i=2, j=2, bed cell=1\nzval[1]: ")) << text;
            EXPECT_TRUE(contains(text, "\nSurfaces[LB]: "));
            EXPECT_TRUE(contains(text, "Iter = 0\nidist,jdist,kdist = "));
            EXPECT_TRUE(contains(text, "Coordinates: z: "));
        }
    }

    // A shift of 5e-8 passes.
    resetCaseState();
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 1;
    s.nz = 3;
    buildBoxGrid(s);
    shift(2, 5e-8);
    recompute();
    EXPECT_EQ(MetricComputed, 1);
}

TEST_F(Metric, NegativeHeightOutsideAComputationThreadReportsAndReturns) {
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 1;
    s.nz = 2;
    buildBoxGrid(s);
    // The top corners of cell 1 fall below its bottom corners.
    for (int p : {Cpoint5[1], Cpoint6[1], Cpoint7[1], Cpoint8[1]}) Pz[p] = -0.25;
    MetricComputed = 1;
    Fint(523) = 1;
    metric();
    EXPECT_EQ(MetricComputed, 0);
    EXPECT_EQ(PauseFlag.load(), 10073);
    EXPECT_TRUE(StatusText.equals("Error, negative depth"));
    const std::string text = log();
    EXPECT_TRUE(contains(text, "\nIn metric, Error for cell 1, negative vertical direction\nIter = 0\n"
                               "Cdzdk = -2.500000e-01, Ckdist = 1.250000e-01\nCcellb = 0, Ccellt = 2\n"));
    EXPECT_TRUE(contains(text, "Point 1: 0.000000 0.000000 0.000000e+00\nPoint 5: 0.000000 0.000000 -2.500000e-01\n"));
    EXPECT_TRUE(contains(text, "2D cell indexes: 2 2, depth = 1.000000 meters.\n"));
    EXPECT_TRUE(contains(text, "Bed neighbours (senw): 0 0 0 0\nCell neighbours (senw): 0 0 0 0\nzval[0] = 1\n"));
    EXPECT_FALSE(contains(text, "In metric, Error for cell 2"));

    // The next call stops at the same cell again.
    PauseFlag = 0;
    metric();
    EXPECT_EQ(PauseFlag.load(), 10073);
    EXPECT_EQ(MetricComputed, 0);
}

TEST_F(Metric, NegativeHeightHaltsTheComputationThread) {
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 1;
    s.nz = 2;
    buildBoxGrid(s);
    for (int p : {Cpoint5[1], Cpoint6[1], Cpoint7[1], Cpoint8[1]}) Pz[p] = -0.25;
    EXPECT_EXIT(
        {
            std::thread([] {
                ComputationThreadMark mark;
                recompute();
                std::_Exit(3);  // the halt returned
            }).detach();
            for (int n = 0; n < 10000 && PauseFlag.load() != 10073; ++n)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::_Exit(PauseFlag.load() == 10073 && StatusText.equals("Error, negative depth") ? 42 : 4);
        },
        ExitedWithCode(42), "");
}
