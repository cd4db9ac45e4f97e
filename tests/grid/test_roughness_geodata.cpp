// Bed roughness from the scatter of the geodata points: the estimate on a
// synthetic scatter of known roughness (level and sloping beds), the strict
// point-in-cell test, the spreading to columns without points, the file
// "bedrough.new" with its copies, and the cases that change nothing. The
// spreading solves a five-point equation with the level-equation solver; the
// fixture sets that solver's own data sets.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/grid/roughness_geodata.h"
#include "core/input/roughness_files.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace roughness_geodata_test {

namespace {

struct Point {
    double x, y, z;
};

std::string geodataFile(const std::vector<Point>& points) {
    std::string s;
    char line[128];
    for (const Point& p : points) {
        std::snprintf(line, sizeof line, "E %.17g %.17g %.17g\n", p.x, p.y, p.z);
        s += line;
    }
    return s + "Z 0 0 0\n";
}

// Eight points inside the plan square of a column (corner x0, y0, side 1),
// four `offset` above the bed plane z(x) and four below.
void scatterInColumn(std::vector<Point>& points, double x0, double y0, double offset,
                     double (*bed)(double x) = [](double) { return 0.0; }) {
    const double spots[4][2] = {{0.2, 0.3}, {0.7, 0.2}, {0.8, 0.8}, {0.3, 0.6}};
    for (const auto& s : spots) {
        const double x = x0 + s[0], y = y0 + s[1];
        points.push_back({x, y, bed(x) + offset});
        points.push_back({x + 0.05, y + 0.05, bed(x + 0.05) - offset});
    }
}

class RoughnessFromGeodata : public CaseFolderTest {
protected:
    // A row of `columns` unit columns along x (block 1) and `second` columns
    // of block 2 behind it; the solver marks both blocks.
    BoxGridShape grid(int columns, int second = 0, double slope = 0.0) {
        BoxGridShape s;
        s.nx1 = columns;
        s.nx2 = second;
        s.ny = 1;
        s.nz = 2;
        s.bed = 0.0;
        s.slope = slope;
        buildBoxGrid(s);
        G26Flag[1] = G26Flag[2] = 1;
        Fint(239, 2) = 100000;
        Freal(345) = 1e-13;
        return s;
    }
    double roughnessOf(const BoxGridShape& s, int ix) { return Croughness[boxCell(s, ix, 0, 0)]; }
};

}  // namespace

// A known scatter: points 0.1 m off the bed plane give F 295 x 0.1, measured
// square to the plane on a sloping bed too.
TEST_F(RoughnessFromGeodata, ScatterOfKnownSizeGivesItsRoughness) {
    struct Case {
        double slope, factor, expected;
    };
    const Case cases[] = {
        {0.0, 2.0, 0.2},
        {0.0, 1.0, 0.1},
        {0.5, 2.0, 0.2 / std::sqrt(1.25)},  // 0.1 m vertically is 0.1 cos(a) across the plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("slope " + std::to_string(c.slope) + " F 295 " + std::to_string(c.factor));
        resetCaseState();
        const BoxGridShape s = grid(3, 0, c.slope);
        Freal(295) = c.factor;
        static double slope;
        slope = c.slope;
        std::vector<Point> points;
        for (int ix = 0; ix < 3; ++ix) scatterInColumn(points, ix, 0, 0.1, [](double x) { return -slope * x; });
        writeFile("geodata", geodataFile(points));
        ASSERT_EQ(bedroughFromGeodata(), 1);
        for (int ix = 0; ix < 3; ++ix) {
            EXPECT_NEAR(roughnessOf(s, ix), c.expected, 1e-9) << "column " << ix;
            EXPECT_NEAR(roughnessij[ix + 2][2], c.expected, 1e-9);
            EXPECT_NEAR(Broughness[ix + 1], c.expected, 1e-9);
        }
    }
}

