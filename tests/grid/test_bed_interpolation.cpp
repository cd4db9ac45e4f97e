// Bed interpolation from geodata: the quadrant search (bucket index against
// the full scan), the weightings, the exact value and the detail lines, the
// distance test with its gap filling, the blocks taken, independence of the
// thread count, and case M4 end to end.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "grid/depth_grid_case.h"

#include "core/grid/bed_interpolation.h"
#include "core/grid/geo_search.h"
#include "core/grid/geodata.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/run/run_control.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {
namespace bed_interpolation_test {

namespace {

using ::testing::ExitedWithCode;

struct Point {
    double x, y, z;
};

std::string letteredFile(const std::vector<Point>& points) {
    std::string s = "Bed points\n";
    char line[128];
    for (const Point& p : points) {
        std::snprintf(line, sizeof line, "E %.17g %.17g %.17g\n", p.x, p.y, p.z);
        s += line;
    }
    return s + "Z 0 0 0\n";
}

const double StartLevel = -7.0;

class BedInterpolation : public CaseFolderTest {
protected:
    // Block 1 over the columns 2..iend x 2..jend; grid point (i, j) at
    // (dx (i - 1), dy (j - 1)), bed StartLevel, column areas dx dy.
    void openGrid(int iend, int jend, double dx, double dy) {
        readControl("G 1 " + std::to_string(iend + 2) + " " + std::to_string(jend + 2) + " 3 1\n");
        ASSERT_NE(zval, nullptr);
        NoBlocks = 1;
        setDepthBlock(1, 2, iend, 2, jend);
        fillBlockPoints(BlockTable[1], 0.0, dx, dy, 1.0, [](double, double) { return StartLevel; });
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) areaij[i][j] = dx * dy;
    }
    void setPoints(const std::vector<Point>& points) {
        writeFile("geodata", letteredFile(points));
        NoGeoPoints = 0;  // read anew by the next interpolation
    }
    std::string bedLog() const { return readFile("ravavu.bed"); }
    std::vector<double> levels() const {
        std::vector<double> v;
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) v.push_back(zval[i][j][1]);
        return v;
    }
};

// Random points on a coarse lattice (many equal distances), some repeated.
std::vector<Point> latticePoints(std::mt19937& rng, int n, double extent) {
    std::uniform_int_distribution<int> cell(0, static_cast<int>(extent));
    std::uniform_real_distribution<double> level(-2, 2);
    std::vector<Point> p;
    for (int k = 0; k < n; ++k) {
        if (k > 0 && k % 17 == 0) p.push_back(p[k / 2]);
        else p.push_back({cell(rng) * 0.5, cell(rng) * 0.5, level(rng)});
    }
    return p;
}

}  // namespace

// Every query of the index against the full scan: same point and distance
// in each quadrant, for radii from none to zero.
void expectSameAsFullScan(const std::vector<Point>& pts, const std::vector<std::pair<double, double>>& queries) {
    std::vector<double> x, y;
    for (const Point& p : pts) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    const GeoPointSet set{x.data(), y.data(), static_cast<int>(x.size())};
    GeoPointIndex index;
    ASSERT_TRUE(index.build(set));
    for (double r : {1e10, 5.0, 0.5, 0.0}) {
        const SearchRadius radius = SearchRadius::fromValue(r);
        for (const auto& q : queries) {
            QuadrantNearest full, fast;
            scanQuadrants(set, q.first, q.second, radius, full);
            index.search(q.first, q.second, radius, fast);
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(fast.index[c], full.index[c]) << q.first << " " << q.second << " r " << r << " q " << c;
                ASSERT_EQ(fast.dist[c], full.dist[c]) << q.first << " " << q.second << " r " << r << " q " << c;
            }
        }
    }
}

