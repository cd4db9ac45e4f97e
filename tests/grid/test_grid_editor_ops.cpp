// The grid editor's layout and smoothing operations on a hand-set block:
// sides and interior by interpolation between anchors, the smoothers on
// lattices they must keep, fixed points, attraction, completing a line of
// fixed points, and the blocks and lists they must refuse or bound.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/grid/grid_editor_ops.h"
#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double Tol = 1e-12;

// Block 1: columns i 2..7, j 2..6, so grid points i 1..7, j 1..6, in a plan
// of ni 9 x nj 8 with nk 3 levels.
constexpr int I0 = 1, IEnd = 7, J0 = 1, JEnd = 6;

// An affine lattice: straight, evenly spaced grid lines in both directions.
double latticeX(int i, int j) { return 10.0 + 2.0 * (i - I0) + 0.5 * (j - J0); }
double latticeY(int i, int j) { return 5.0 + 1.5 * (j - J0) - 0.25 * (i - I0); }
double latticeBed(int i, int j) { return -1.0 + 0.1 * i - 0.05 * j; }
double latticeTop(int i, int j) { return 2.0 + 0.02 * i + 0.01 * j; }

// A rectangular one (unit spacing in x and y).
double rectX(int i, int) { return 100.0 + (i - I0); }
double rectY(int, int j) { return 50.0 + (j - J0); }

using Op = void (*)();

class GridEditor : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        ni = 9;
        nj = 8;
        nk = 3;
        ASSERT_EQ(allocateStructuredArrays(), 0);
        NoBlocks = 1;
        setBlock(2, IEnd, 2, JEnd);
        BlockID = 1;
        setLattice(latticeX, latticeY);
    }

    static void setBlock(int istart, int iend, int jstart, int jend) {
        BlockRecord& b = BlockTable[1];
        b.istart = istart;
        b.iend = iend;
        b.jstart = jstart;
        b.jend = jend;
    }

    // Every point of the plan (not only the block's) on the lattice.
    static void setLattice(double (*x)(int, int), double (*y)(int, int)) {
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) {
                Xgrid[i][j] = x(i, j);
                Ygrid[i][j] = y(i, j);
                zval[i][j][1] = latticeBed(i, j);
                zval[i][j][nk] = latticeTop(i, j);
            }
    }

    // Moves the points of the rectangle i in [ia, ib], j in [ja, jb] off the lattice.
    static void scramble(int ia, int ib, int ja, int jb) {
        for (int i = ia; i <= ib; ++i)
            for (int j = ja; j <= jb; ++j) {
                Xgrid[i][j] += 0.3 * std::sin(7.0 * i + 3.0 * j);
                Ygrid[i][j] += 0.3 * std::cos(5.0 * i - 2.0 * j);
                zval[i][j][1] += 0.2 * std::sin(i * j);
                zval[i][j][nk] += 0.2 * std::cos(i + j);
            }
    }
    static void scrambleInterior() { scramble(I0 + 1, IEnd - 1, J0 + 1, JEnd - 1); }

    static void addFixpoint(int i, int j) {
        ++W6Count;
        FixpointI[W6Count] = i;
        FixpointJ[W6Count] = j;
    }

    // All plan coordinates and levels, for comparisons of the whole state.
    static std::vector<double> snapshot() {
        const std::size_t plan = static_cast<std::size_t>(ni + 2) * (nj + 2);
        std::vector<double> v(Xgrid[0], Xgrid[0] + plan);
        v.insert(v.end(), Ygrid[0], Ygrid[0] + plan);
        v.insert(v.end(), zval[0][0], zval[0][0] + plan * (nk + 2));
        return v;
    }
};

