// Face lists of the discharge groups: side-point search, level selection,
// marks, the rebuild over all groups and the slide bed-cell search.
#include "core/flow/discharge_areas.h"
#include "core/grid/metric.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <algorithm>
#include <cstdio>
#include <omp.h>
#include <string>
#include <vector>

namespace {

struct Point {
    double x, y;
};

class DischargeAreaTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void build() { buildBoxGrid(spec); }

    DischargeGroup& group(int g, std::vector<Point> points, int first = 1, int last = 151, int inflow = 1) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = inflow;
        d.firstlevel = first;
        d.lastlevel = last;
        d.discharge = 1000.0;
        d.nosides = static_cast<int>(points.size());
        for (int p = 0; p < d.nosides; ++p) {
            d.sidex[p] = points[p].x;
            d.sidey[p] = points[p].y;
        }
        return d;
    }

    std::vector<int> faces(int g) const {
        const DischargeGroup& d = DischargeGroups[g];
        return std::vector<int>(d.surflist, d.surflist + d.surfno);
    }

    int cell(int ix, int iy, int iz) const { return boxCell(spec, ix, iy, iz); }
};

std::vector<int> sideFaces(int* side[], std::vector<int> cells) {
    std::vector<int> f;
    for (int c : cells) f.push_back((*side)[c]);
    return f;
}

// One side point on each outer side of a one-block box, with level ranges.
TEST_F(DischargeAreaTest, SidePointAddsTheFacesOfItsColumnAndLevels) {
    spec.nz = 3;
    build();
    struct Case {
        const char* what;
        Point p;
        int first, last;
        int** side;
        int ix, iy;
        std::vector<int> levels;  // from the top down, 0 = bed cell
    } cases[] = {
        {"west, all levels", {0.0, 1.5}, 1, 151, &Csurfw, 0, 1, {2, 1, 0}},
        {"west, levels 2..3", {0.0, 1.5}, 2, 3, &Csurfw, 0, 1, {2, 1}},
        {"west, level 1 only", {0.0, 1.5}, 1, 1, &Csurfw, 0, 1, {0}},
        {"lastlevel 2: bed cell alone", {0.0, 1.5}, 3, 2, &Csurfw, 0, 1, {0}},
        {"firstlevel above the column", {0.0, 1.5}, 4, 151, &Csurfw, 0, 1, {}},
        {"east", {4.0, 0.5}, 1, 999, &Csurfe, 3, 0, {2, 1, 0}},
        {"south", {2.5, 0.0}, 1, 999, &Csurfs, 2, 0, {2, 1, 0}},
        {"north", {0.5, 3.0}, 1, 999, &Csurfn, 0, 2, {2, 1, 0}},
        {"within the tolerance", {0.1, 1.5}, 1, 200, &Csurfw, 0, 1, {2, 1, 0}},
        {"beyond the tolerance", {0.15, 1.5}, 1, 200, &Csurfw, 0, 1, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int f = 1; f <= NoSurfaces; ++f) Fflagflow[f] = -1;
        for (int c = 1; c <= NoCells; ++c) Cgroup[c] = 0;
        group(3, {k.p}, k.first, k.last);
        dischargeArea(3);
        std::vector<int> cells;
        for (int l : k.levels) cells.push_back(cell(k.ix, k.iy, l));
        const std::vector<int> expected = sideFaces(k.side, cells);
        EXPECT_EQ(faces(3), expected);
        double area = 0;
        for (int f : expected) {
            EXPECT_EQ(Fflagflow[f], 1);
            area += Fareas[f];
        }
        EXPECT_DOUBLE_EQ(DischargeGroups[3].area, area);
        int marked = 0;
        for (int c = 1; c <= NoCells; ++c) marked += Cgroup[c] != 0;
        EXPECT_EQ(marked, static_cast<int>(cells.size()));
        for (int c : cells) EXPECT_EQ(Cgroup[c], 3);
    }
}