TEST(GeoSearch, IndexFindsWhatTheFullScanFinds) {
    std::mt19937 rng(7);
    const std::vector<Point> pts = latticePoints(rng, 3000, 120);
    // Queries on lattice nodes and points (exact hits, ties), between them,
    // and far outside the points.
    std::vector<std::pair<double, double>> queries;
    std::uniform_real_distribution<double> inside(-5, 65), outside(-500, 600);
    std::uniform_int_distribution<int> node(-4, 130);
    for (int k = 0; k < 400; ++k) queries.push_back({node(rng) * 0.5, node(rng) * 0.5});
    for (int k = 0; k < 400; ++k) queries.push_back({inside(rng), inside(rng)});
    for (int k = 0; k < 50; ++k) queries.push_back({outside(rng), outside(rng)});
    for (int k = 0; k < 100; ++k) queries.push_back({pts[k].x, pts[k].y});
    queries.push_back({pts[0].x, 1e9});
    expectSameAsFullScan(pts, queries);
}

TEST(GeoSearch, IndexOnARiverBandAtSurveyCoordinates) {
    // Points along a diagonal band (empty buckets on both sides) at the size
    // of projected survey coordinates, where rounding of bucket edges matters.
    std::mt19937 rng(5);
    const double x0 = 512345.25, y0 = 6634567.5;
    std::uniform_real_distribution<double> along(0, 2000), across(-20, 20), level(90, 110);
    std::vector<Point> pts;
    for (int k = 0; k < 3000; ++k) {
        const double s = along(rng), t = across(rng);
        pts.push_back({x0 + s + t, y0 + 0.5 * s - t, level(rng)});
    }
    std::vector<std::pair<double, double>> queries;
    std::uniform_real_distribution<double> plan(-300, 2300);
    for (int k = 0; k < 600; ++k) queries.push_back({x0 + plan(rng), y0 + 0.5 * plan(rng)});
    for (int k = 0; k < 100; ++k) queries.push_back({pts[k].x, pts[k].y});
    expectSameAsFullScan(pts, queries);
}