// Expects every quantity of the points of the line (i + p di, j + p dj), p in
// [a, b], to lie evenly spaced on the straight segment between p = a and b.
void expectEvenlyBetween(int i, int j, int di, int dj, int a, int b, bool top = true) {
    auto at = [&](double** v, int p) { return v[i + p * di][j + p * dj]; };
    auto level = [&](int k, int p) { return zval[i + p * di][j + p * dj][k]; };
    for (int p = a + 1; p < b; ++p) {
        SCOPED_TRACE(testing::Message() << "point " << i + p * di << " " << j + p * dj);
        const double t = double(p - a) / (b - a);
        EXPECT_NEAR(at(Xgrid, p), at(Xgrid, a) + (at(Xgrid, b) - at(Xgrid, a)) * t, Tol);
        EXPECT_NEAR(at(Ygrid, p), at(Ygrid, a) + (at(Ygrid, b) - at(Ygrid, a)) * t, Tol);
        EXPECT_NEAR(level(1, p), level(1, a) + (level(1, b) - level(1, a)) * t, Tol);
        if (top) {
            EXPECT_NEAR(level(nk, p), level(nk, a) + (level(nk, b) - level(nk, a)) * t, Tol);
        }
    }
}

// Largest distance of the block's points (from line i = first on) from the lattice.
double offLattice(double (*x)(int, int), double (*y)(int, int), int first = I0) {
    double worst = 0;
    for (int i = first; i <= IEnd; ++i)
        for (int j = J0; j <= JEnd; ++j)
            worst = std::fmax(worst, std::hypot(Xgrid[i][j] - x(i, j), Ygrid[i][j] - y(i, j)));
    return worst;
}

}  // namespace

// Sides: straight and evenly spaced between anchors; the fixed points and
// the points of any block connection are anchors; the interior stays.
TEST_F(GridEditor, SidesRunStraightBetweenAnchors) {
    scramble(I0, IEnd, J0, JEnd);
    // Anchors: a fixed point on the south side, a connection point on the
    // north side (its block numbers name no block), a fixed point on the east
    // side, and fixed points off the block, which are not its anchors.
    addFixpoint(4, J0);
    addFixpoint(IEnd, 3);
    addFixpoint(1000, 2);
    addFixpoint(-5, J0);
    BlockConnections[0] = {5, 0, JEnd, 0, 7, 42};
    NoBlockConnections = 1;
    const double anchorX = Xgrid[4][J0], connectionY = Ygrid[5][JEnd];
    const double inside = Xgrid[3][3];

    gridSides();

    expectEvenlyBetween(I0, J0, 1, 0, 0, 4 - I0);                 // south, to the fixed point
    expectEvenlyBetween(I0, J0, 1, 0, 4 - I0, IEnd - I0);         // and on to the corner
    expectEvenlyBetween(I0, JEnd, 1, 0, 0, 5 - I0);               // north, to the connection point
    expectEvenlyBetween(I0, JEnd, 1, 0, 5 - I0, IEnd - I0);
    expectEvenlyBetween(I0, J0, 0, 1, 0, JEnd - J0);              // west: no anchor
    expectEvenlyBetween(IEnd, J0, 0, 1, 0, 3 - J0);               // east, to the fixed point
    expectEvenlyBetween(IEnd, J0, 0, 1, 3 - J0, JEnd - J0);
    EXPECT_EQ(Xgrid[4][J0], anchorX);
    EXPECT_EQ(Ygrid[5][JEnd], connectionY);
    EXPECT_EQ(Xgrid[3][3], inside);
}

// The partition number: with F 308 1 the west side stays; with F 308 2 also
// the line istart - 1 stays, and the sides start at line istart.
TEST_F(GridEditor, PartitionNumberKeepsTheWestLines) {
    struct Case {
        int f308, west;  // the block's west side
    };
    for (const Case& k : {Case{1, I0}, Case{2, I0 + 1}}) {
        SCOPED_TRACE(testing::Message() << "F 308 " << k.f308);
        setLattice(latticeX, latticeY);
        scramble(I0, IEnd, J0, JEnd);
        Fint(308) = k.f308;
        const std::vector<double> before = snapshot();
        gridSides();
        for (int j = J0; j <= JEnd; ++j) {
            EXPECT_EQ(Xgrid[I0][j], before[static_cast<std::size_t>(I0) * (nj + 2) + j]) << j;
            EXPECT_EQ(Xgrid[k.west][j], before[static_cast<std::size_t>(k.west) * (nj + 2) + j]) << j;
        }
        expectEvenlyBetween(k.west, J0, 1, 0, 0, IEnd - k.west);
        expectEvenlyBetween(k.west, JEnd, 1, 0, 0, IEnd - k.west);
        expectEvenlyBetween(IEnd, J0, 0, 1, 0, JEnd - J0);

        // The interior interpolation also starts at the west side.
        setLattice(latticeX, latticeY);
        scramble(k.west + 1, IEnd - 1, J0 + 1, JEnd - 1);
        const double west = Xgrid[I0][3] = -77.0;
        gridTransfiniteJ();
        EXPECT_EQ(Xgrid[I0][3], west);
        if (k.west > I0) {
            EXPECT_LT(offLattice(latticeX, latticeY, k.west), Tol);
        }
    }
}