// Every grid's geometry ends with its groups on its faces: a grid made anew
// (GridRegenerated 1) places them from their side points, the automatic
// groups of F 314 and the others alike; a grid read as saved keeps the
// faces saved with it (a bank face the user joined to the inflow, a group
// saved without side points) and makes them flow faces again, which the
// geometry's face rules had made walls. Faces inside the grid are never
// opened, and a group without side points is not opened on a grid made anew
// (its saved numbers name other faces there).
TEST_F(DischargeAreaTest, TheGeometryPutsTheGroupsOnEveryGridItComputes) {
    build();  // 4 x 3 columns, 2 cells each
    const int inletLow = Csurfw[cell(0, 1, 0)], inletTop = Csurfw[cell(0, 1, 1)];
    const int bank = Csurfs[cell(0, 0, 1)];     // a side face beside the inlet
    const int inner = Csurfe[cell(1, 1, 0)];    // between two cells
    const int saved3 = Csurfn[cell(1, 2, 1)];   // group 3 saved by this face alone
    const std::vector<int> saved = {inletLow, inletTop, bank, inner};
    struct Case {
        const char* name;
        bool f314, madeAnew;
        std::vector<int> one, three;  // faces of groups 1 and 3 after the geometry
    };
    const Case cases[] = {
        {"made anew", false, true, {inletTop, inletLow}, {saved3}},
        {"made anew, F 314 1 1: group 3 from its own side point", true, true, {},
         {Csurfn[cell(2, 2, 1)], Csurfn[cell(2, 2, 0)]}},
        {"read as saved", false, false, saved, {saved3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(314, 1) = Fint(314, 2) = k.f314 ? 1 : 0;
        group(1, {{0.0, 1.5}});
        DischargeGroups[1].surfno = static_cast<int>(saved.size());
        std::copy(saved.begin(), saved.end(), DischargeGroups[1].surflist);
        group(3, k.f314 ? std::vector<Point>{{2.5, 3.0}} : std::vector<Point>{}, 1, 200, 0);
        DischargeGroups[3].surfno = 1;
        DischargeGroups[3].surflist[0] = saved3;
        GridRegenerated = k.madeAnew ? 1 : 0;
        MetricComputed = 0;
        metric();
        if (k.f314)
            EXPECT_EQ(DischargeGroups[1].surfno, 6) << "the automatic inflow on the whole west side";
        else
            EXPECT_EQ(faces(1), k.one);
        EXPECT_EQ(faces(3), k.three);
        double area = 0;
        for (int f : faces(1)) {
            if (f == inner) continue;
            EXPECT_EQ(Fflagflow[f], 1) << "face " << f;
            area += Fareas[f];
        }
        EXPECT_DOUBLE_EQ(DischargeGroups[1].area, area);
        EXPECT_EQ(Fflagflow[bank] == 1, !k.madeAnew) << "the bank face is the saved list's";
        EXPECT_EQ(Fflagflow[saved3] == 1, !k.madeAnew);
        for (int f : faces(3)) EXPECT_EQ(Fflagflow[f] == 1, !k.madeAnew || k.f314);
        EXPECT_EQ(Fflagflow[inner], 1) << "an inner face stays what it is";
        EXPECT_EQ(Cgroup[cell(1, 1, 0)], 0);
        EXPECT_EQ(Cgroup[cell(0, 1, 1)], 1);
    }
    GridRegenerated = 0;
}

TEST_F(DischargeAreaTest, OutflowGroupMarksItsCellsNegative) {
    build();
    group(4, {{4.0, 1.5}}, 1, 200, 0);
    dischargeArea(4);
    ASSERT_EQ(DischargeGroups[4].surfno, 2);
    EXPECT_EQ(Cgroup[cell(3, 1, 0)], -4);
    EXPECT_EQ(Cgroup[cell(3, 1, 1)], -4);
}

// Ties between mid-points: the first examined wins. The corner grid point
// (iend, jend) is moved out so that the tolerance admits points half a cell
// away from two mid-points.
TEST_F(DischargeAreaTest, TiesGoToTheFirstExaminedMidPoint) {
    spec.nz = 1;
    build();
    Xgrid[5][4] = Ygrid[5][4] = 100.0;
    struct Case {
        const char* what;
        Point p;
        int face;
    } cases[] = {
        {"west before south", {0.0, 0.0}, Csurfw[cell(0, 0, 0)]},
        {"smaller k on the west side", {0.0, 1.0}, Csurfw[cell(0, 0, 0)]},
        {"smaller i on the south side", {1.0, 0.0}, Csurfs[cell(0, 0, 0)]},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        group(1, {k.p});
        dischargeArea(1);
        EXPECT_EQ(faces(1), std::vector<int>{k.face});
    }
}

// Block 1's east mid-points coincide with block 2's west mid-points: the lower block takes the point.
TEST_F(DischargeAreaTest, TieBetweenBlocksGoesToTheLowerBlock) {
    spec.nx2 = 2;
    spec.nz = 1;
    build();
    group(1, {{4.0, 1.5}});
    dischargeArea(1);
    const int c = cell(3, 1, 0);
    EXPECT_EQ(faces(1), std::vector<int>{Csurfe[c]});
    EXPECT_EQ(Cgroup[c], 1);
    EXPECT_EQ(Cgroup[cell(4, 1, 0)], 0);
}

// The tolerance is that of the last examined block, whichever block holds the
// nearest mid-point; blocks of a slide are not examined.
TEST_F(DischargeAreaTest, ToleranceOfTheLastExaminedBlockCounts) {
    spec.nx2 = 2;
    spec.nz = 1;
    build();
    Xgrid[5][4] = Ygrid[5][4] = 100.0;  // large corner cell in block 1 only
    group(1, {{0.0, 1.0}});
    dischargeArea(1);
    EXPECT_EQ(DischargeGroups[1].surfno, 0) << "block 2's small tolerance rejects the point";

    BlockTable[2].slide = 1;
    dischargeArea(1);
    EXPECT_EQ(faces(1), std::vector<int>{Csurfw[cell(0, 0, 0)]});
}

TEST_F(DischargeAreaTest, TwoPointsInOneColumnListItTwice) {
    build();
    group(2, {{0.0, 1.45}, {0.0, 1.55}});
    dischargeArea(2);
    const int top = Csurfw[cell(0, 1, 1)], bed = Csurfw[cell(0, 1, 0)];
    EXPECT_EQ(faces(2), (std::vector<int>{top, bed, top, bed}));
    EXPECT_DOUBLE_EQ(DischargeGroups[2].area, 2 * (Fareas[top] + Fareas[bed]));
}

TEST_F(DischargeAreaTest, GroupWithoutFacesWarnsAndContinues) {
    build();
    zval[2][3][0] = 0;  // dry column
    DischargeGroup& d = group(5, {{0.0, 1.5}}, 1, 200);
    d.area = 7;
    dischargeArea(5);
    EXPECT_EQ(d.surfno, 0);
    EXPECT_EQ(d.area, 0.0);
    const std::string expected = "\nWarning: Zero inflow/outflow area for discharge group no. 5\n"
                                 "Possible problem: levels in discharge struct below bed\n"
                                 "Top level group 5: 200, top node: " + std::to_string(nk) + "\n"
                                 "Low level group 5: 1\n"
                                 "Bkooi[3] = " + std::to_string(Bkooi[3]) + ", Bkooj[3] = " +
                                 std::to_string(Bkooj[3]) + "\n\n";
    EXPECT_NE(log().find(expected), std::string::npos) << log();
}

TEST_F(DischargeAreaTest, PartitionedRunReportsFacesWithoutCells) {
    build();
    Fletter(1) = 'D';
    Fint(308) = 2;
    group(1, {{0.0, 1.5}}, 1, 1);
    const int f = Csurfw[cell(0, 1, 0)];
    Fcell2[f] = 0;
    dischargeArea(1);
    EXPECT_NE(log().find("Have interpolated 1 surfaces for discharge group 1\n"), std::string::npos);
    EXPECT_NE(log().find("Error setting boundary conditions for surface 0 " + std::to_string(f) + "\n"),
              std::string::npos);
    EXPECT_NE(log().find("Farea = 0.500000, Ftype1 = 0, Ftype2 = 4, Px1 = 0.000000, Py1 = 1.000000\n"),
              std::string::npos)
        << log();
}

// The record's capacities stop the group with one warning.
TEST_F(DischargeAreaTest, FullGroupStopsAtItsCapacity) {
    struct Case {
        int nz, points, faces;
    } cases[] = {
        {201, 5000, MaxGroupFaces},       // 5000 x 201 faces would exceed the list
        {1, 6000, MaxGroupSidePoints},  // more side points than the record holds
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nz);
        resetCaseState();
        spec.nx1 = 1;
        spec.ny = 1;
        spec.nz = k.nz;
        build();
        DischargeGroup& d = group(1, {}, 1, 999);
        d.nosides = k.points;
        for (int p = 0; p < MaxGroupSidePoints; ++p) {
            d.sidex[p] = 0.0;
            d.sidey[p] = 0.5;
        }
        setDischargeAreas();
        EXPECT_EQ(d.surfno, k.faces);
        const std::string line = "Warning: discharge group 1 is full, further faces are ignored\n";
        const std::string text = log();
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(text.find(line, at + 1), std::string::npos);
        std::remove("ravavu");
    }
}

TEST_F(DischargeAreaTest, RebuildSkipsGroupsWithoutDischargeOrPoints) {
    build();
    Cgroup[cell(2, 2, 1)] = 9;  // stale mark
    group(1, {{0.0, 0.5}});
    DischargeGroup& quiet = group(2, {{4.0, 0.5}});
    quiet.discharge = 1e-21;
    quiet.surfno = 1;
    quiet.surflist[0] = 77;
    DischargeGroup& pointless = group(3, {});
    pointless.surfno = 1;
    pointless.surflist[0] = 78;
    setDischargeAreas();
    EXPECT_EQ(Cgroup[cell(2, 2, 1)], 0);
    EXPECT_EQ(DischargeGroups[1].surfno, 2);
    EXPECT_EQ(faces(2), std::vector<int>{77});
    EXPECT_EQ(faces(3), std::vector<int>{78});
}

// The levels belong to the list just built, whichever rebuild built it: the
// whole rebuild, or the one of a single group that the automatic groups of
// F 314 and the discharge editor take after a grid renumbering.
TEST_F(DischargeAreaTest, FaceLevelsFollowF174AndTheInflowFile) {
    spec.nz = 3;
    build();
    struct Case {
        int f174, inflowRows;
        bool filled;
    } cases[] = {{0, 0, false}, {1, 0, true}, {-2, 0, true}, {0, 3, true}};
    void (*rebuilds[])() = {setDischargeAreas, [] { dischargeArea(1); }};
    for (auto rebuild : rebuilds)
        for (const Case& k : cases) {
            Fint(174, 1) = k.f174;
            InflowFileRows = k.inflowRows;
            DischargeGroup& d = group(1, {{0.0, 0.5}});
            d.surflevel[0] = d.surflevel[1] = d.surflevel[2] = -5;
            rebuild();
            ASSERT_EQ(d.surfno, 3);
            if (k.filled)
                EXPECT_EQ(std::vector<int>(d.surflevel, d.surflevel + 3), (std::vector<int>{3, 2, 1}));
            else
                EXPECT_EQ(std::vector<int>(d.surflevel, d.surflevel + 3), (std::vector<int>{-5, -5, -5}));
        }
}

// Groups sharing columns with different signs: the threads must leave the
// serial lists, marks and log.
TEST_F(DischargeAreaTest, ParallelRebuildMatchesTheSerialOne) {
    spec.nx1 = 5;
    spec.ny = 4;
    build();
    auto setGroups = [&] {
        for (int g = 1; g <= 9; ++g) {
            std::vector<Point> pts;
            for (int p = 0; p < g; ++p) pts.push_back({0.0, 0.5 + (p % 4)});
            pts.push_back({0.5 + (g % 5), 0.0});
            if (g == 6) pts = {{50.0, 50.0}};  // no face: warning
            group(g, pts, 1, g == 4 ? 2 : 151, g % 2);
        }
    };
    struct Result {
        std::vector<std::vector<int>> lists;
        std::vector<int> cgroup, flags;
        std::string log;
    };
    auto run = [&](int f206) {
        std::remove("ravavu");
        for (int f = 1; f <= NoSurfaces; ++f) Fflagflow[f] = -1;
        setGroups();
        Fint(206) = f206;
        Fint(269, 1) = 0;
        setDischargeAreas();
        Result r;
        for (int g = 1; g <= 9; ++g) r.lists.push_back(faces(g));
        r.cgroup.assign(Cgroup + 1, Cgroup + NoCells + 1);
        r.flags.assign(Fflagflow + 1, Fflagflow + NoSurfaces + 1);
        r.log = log();
        return r;
    };
    const Result serial = run(0);
    const int threads = omp_get_max_threads();
    for (int t : {2, 4, 9, 12}) {
        SCOPED_TRACE(t);
        omp_set_num_threads(t);
        const Result parallel = run(t);
        EXPECT_EQ(parallel.lists, serial.lists);
        EXPECT_EQ(parallel.cgroup, serial.cgroup);
        EXPECT_EQ(parallel.flags, serial.flags);
        EXPECT_EQ(parallel.log, serial.log);
    }
    omp_set_num_threads(threads);
    EXPECT_NE(serial.log.find("discharge group no. 6\n"), std::string::npos);
    // Column (0, 0) is listed by groups 1..9 except 6; the highest (odd 9: inflow) keeps it.
    EXPECT_EQ(serial.cgroup[cell(0, 0, 0) - 1], 9);
}

TEST_F(DischargeAreaTest, NearestLevelBedCellOfASlideInBlockTwo) {
    spec.nx2 = 3;
    spec.ny = 2;
    build();
    const BlockRecord& b2 = BlockTable[2];
    auto topOf = [&](int b) { return Bcellb[b] + spec.nz - 1; };
    auto setTop = [&](int b, double z) { Czcenter[topOf(b)] = z - Ckdist[topOf(b)]; };
    for (int b = 1; b <= NoBedCells; ++b) Bslideflag[b] = 0;
    const int first = b2.bedstart;
    for (int b : {first, first + 1, first + 3}) Bslideflag[b] = 7;
    Bslideflag[1] = 7;  // block 1 is not searched
    setTop(1, 5.0);
    setTop(first, 4.0);
    setTop(first + 1, 6.0);
    setTop(first + 3, 6.0);
    BVal[0] = 7;
    BVal[1] = 3;
    struct Case {
        int n;
        double z;
        int expected;
    } cases[] = {
        {0, 4.2, first},         // nearest top
        {0, 5.0, first},         // equally near 4 and 6: the lower bed cell number
        {0, 7.0, first + 1},     // two tops at 6: the lower number
        {1, 5.0, 0},             // no bed cell carries marker 3
        {-1, 5.0, 0},            // no marker index
        {MaxSlideMarkers, 5.0, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(nearestLevelBedCell(k.n, k.z), k.expected) << k.n << " " << k.z;
}

}  // namespace