TEST(GeoSearch, IndexWithPointsFarOffTheGrid) {
    // A survey file with a few points at absurd coordinates (a slipped decimal
    // point, a wrong unit): the bucket sizes stay in range, the index is built
    // and finds what the full scan finds, near the grid and far from it.
    std::mt19937 rng(11);
    const std::vector<Point> near = latticePoints(rng, 60, 20);
    const struct {
        const char* what;
        std::vector<Point> far;
    } cases[] = {
        {"2e12 on both sides", {{2e12, 2e12, 1}, {-2e12, 5, 2}, {3, -2e12, 3}}},
        {"1e160, whose extent squared is no double", {{1e160, 1e160, 1}, {-1e160, -1e160, 2}}},
        {"1e300 in x, 2e12 in y", {{1e300, 2e12, 1}, {-1e300, -2e12, 2}, {4, 1e300, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Point> pts = near;
        pts.insert(pts.begin() + 7, c.far.begin(), c.far.end());
        std::vector<std::pair<double, double>> queries = {{0, 0}, {5.25, 3.5}, {-3, 12}, {25, 25}, {2e12, 2e12},
                                                          {-2e12, 0}, {1e160, -1e160}, {3, 1e300}};
        for (const Point& p : c.far) queries.push_back({p.x, p.y});
        expectSameAsFullScan(pts, queries);
        // The far points alone.
        expectSameAsFullScan(c.far, queries);
    }
}

TEST(GeoSearch, QuadrantsAndTheStrictSouthEastWithARadius) {
    // Straight below the grid point: SE without a radius, no quadrant with one.
    const double x[] = {0, 1, -1, -1, 3};
    const double y[] = {-1, 0, 0, -2, -4};
    const GeoPointSet set{x, y, 5};
    QuadrantNearest h;
    scanQuadrants(set, 0, 0, SearchRadius::fromValue(1e10), h);
    EXPECT_EQ(h.index[QuadSE], 0);
    EXPECT_EQ(h.index[QuadNE], 1);
    EXPECT_EQ(h.index[QuadNW], 2);
    EXPECT_EQ(h.index[QuadSW], 3);
    scanQuadrants(set, 0, 0, SearchRadius::fromValue(100), h);
    EXPECT_EQ(h.index[QuadSE], 4);
    scanQuadrants(set, 0, 0, SearchRadius::fromValue(2), h);
    EXPECT_EQ(h.index[QuadSE], -1);
    EXPECT_EQ(h.dist[QuadSE], 1e10);
}

TEST_F(BedInterpolation, OneGridPointFromItsQuadrants) {
    struct Case {
        const char* what;
        std::vector<Point> points;
        int f129;
        char f1;
        double radius;
        double level;              // at grid point (1, 1), the origin
        std::vector<const char*> lines;  // in ravavu.bed
    };
    const std::vector<Point> four = {{1, 1, 1}, {-1, 1, 2}, {-1, -1, 3}, {1, -1, 6}};
    const std::vector<Point> northOnly = {{1, 1, 2}, {-1, 1, 4}};
    const std::vector<Point> onThePoint = {{0, 0, 7}, {-1, 1, 3}};
    const Case cases[] = {
        {"four, inverse distance", four, 0, 'N', 1e10, 3.0, {}},
        {"four, diagonal", four, 1, 'N', 1e10, 3.0, {}},
        {"four, with gaps", four, 2, 'N', 1e10, 3.0, {}},
        {"north only", northOnly, 0, 'N', 1e10, 3.0,
         {"\nWarning, using approximate value for i,j=1 1\n", "Warning, scewed value for i,j=1 1\n"}},
        {"north only, details", northOnly, 0, 'D', 1e10, 3.0,
         {"Interpolation point (     1,     1) from      0      1      0      0\n",
          "\nWarning, using approximate value for i,j=1 1\n"
          "Details point (1,1) z-value: 3.000000 d: 1.414214 1.414214 10000000000.000000 10000000000.000000, "
          "w: 0.500000 0.500000 0.000000 0.000000, zg: 2.000000 4.000000 0.000000 0.000000\n"
          "Warning, scewed value for i,j=1 1\n"}},
        {"on the point", onThePoint, 0, 'N', 1e10, 5.0, {"\nWarning, using approximate value for i,j=1 1\n"}},
        {"on the point, exact", onThePoint, 0, 'D', 1e10, 7.0, {"Using exact value for 1 1: 7.000000\n"}},
        {"all beyond the radius", {{9, 9, 1}, {-9, 9, 1}, {-9, -9, 1}, {9, -9, 1}}, 0, 'N', 5, StartLevel, {}},
    };
    for (const Case& c : cases) {
        resetCaseState();
        openGrid(2, 2, 100, 100);
        Fint(129) = c.f129;
        Fletter(1) = c.f1;
        Freal(47, 2) = c.radius;
        setPoints(c.points);
        EXPECT_EQ(interpolateBed(), 0);
        EXPECT_NEAR(zval[1][1][1], c.level, 1e-12) << c.what;
        const std::string text = bedLog();
        for (const char* line : c.lines) EXPECT_TRUE(contains(text, line)) << c.what << "\n" << text;
        if (c.lines.empty()) {
            EXPECT_FALSE(contains(text, "i,j=1 1")) << c.what << "\n" << text;
        }
        EXPECT_EQ(StatusText.get(), "Finished bed interpolation") << c.what;
    }
    // Beyond the radius nothing at all is written.
    EXPECT_EQ(bedLog(), "Number of points in geodata file: 4\nNumber of points read from geodata file: 4\n");
    EXPECT_EQ(zval[2][2][1], StartLevel);
}

// The main log tells how many points were read, usable and used, and warns
// when none lies on the grid (plus one grid cell): a survey in the wrong
// coordinates would otherwise give every grid point the level of far points.
// A point that is not a number takes no part: its level would become the bed.
TEST_F(BedInterpolation, PointsReadUsedAndOffTheGridGoToTheMainLog) {
    const double nan = std::nan("");
    const std::vector<Point> far = {{1000, 1000, -3}, {-1000, 1000, -3}, {-1000, -1000, -3}, {1000, -1000, -3}};
    auto with = [&](std::vector<Point> extra) {
        extra.insert(extra.end(), far.begin(), far.end());
        return extra;
    };
    struct Case {
        const char* what;
        std::vector<Point> points;
        int usable;
        std::vector<const char*> lines;
        bool offGridWarning;
        bool farLevel;  // grid point (2, 2) takes the level of the far points
    };
    const Case cases[] = {
        {"all far off the grid", far, 4,
         {"Bed interpolation: 4 geodata points read, 4 usable, 4 used for grid levels\n"
          "Warning: all 4 usable geodata points lie outside the grid (more than one grid cell beyond it); the bed "
          "levels come from points outside the grid\n"},
         true, true},
        {"one within a cell of the grid", with({{150, 150, 5}}), 5, {"Bed interpolation: 5 geodata points read, 5 usable, "},
         false, false},
        // A file with such points is refused at reading; points that are not
        // numbers in memory (the first two) are still passed over.
        {"points that are not numbers", with({{100, 100, nan}, {nan, 50, 1}}), 4,
         {"Bed interpolation: 6 geodata points read, 4 usable, 4 used for grid levels\n"
          "Warning: 2 geodata points are not numbers in x, y or z and are not used\n"},
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetCaseState();
        openGrid(2, 2, 100, 100);
        std::vector<Point> finite = c.points;
        bool patched = false;
        for (Point& p : finite)
            if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) {
                p = {0, 0, 0};
                patched = true;
            }
        setPoints(finite);
        if (patched) {
            readGeodata();
            for (std::size_t k = 0; k < c.points.size(); ++k) {
                xg[k] = c.points[k].x;
                yg[k] = c.points[k].y;
                zg[k] = c.points[k].z;
            }
        }
        logTruncate();
        EXPECT_EQ(interpolateBed(), 0);
        const std::string text = log();
        for (const char* line : c.lines) EXPECT_TRUE(contains(text, line)) << text;
        EXPECT_EQ(contains(text, "lie outside the grid"), c.offGridWarning) << text;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_TRUE(std::isfinite(zval[i][j][1])) << i << " " << j;
        if (c.farLevel) {
            EXPECT_NEAR(zval[2][2][1], -3.0, 1e-12);
        }
        EXPECT_EQ(lastGeodataUse().read, static_cast<int>(c.points.size()));
        EXPECT_EQ(lastGeodataUse().usable, c.usable);
    }
}

TEST_F(BedInterpolation, DiagonalAndInverseDistanceWeightings) {
    // Each diagonal pair on a line through the grid point, at unequal
    // distances: NE 2 sqrt 2, NW sqrt 2, SW sqrt 2, SE 3 sqrt 2.
    const std::pair<double, double> at[] = {{2, 2}, {-1, 1}, {-1, -1}, {3, -3}};
    auto withLevels = [&](const double (&z)[4]) {
        std::vector<Point> p;
        for (int q = 0; q < 4; ++q) p.push_back({at[q].first, at[q].second, z[q]});
        return p;
    };
    openGrid(2, 2, 100, 100);
    // Diagonal: pairs 3 and 3.5, shares 4/7 and 3/7; inverse distance: weights 1/2, 1, 1, 1/3.
    setPoints(withLevels({1, 2, 4, 8}));
    const struct {
        int f129;
        double level;
    } cases[] = {{1, 45.0 / 14}, {0, 55.0 / 17}};
    for (const auto& c : cases) {
        Fint(129) = c.f129;
        interpolateBed();
        EXPECT_NEAR(zval[1][1][1], c.level, 1e-12) << c.f129;
    }
    // A plane is reproduced by either.
    for (int f129 : {0, 1}) {
        Fint(129) = f129;
        setPoints(withLevels({0.5 + 2 + 4, 0.5 - 1 + 2, 0.5 - 1 - 2, 0.5 + 3 - 6}));
        interpolateBed();
        EXPECT_NEAR(zval[1][1][1], 0.5, 1e-12) << f129;
    }
}

TEST_F(BedInterpolation, BlocksTakenAndTheLowestBed) {
    openGrid(3, 2, 100, 100);
    NoBlocks = 4;
    // Blocks 2..4 over further lines: a depth-averaged layer, a derived block,
    // a block not marked for interpolation.
    setDepthBlock(2, 5, 5, 2, 2).kind = 1;
    setDepthBlock(3, 5, 5, 2, 2).derived = 2;
    setDepthBlock(4, 5, 5, 2, 2).interpolate = 0;
    for (int j = 1; j <= 2; ++j) zval[5][j][1] = zval[4][j][1] = StartLevel;
    std::vector<Point> pts;
    for (int i = -1; i <= 6; ++i)
        for (int j = -1; j <= 3; ++j) pts.push_back({100.0 * i + 1, 100.0 * j + 1, 4.0});
    setPoints(pts);
    feedDataSets("F 535 3\n");
    interpolateBed();
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) {
            EXPECT_NEAR(zval[i][j][1], 4.0, 1e-12) << i << " " << j;
            EXPECT_NEAR(Surfaces[3][i][j], 1.0, 1e-12) << i << " " << j;
        }
    EXPECT_EQ(zval[5][1][1], StartLevel);
    EXPECT_EQ(zval[5][2][1], StartLevel);
}

TEST_F(BedInterpolation, GapFillingAlongTheLines) {
    readControl("G 1 8 4 3 1\n");
    const double M = -1e10;
    struct Case {
        std::vector<double> before, after;
        int left;
    };
    const Case cases[] = {
        {{10, M, M, M, 20}, {10, 12.5, 15, 17.5, 20}, 0},
        {{M, 10, 20, M, M}, {10, 10, 20, 20, 20}, 0},
        {{M, M, M, M, M}, {-1e9, -1e9, -1e9, -1e9, -1e9}, 5},
    };
    for (const Case& c : cases) {
        for (int i = 1; i <= 5; ++i) zval[i][2][1] = c.before[i - 1];
        EXPECT_EQ(fillBedGaps(1, 5, 2, 2), c.left);
        for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(zval[i][2][1], c.after[i - 1]) << i;
    }
}

TEST_F(BedInterpolation, DistanceTestLeavesGapsThatAreFilledInEveryBlock) {
    // Block 2 carries the points; block 1 is not interpolated. Geodata only
    // around the first and last grid line of j = 1; the line j = 2 lies far
    // from every point and keeps its levels.
    openGrid(6, 2, 100, 100);
    setDepthBlock(1, 2, 2, 2, 2).interpolate = 0;
    NoBlocks = 2;
    setDepthBlock(2, 3, 6, 2, 2);
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) areaij[i][j] = 1;  // gaps beyond 2 m from every point
    std::vector<Point> pts;
    for (double cx : {100.0, 500.0})
        for (auto [sx, sy] : {std::pair<int, int>{1, 1}, {-1, 1}, {-1, -1}, {1, -1}})
            pts.push_back({cx + sx, 0.0 + sy, cx == 100 ? 10.0 : 20.0});
    setPoints(pts);
    Fint(129) = 2;
    interpolateBed();
    const double want[] = {10, 12.5, 15, 17.5, 20};
    for (int i = 2; i <= 6; ++i) {
        EXPECT_NEAR(zval[i][1][1], want[i - 2], 1e-12) << i;
        EXPECT_EQ(zval[i][2][1], StartLevel) << i;
    }
    EXPECT_TRUE(contains(bedLog(), "Warning: 5 grid points of block 2 got no bed level; earlier levels kept\n"))
        << bedLog();

    // Without any geodata point the levels stay.
    std::filesystem::remove("geodata");
    NoGeoPoints = 0;
    zval[3][1][1] = 1.5;
    interpolateBed();
    EXPECT_EQ(zval[3][1][1], 1.5);
    EXPECT_EQ(zval[2][2][1], StartLevel);
}

TEST_F(BedInterpolation, SameLevelsForAnyThreadCountAndWithoutTheIndex) {
    openGrid(30, 20, 3, 3);
    // A slightly irregular grid.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> shake(-0.7, 0.7);
    for (int i = 1; i <= 30; ++i)
        for (int j = 1; j <= 20; ++j) {
            Xgrid[i][j] += shake(rng);
            Ygrid[i][j] += shake(rng);
        }
    std::vector<Point> pts = latticePoints(rng, 4000, 200);
    pts.push_back({Xgrid[5][5], Ygrid[5][5], 42});  // an exact hit
    setPoints(pts);
    Fletter(1) = 'D';
    struct Case {
        int f129;
        double radius;
    };
    for (const Case c : {Case{0, 1e10}, Case{1, 1e10}, Case{2, 1e10}, Case{0, 2.0}, Case{1, 1.2}}) {
        Fint(129) = c.f129;
        Freal(47, 2) = c.radius;
        std::vector<double> results[3];
        const int threads[] = {1, 4, 4};
        for (int run = 0; run < 3; ++run) {
            for (int i = 1; i <= 30; ++i)
                for (int j = 1; j <= 20; ++j) zval[i][j][1] = StartLevel;
            Fint(206) = threads[run];
            interpolateBedWith(run == 2 ? GeoSearchKind::FullScan : GeoSearchKind::Indexed);
            results[run] = levels();
        }
        const std::size_t bytes = results[0].size() * sizeof(double);
        EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), bytes), 0) << c.f129 << " " << c.radius;
        EXPECT_EQ(std::memcmp(results[0].data(), results[2].data(), bytes), 0) << c.f129 << " " << c.radius;
        EXPECT_EQ(zval[5][5][1], 42.0) << c.f129 << " " << c.radius;
    }
}