// From straight, evenly spaced sides each interpolation rebuilds the lattice;
// the levels each one names follow, the others stay.
TEST_F(GridEditor, TransfiniteInterpolationRebuildsTheLattice) {
    struct Case {
        const char* name;
        Op op;
        bool top;  // whether the top level is interpolated
    };
    const Case cases[] = {
        {"along j", gridTransfiniteI, true},
        {"along i", gridTransfiniteJ, false},
        {"mean of both", gridTransfiniteIJ, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setLattice(latticeX, latticeY);
        scrambleInterior();
        const double top = zval[3][3][nk];
        k.op();
        for (int i = I0; i <= IEnd; ++i)
            for (int j = J0; j <= JEnd; ++j) {
                SCOPED_TRACE(testing::Message() << "point " << i << " " << j);
                EXPECT_NEAR(Xgrid[i][j], latticeX(i, j), Tol);
                EXPECT_NEAR(Ygrid[i][j], latticeY(i, j), Tol);
                EXPECT_NEAR(zval[i][j][1], latticeBed(i, j), Tol);
            }
        if (k.top)
            EXPECT_NEAR(zval[3][3][nk], latticeTop(3, 3), Tol);
        else
            EXPECT_EQ(zval[3][3][nk], top);
    }
}

// A fixed point off the lattice: the interpolation along i and the mean move
// it; the interpolation along j and the smoothers keep it, and along j it
// splits its cross-section into two straight pieces.
TEST_F(GridEditor, FixedPointsStayExceptUnderInterpolationAlongI) {
    struct Case {
        const char* name;
        Op op;
        bool moves;
    };
    const Case cases[] = {
        {"transfinite I", gridTransfiniteI, false}, {"transfinite J", gridTransfiniteJ, true},
        {"transfinite IJ", gridTransfiniteIJ, true}, {"elliptic", gridElliptic, false},
        {"laplace", gridLaplace, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setLattice(latticeX, latticeY);
        W6Count = 0;
        addFixpoint(4, 4);
        Xgrid[4][4] += 0.7;
        Ygrid[4][4] -= 0.4;
        const double x = Xgrid[4][4], y = Ygrid[4][4];
        k.op();
        if (k.moves) {
            EXPECT_NEAR(Xgrid[4][4], latticeX(4, 4), Tol);
            EXPECT_NEAR(Ygrid[4][4], latticeY(4, 4), Tol);
        } else {
            EXPECT_EQ(Xgrid[4][4], x);
            EXPECT_EQ(Ygrid[4][4], y);
        }
    }
    setLattice(latticeX, latticeY);
    scrambleInterior();
    gridTransfiniteI();
    expectEvenlyBetween(4, J0, 0, 1, 0, 4 - J0);
    expectEvenlyBetween(4, J0, 0, 1, 4 - J0, JEnd - J0);
}

// A rectangular lattice is a fixed point of both smoothers (no attraction
// points); from a disturbed interior the diagonal averaging restores it, so
// its grid lines come out straight, and the elliptic sweeps bring it closer.
TEST_F(GridEditor, SmoothersKeepAndRestoreARectangularLattice) {
    struct Case {
        const char* name;
        Op op;
        double restoredTo;  // largest distance left from a disturbed interior
    };
    const Case cases[] = {{"laplace", gridLaplace, 1e-9}, {"elliptic", gridElliptic, 0.05}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setLattice(rectX, rectY);
        k.op();
        EXPECT_LT(offLattice(rectX, rectY), 1e-12);

        scrambleInterior();
        const double disturbed = offLattice(rectX, rectY);
        ASSERT_GT(disturbed, 0.1);
        k.op();
        EXPECT_LT(offLattice(rectX, rectY), k.restoredTo);
        for (int i = I0; i <= IEnd; ++i)
            for (int j = J0; j <= JEnd; ++j) EXPECT_TRUE(std::isfinite(Xgrid[i][j]) && std::isfinite(Ygrid[i][j]));
    }
}

// Attraction points draw the grid lines of their direction together around
// their line: the spacing there shrinks, the order of the lines stays and the
// other coordinate does not move. An unknown type does nothing.
TEST_F(GridEditor, AttractionPointsDrawGridLinesTogether) {
    struct Case {
        const char* name;
        int type;
        bool alongI;  // the lines of constant i are drawn (x moves)
    };
    const Case cases[] = {
        {"type 0, radial", 0, true}, {"type 1, radial", 1, false},
        {"type 2, along i", 2, true}, {"type 3, along j", 3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setLattice(rectX, rectY);
        W7Count = 1;
        AttractionPoints[1] = {4, 3, k.type, 20.0, 0.5};
        gridElliptic();
        const double spacingNear = k.alongI ? Xgrid[5][3] - Xgrid[3][3] : Ygrid[4][4] - Ygrid[4][2];
        EXPECT_LT(spacingNear, 1.97);
        for (int i = I0; i <= IEnd; ++i)
            for (int j = J0; j <= JEnd; ++j) {
                // The lines keep their order; the other coordinate stays.
                if (i > I0) {
                    EXPECT_GT(Xgrid[i][j], Xgrid[i - 1][j]);
                }
                if (j > J0) {
                    EXPECT_GT(Ygrid[i][j], Ygrid[i][j - 1]);
                }
                EXPECT_NEAR(k.alongI ? Ygrid[i][j] : Xgrid[i][j], k.alongI ? rectY(i, j) : rectX(i, j), Tol);
            }
    }
    setLattice(rectX, rectY);
    AttractionPoints[1] = {4, 3, 7, 1.0, 0.5};
    gridElliptic();
    EXPECT_LT(offLattice(rectX, rectY), 1e-12);
}

// Where the formulas have no answer the elliptic smoother leaves the points:
// all on one line (Jacobian 0), or all at one position (G = H, so C = 0).
TEST_F(GridEditor, EllipticLeavesDegeneratePointsWhereTheyAre) {
    struct Case {
        const char* name;
        double (*x)(int, int);
        double (*y)(int, int);
    };
    const Case cases[] = {
        {"one straight line", [](int i, int j) { return 3.0 * i + j; }, [](int, int) { return 2.0; }},
        {"one position", [](int, int) { return 0.0; }, [](int, int) { return 0.0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setLattice(k.x, k.y);
        W7Count = 1;
        AttractionPoints[1] = {4, 3, 0, 5.0, 0.1};
        const std::vector<double> before = snapshot();
        gridElliptic();
        EXPECT_EQ(snapshot(), before);
    }
}

// Completing a line: the points strictly between the last two fixed points
// on one line are interpolated in increasing index and appended; nothing
// happens otherwise.
TEST_F(GridEditor, AddFixpointsOnLineCompletesTheLine) {
    using Point = std::pair<int, int>;
    struct Case {
        const char* name;
        std::vector<Point> list;
        std::vector<Point> appended;
    };
    const Case cases[] = {
        {"one line j", {{2, 3}, {6, 3}}, {{3, 3}, {4, 3}, {5, 3}}},
        {"one line j, from east to west", {{6, 3}, {2, 3}}, {{3, 3}, {4, 3}, {5, 3}}},
        {"one line i", {{4, 5}, {4, 1}}, {{4, 2}, {4, 3}, {4, 4}}},
        {"listed points appended again", {{4, 3}, {5, 2}, {4, 2}, {4, 4}}, {{4, 3}}},
        {"different i and j", {{2, 3}, {5, 4}}, {}},
        {"equal points", {{2, 3}, {2, 3}}, {}},
        {"adjacent points", {{2, 3}, {3, 3}}, {}},
        {"one point", {{2, 3}}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setLattice(latticeX, latticeY);
        scramble(I0, IEnd, J0, JEnd);
        W6Count = 0;
        for (const Point& p : k.list) addFixpoint(p.first, p.second);
        const std::vector<double> before = snapshot();
        std::map<Point, double> tops;
        for (const Point& a : k.appended) tops[a] = zval[a.first][a.second][nk];
        addFixpointsOnLine();
        ASSERT_EQ(W6Count, static_cast<int>(k.list.size() + k.appended.size()));
        for (std::size_t n = 0; n < k.appended.size(); ++n) {
            const int at = static_cast<int>(k.list.size() + n + 1);
            EXPECT_EQ(Point(FixpointI[at], FixpointJ[at]), k.appended[n]) << "entry " << at;
        }
        if (k.appended.empty()) {
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        const Point p = k.list[k.list.size() - 2], q = k.list.back();
        const bool alongI = p.second == q.second;
        const int lo = alongI ? std::min(p.first, q.first) : std::min(p.second, q.second);
        const int hi = alongI ? std::max(p.first, q.first) : std::max(p.second, q.second);
        if (alongI)
            expectEvenlyBetween(lo, p.second, 1, 0, 0, hi - lo, false);
        else
            expectEvenlyBetween(p.first, lo, 0, 1, 0, hi - lo, false);
        // The top level is not interpolated.
        for (const Point& a : k.appended) EXPECT_EQ(zval[a.first][a.second][nk], tops.at(a));
    }
}

// The list is bounded by the W 6 capacity: the line stops where it is full.
TEST_F(GridEditor, AddFixpointsOnLineStopsAtTheListCapacity) {
    W6Count = MaxFixpoints - 3;
    addFixpoint(2, 3);
    addFixpoint(7, 3);
    ASSERT_EQ(W6Count, MaxFixpoints - 1);
    scramble(I0, IEnd, J0, JEnd);
    const double unreached = Xgrid[4][3];
    addFixpointsOnLine();
    EXPECT_EQ(W6Count, MaxFixpoints);
    EXPECT_EQ(FixpointI[MaxFixpoints], 3);
    EXPECT_NEAR(Xgrid[3][3], Xgrid[2][3] + (Xgrid[7][3] - Xgrid[2][3]) / 5, Tol);
    EXPECT_EQ(Xgrid[4][3], unreached);
    EXPECT_TRUE(StatusText.equals("Fixed-point list is full (19999 points) ")) << StatusText.get();
}

// Indexes from outside: the current block and the lists. A block that is
// not one, or whose grid points leave the generator's bounds, changes
// nothing; BlockID 0 means block 1.
TEST_F(GridEditor, RefusesBlocksOutsideTheGrid) {
    struct Case {
        const char* name;
        int blockId, istart, iend, jstart, jend;
        const char* status;  // nullptr: accepted
    };
    const Case cases[] = {
        {"BlockID 0 is block 1", 0, 2, IEnd, 2, JEnd, nullptr},
        {"block past NoBlocks", 2, 2, IEnd, 2, JEnd, "Grid editor: block 2 is not defined "},
        {"negative BlockID", -3, 2, IEnd, 2, JEnd, "Grid editor: block -3 is not defined "},
        {"BlockID past the table", 500, 2, IEnd, 2, JEnd, "Grid editor: block 500 is not defined "},
        {"empty record", 1, 0, 0, 0, 0, "Grid editor: block 1 is not defined "},
        {"istart 1", 1, 1, IEnd, 2, JEnd, "Grid editor: block 1 is not defined "},
        {"jstart 1", 1, 2, IEnd, 1, JEnd, "Grid editor: block 1 is not defined "},
        {"iend at ni", 1, 2, 9, 2, JEnd, "Grid editor: block 1 is not defined "},
        {"jend at nj", 1, 2, IEnd, 2, 8, "Grid editor: block 1 is not defined "},
        {"iend before istart", 1, 5, 4, 2, JEnd, "Grid editor: block 1 is not defined "},
    };
    const std::pair<const char*, Op> ops[] = {
        {"sides", gridSides},     {"transfinite I", gridTransfiniteI}, {"transfinite J", gridTransfiniteJ},
        {"transfinite IJ", gridTransfiniteIJ}, {"elliptic", gridElliptic}, {"laplace", gridLaplace},
    };
    for (const Case& k : cases)
        for (const auto& op : ops) {
            SCOPED_TRACE(testing::Message() << k.name << ", " << op.first);
            setLattice(latticeX, latticeY);
            scramble(I0, IEnd, J0, JEnd);
            setBlock(k.istart, k.iend, k.jstart, k.jend);
            BlockID = k.blockId;
            StatusText.set("");
            const std::vector<double> before = snapshot();
            op.second();
            if (k.status) {
                EXPECT_EQ(snapshot(), before);
                EXPECT_TRUE(StatusText.equals(k.status)) << StatusText.get();
            } else {
                EXPECT_NE(snapshot(), before);
                EXPECT_EQ(BlockID, 1);
                EXPECT_TRUE(StatusText.equals(""));
            }
        }
}

// Lists whose counts or entries lie outside their capacities or the grid.
TEST_F(GridEditor, BoundsTheFixedPointAndAttractionLists) {
    struct Case {
        const char* name;
        std::function<void()> set;
        Op op;
        const char* status;  // expected status, nullptr: untouched
    };
    const Case cases[] = {
        {"W 6 count past the capacity",
         [] {
             W6Count = MaxFixpoints + 50;
             FixpointI[MaxFixpoints - 1] = 2, FixpointJ[MaxFixpoints - 1] = 3;
             FixpointI[MaxFixpoints] = 6, FixpointJ[MaxFixpoints] = 3;
         },
         addFixpointsOnLine, "Fixed-point list is full (19999 points) "},
        {"negative W 6 count", [] { W6Count = -4; }, gridLaplace, nullptr},
        {"line end outside the grid",
         [] {
             W6Count = 0;
             addFixpoint(2, 3);
             addFixpoint(4000, 3);
         },
         addFixpointsOnLine, "Grid editor: fixed point 4000 3 lies outside the grid "},
        {"fixed point far outside the plan",
         [] {
             W6Count = 0;
             addFixpoint(-100000, 3);
             addFixpoint(3, 1 << 30);
         },
         gridElliptic, nullptr},
        {"W 7 count past the capacity", [] { W7Count = 100000; }, gridElliptic, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setLattice(latticeX, latticeY);
        W6Count = W7Count = 0;
        StatusText.set("");
        k.set();
        const int count = W6Count;
        k.op();
        EXPECT_EQ(W6Count, count);
        EXPECT_TRUE(StatusText.equals(k.status ? k.status : "")) << StatusText.get();
        for (int i = I0; i <= IEnd; ++i)
            for (int j = J0; j <= JEnd; ++j) ASSERT_TRUE(std::isfinite(Xgrid[i][j]) && std::isfinite(Ygrid[i][j]));
    }
}

// On a box grid made the way the flow tests make it (block 1 with cells):
// its plan is an evenly spaced lattice, which every operation keeps.
TEST_F(GridEditor, BoxGridLatticeIsKept) {
    releaseCaseArrays();
    resetCaseState();
    BoxGridShape shape;
    shape.nx1 = 5;
    shape.ny = 4;
    shape.dx = 2.0;
    shape.dy = 1.5;
    buildBoxGrid(shape);
    const BlockRecord& b = BlockTable[1];
    auto at = [&](double** v) {
        std::vector<double> out;
        for (int i = b.istart - 1; i <= b.iend; ++i) out.insert(out.end(), v[i] + b.jstart - 1, v[i] + b.jend + 1);
        return out;
    };
    const std::vector<double> x = at(Xgrid), y = at(Ygrid);
    for (Op op : {gridSides, gridTransfiniteI, gridTransfiniteJ, gridTransfiniteIJ, gridElliptic, gridLaplace}) {
        op();
        const std::vector<double> nx = at(Xgrid), ny = at(Ygrid);
        for (std::size_t n = 0; n < x.size(); ++n) {
            EXPECT_NEAR(nx[n], x[n], 1e-9);
            EXPECT_NEAR(ny[n], y[n], 1e-9);
        }
    }
}