TEST_F(RoughnessFromGeodata, OnlyPointsStrictlyInsideTheCellCount) {
    const BoxGridShape s = grid(2);
    // Cells 0 and 1 share the edge x = 1; points 0 inside 0, 1 inside 1, then
    // on the shared edge, on a corner, on the outer edge, outside.
    writeFile("geodata", geodataFile({{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.0, 0.5, 0}, {1.0, 1.0, 0}, {0.0, 0.3, 0},
                                      {2.5, 0.5, 0}}));
    ASSERT_EQ(bedroughFromGeodata(), 1);
    const int cell0 = boxCell(s, 0, 0, 0), cell1 = boxCell(s, 1, 0, 0);
    const int expected[6][2] = {{1, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(pointInBedCell(p, cell0), expected[p][0]) << "point " << p;
        EXPECT_EQ(pointInBedCell(p, cell1), expected[p][1]) << "point " << p;
    }

    // A point on the shared edge 1 m off the bed would raise both cells if it counted.
    resetCaseState();
    const BoxGridShape t = grid(2);
    std::vector<Point> points;
    scatterInColumn(points, 0, 0, 0.1);
    scatterInColumn(points, 1, 0, 0.1);
    points.push_back({1.0, 0.5, 1.0});
    writeFile("geodata", geodataFile(points));
    ASSERT_EQ(bedroughFromGeodata(), 1);
    EXPECT_NEAR(roughnessOf(t, 0), 0.1, 1e-9);
    EXPECT_NEAR(roughnessOf(t, 1), 0.1, 1e-9);
}

// Points in the first and last column of block 1 only: the columns between
// are filled, the equation's variable is restored, block 2 keeps its values
// and the file holds block 1's columns in i order.
TEST_F(RoughnessFromGeodata, ColumnsWithoutPointsAreFilledBetweenTheFixedOnes) {
    const BoxGridShape s = grid(6, 2);
    for (int ix = 6; ix < 8; ++ix) Croughness[boxCell(s, ix, 0, 0)] = 0.77;
    for (int ix = 0; ix < 6; ++ix) Croughness[boxCell(s, ix, 0, 0)] = 5.0;  // stale values
    std::vector<Point> points;
    scatterInColumn(points, 0, 0, 0.05);
    scatterInColumn(points, 5, 0, 0.3);
    writeFile("geodata", geodataFile(points));
    Cf = Cxvel;

    ASSERT_EQ(bedroughFromGeodata(), 1);
    EXPECT_EQ(Cf, Cxvel);
    EXPECT_NEAR(roughnessOf(s, 0), 0.05, 1e-9);
    EXPECT_NEAR(roughnessOf(s, 5), 0.3, 1e-9);
    // Uniform cells in a row: the Laplace fill is linear.
    for (int ix = 1; ix < 5; ++ix) EXPECT_NEAR(roughnessOf(s, ix), 0.05 + 0.05 * ix, 1e-9) << "column " << ix;
    for (int ix = 6; ix < 8; ++ix) EXPECT_DOUBLE_EQ(roughnessOf(s, ix), 0.77) << "block 2 column " << ix;

    std::istringstream file(readFile("bedrough.new"));
    std::string line;
    int n = 0;
    while (std::getline(file, line)) {
        int i, j;
        double ks;
        ASSERT_EQ(std::sscanf(line.c_str(), "B %d %d %lf", &i, &j, &ks), 3) << line;
        EXPECT_EQ(i, n + 2);
        EXPECT_EQ(j, 2);
        EXPECT_NEAR(ks, roughnessij[i][j], 1e-6);
        EXPECT_EQ(roughnessij[i][j], roughnessOf(s, n));
        EXPECT_EQ(Broughness[n + 1], roughnessOf(s, n));
        ++n;
    }
    EXPECT_EQ(n, 6);

    // The file reads back as a bed roughness file to the same columns
    // (within the six decimals it is written with).
    std::vector<double> estimated;
    for (int ix = 0; ix < 6; ++ix) estimated.push_back(roughnessij[ix + 2][2]);
    std::filesystem::rename("bedrough.new", "bedrough");
    for (int ix = 0; ix < 6; ++ix) roughnessij[ix + 2][2] = 0.0;
    readBedrough();
    for (int ix = 0; ix < 6; ++ix) EXPECT_NEAR(roughnessij[ix + 2][2], estimated[ix], 1e-6) << "column " << ix;
}

TEST_F(RoughnessFromGeodata, NothingChangesWithoutAUsablePoint) {
    // No geodata file: nothing to estimate from.
    BoxGridShape s = grid(3);
    for (int ix = 0; ix < 3; ++ix) Croughness[boxCell(s, ix, 0, 0)] = 0.01;
    EXPECT_EQ(bedroughFromGeodata(), 0);
    EXPECT_FALSE(fileExists("bedrough.new"));

    // Points, but none inside a bed cell of block 1 (one on an edge, one
    // beside the grid): zero roughness would break the wall laws.
    resetCaseState();
    s = grid(3);
    for (int ix = 0; ix < 3; ++ix) {
        Croughness[boxCell(s, ix, 0, 0)] = 0.01;
        roughnessij[ix + 2][2] = 0.01;
    }
    writeFile("geodata", geodataFile({{1.0, 0.5, 0.3}, {10.0, 10.0, 0.3}}));
    EXPECT_EQ(bedroughFromGeodata(), 1);
    EXPECT_TRUE(contains(log(), "Warning: no geodata point lies in a bed cell of block 1; roughness not changed\n"));
    EXPECT_FALSE(fileExists("bedrough.new"));
    for (int ix = 0; ix < 3; ++ix) {
        EXPECT_EQ(roughnessOf(s, ix), 0.01);
        EXPECT_EQ(roughnessij[ix + 2][2], 0.01);
    }
}

// Points on the plane of the bed face, or F 295 0, estimate a roughness of 0,
// which went to the cells, their copies and "bedrough.new", and a flow of
// F 90 1 on them was not a number from its first iteration (and the file,
// read back as "bedrough", is refused at that line). The least roughness
// takes its place, and the log says how many columns got it.
TEST_F(RoughnessFromGeodata, AnEstimateOfZeroGivesTheLeastRoughness) {
    const struct {
        double factor;           // F 295
        double offset0;          // the scatter of column 0 about its bed
        double expected0, expected1;
        const char* warning;
    } cases[] = {
        {1.0, 0.0, 1e-5, 0.1, "Warning: the roughness estimate of 1 of 2 columns lies below 1e-05 m (their points "
                              "lie on the bed's plane, or F 295 is 1) and is raised to it\n"},
        {0.0, 0.1, 1e-5, 1e-5, "Warning: the roughness estimate of 2 of 2 columns lies below 1e-05 m (their points "
                               "lie on the bed's plane, or F 295 is 0) and is raised to it\n"},
        {1.0, 0.1, 0.1, 0.1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("F 295 " + std::to_string(c.factor));
        resetCaseState();
        const BoxGridShape s = grid(2);
        Freal(295) = c.factor;
        std::vector<Point> points;
        scatterInColumn(points, 0, 0, c.offset0);
        scatterInColumn(points, 1, 0, 0.1);
        writeFile("geodata", geodataFile(points));
        std::remove("ravavu");
        ASSERT_EQ(bedroughFromGeodata(), 1);
        const double expected[2] = {c.expected0, c.expected1};
        for (int ix = 0; ix < 2; ++ix) {
            EXPECT_NEAR(roughnessOf(s, ix), expected[ix], 1e-9) << "column " << ix;
            EXPECT_NEAR(roughnessij[ix + 2][2], expected[ix], 1e-9);
            EXPECT_NEAR(Broughness[ix + 1], expected[ix], 1e-9);
        }
        EXPECT_EQ(ColumnRoughnessSet, 1);
        if (c.warning)
            EXPECT_TRUE(contains(log(), c.warning)) << log();
        else
            EXPECT_FALSE(contains(log(), "roughness estimate")) << log();
        // The file serves as the case's "bedrough".
        std::filesystem::rename("bedrough.new", "bedrough");
        Freal(16) = 0.05;
        readBedrough();
        for (int ix = 0; ix < 2; ++ix) EXPECT_NEAR(roughnessij[ix + 2][2], expected[ix], 1e-6) << "column " << ix;
    }
}

TEST_F(RoughnessFromGeodata, AnUnwritableFileLeavesTheCopiesAlone) {
    const BoxGridShape s = grid(2);
    std::vector<Point> points;
    scatterInColumn(points, 0, 0, 0.1);
    scatterInColumn(points, 1, 0, 0.1);
    writeFile("geodata", geodataFile(points));
    std::filesystem::create_directory("bedrough.new");
    roughnessij[2][2] = roughnessij[3][2] = 0.02;
    Broughness[1] = Broughness[2] = 0.02;

    EXPECT_EQ(bedroughFromGeodata(), 1);
    EXPECT_EQ(StatusText.get(), "have not used 'bedrough.new' file ");
    EXPECT_NEAR(roughnessOf(s, 0), 0.1, 1e-9);
    EXPECT_EQ(roughnessij[2][2], 0.02);
    EXPECT_EQ(Broughness[2], 0.02);
}

}  // namespace roughness_geodata_test
}  // namespace