TEST_F(BedInterpolation, UnwritableBedLogEndsTheProcess) {
    openGrid(2, 2, 100, 100);
    setPoints({{1, 1, 1}});
    std::filesystem::create_directory("ravavu.bed");
    EXPECT_EXIT(interpolateBed(), ExitedWithCode(exitStatus(-3)), "");
}

namespace {

const std::string M4Control = "T   Minimal straight channel\nF 2 YVX\nG 1 13 8 11 1\nW 1 50 1.0 1.0\n";


double m4Bed(double x, double y) { return 0.01 * x + 0.05 * y - 1; }

std::string m4Geodata() {
    std::string s;
    char line[128];
    for (int m = 0; m <= 11; ++m)
        for (int n = 0; n <= 6; ++n) {
            const double x = 10.0 * m - 5, y = 2.0 * n - 1;
            std::snprintf(line, sizeof line, "E %g %g %.17g\n", x, y, m4Bed(x, y));
            s += line;
        }
    return s + "Z 0 0 0\n";
}

}  // namespace

TEST_F(BedInterpolation, CaseM4InterpolatesTheChannelBed) {
    writeFile("koosurf", minimalChannelKoosurf());
    writeFile("geodata", m4Geodata());
    // In this process, without X, so the levels can be looked at.
    for (const char* weighting : {"F 129 0\n", "F 129 1\n"}) {
        resetCaseState();
        writeFile("control", "T   Minimal straight channel\nF 2 YV\nG 1 13 8 11 1\nW 1 50 1.0 1.0\n" +
                                 std::string(weighting));
        initial();
        ASSERT_EQ(NoBlocks, 1) << weighting;
        EXPECT_EQ(NoGeoPoints.load(), 84) << weighting;
        for (int i = 1; i <= 11; ++i)
            for (int j = 1; j <= 6; ++j)
                EXPECT_NEAR(zval[i][j][1], m4Bed(Xgrid[i][j], Ygrid[i][j]), 1e-12) << weighting << i << " " << j;
    }

    // Through the headless driver, as a user runs it.
    writeFile("control", M4Control);
    std::string out;
    EXPECT_EQ(runKobruRun(&out), 0) << out;
    EXPECT_EQ(readFile("ravavu.bed"),
              "Number of points in geodata file: 84\nNumber of points read from geodata file: 84\n");
}

}  // namespace bed_interpolation_test
}  // namespace
