// Flux adjustments after the face-flux pass: triangle cells, block corners,
// vertical fluxes of the columns and the cross-section scaling of block 1.
// Fluxes, types and defects are set by hand on the box grid.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/flux_adjustments.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <vector>

namespace {
namespace flux_adjustments_test {

namespace {

std::vector<double> fluxes() { return std::vector<double>(Fflux, Fflux + NoSurfaces + 1); }

// What leaves cell c through its six faces (east, north and top count
// positive leaving, west, south and bottom positive entering).
double netOutflow(int c) {
    return Fflux[Csurfe[c]] - Fflux[Csurfw[c]] + Fflux[Csurfn[c]] - Fflux[Csurfs[c]] + Fflux[Csurft[c]] -
           Fflux[Csurfb[c]];
}

double horizontalDefect(int c) {
    return Fflux[Csurfw[c]] - Fflux[Csurfe[c]] + Fflux[Csurfs[c]] - Fflux[Csurfn[c]];
}

// A face named from a cell: its own (via -1) or a neighbour's.
enum Side { W, S, E, N };
int sideFace(int c, Side s) {
    const int* faces[] = {Csurfw, Csurfs, Csurfe, Csurfn};
    return faces[s][c];
}
int neighbour(int c, Side s) {
    const int* cells[] = {Ccellw, Ccells, Ccelle, Ccelln};
    return cells[s][c];
}

struct FaceRef {
    int via;  // -1 own face, else the neighbour across this side
    Side side;
};
int faceOf(int c, FaceRef r) { return sideFace(r.via < 0 ? c : neighbour(c, static_cast<Side>(r.via)), r.side); }

}  // namespace

class FluxAdjustments : public CaseFolderTest {
protected:
    void build(const BoxGridShape& s) {
        resetCaseState();
        spec_ = s;
        buildBoxGrid(s);
        ensureDischargeGroups();
    }
    BoxGridShape spec_;
};

// ---------------------------------------------------------------- triangle cells

// Types 5-22, case by case, with beta 0.5: new X = 0.5 X + sign 0.5 h, with h
// from 0.3333 (not 1/3) for three faces and from A and B alone for four.
TEST_F(FluxAdjustments, TriangleTypesWithThreeAndFourFaces) {
    struct Face {
        FaceRef ref;
        double before, after;
    };
    struct Case {
        int type;
        std::vector<Face> faces;
    };
    const int Own = -1;
    const Case cases[] = {
        {5, {{{Own, N}, 1.2, 0.69999}, {{Own, E}, 0.3, 0.05001}, {{E, N}, 0.3, 0.05001}}},
        {7, {{{Own, W}, 0.3, 0.34998}, {{Own, N}, 0.3, 0.34998}, {{N, W}, -0.6, -0.49998}}},
        {9, {{{Own, S}, 1.2, 0.69999}, {{Own, W}, 0.3, 0.05001}, {{W, S}, 0.3, 0.05001}}},
        {11, {{{Own, E}, 0.3, 0.34998}, {{Own, S}, 0.3, 0.34998}, {{S, E}, -0.6, -0.49998}}},
        {13, {{{N, E}, 1.0, 0.7}, {{E, N}, 0.2, -0.1}, {{Own, N}, 0.4, 0.4}, {{Own, E}, 0.6, 0.1}}},
        {16, {{{W, N}, 1.0, 0.8}, {{N, W}, 0.2, 0.4}, {{Own, N}, 0.4, -0.1}, {{Own, W}, 0.6, 0.0}}},
        {19, {{{S, W}, 1.0, 0.7}, {{W, S}, 0.2, -0.1}, {{Own, S}, 0.4, 0.4}, {{Own, W}, 0.6, 0.1}}},
        {22, {{{E, S}, 1.0, 0.8}, {{S, E}, 0.2, 0.4}, {{Own, E}, 0.4, -0.1}, {{Own, S}, 0.6, 0.0}}},
        {6, {{{Own, N}, 1.2, 1.2}, {{Own, E}, 0.3, 0.3}}},    // no rule: left alone
        {23, {{{Own, S}, 1.2, 1.2}, {{Own, W}, 0.3, 0.3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        build({3, 0, 3, 1});
        Fint(235) = 9;
        Freal(244, 2) = 0.5;
        const int c = boxCell(spec_, 1, 1, 0);
        Ctrekant[c] = k.type;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.01 * f;
        for (const Face& face : k.faces) Fflux[faceOf(c, face.ref)] = face.before;
        std::vector<double> want = fluxes();
        for (const Face& face : k.faces) want[faceOf(c, face.ref)] = face.after;
        trekantFluxes(1, NoCells);
        for (int f = 1; f <= NoSurfaces; ++f) EXPECT_NEAR(Fflux[f], want[f], 1e-12) << f;
    }
}

// Types 1-4: beta moves the pair toward balance (what leaves through one face
// enters through the other); the net outflow of the pair keeps 1 - beta.
TEST_F(FluxAdjustments, TwoFaceTrianglesMoveTowardBalance) {
    struct Case {
        int type;
        Side a, b;
        double fa, fb;
        double beta;
    };
    const Case cases[] = {
        {1, N, E, 3.0, -3.0, 0.0}, {1, N, E, 3.0, -3.0, 0.8}, {1, N, E, 3.0, -3.0, 1.0},  // balanced stays
        {1, N, E, 2.0, 1.0, 0.8}, {2, N, W, 1.0, 3.0, 1.0},  {2, N, W, 1.0, 3.0, 0.0},
        {3, S, W, 2.0, -0.5, 0.3}, {4, S, E, 1.5, 0.5, 0.6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " beta " << k.beta);
        build({3, 0, 3, 1});
        Fint(235) = 8;
        Freal(244, 2) = k.beta;
        const int c = boxCell(spec_, 1, 1, 0);
        Ctrekant[c] = k.type;
        const int fa = sideFace(c, k.a), fb = sideFace(c, k.b);
        Fflux[fa] = k.fa;
        Fflux[fb] = k.fb;
        auto out = [](Side s, double v) { return s == E || s == N ? v : -v; };
        const double before = out(k.a, Fflux[fa]) + out(k.b, Fflux[fb]);
        trekantFluxes(1, NoCells);
        EXPECT_NEAR(out(k.a, Fflux[fa]) + out(k.b, Fflux[fb]), (1 - k.beta) * before, 1e-12);
        if (before == 0.0) {
            EXPECT_DOUBLE_EQ(Fflux[fa], k.fa);
            EXPECT_DOUBLE_EQ(Fflux[fb], k.fb);
        }
        if (k.beta == 0.0) {
            EXPECT_EQ(Fflux[fa], k.fa);
            EXPECT_EQ(Fflux[fb], k.fb);
        }
        if (k.type == 2 && k.beta == 1.0) {
            EXPECT_DOUBLE_EQ(Fflux[fa], Fflux[fb]);
        }
    }
}

// Beta 0 or no triangle cells: nothing moves, whatever the types.
TEST_F(FluxAdjustments, NoTriangleTreatmentLeavesEveryFlux) {
    for (double beta : {0.0, 0.8}) {
        build({3, 0, 3, 2});
        Fint(235) = 9;
        Freal(244, 2) = beta;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = std::sin(1.3 * f);
        if (beta == 0.0)
            for (int c = 1; c <= NoCells; ++c) Ctrekant[c] = 1 + c % 22;
        const std::vector<double> before = fluxes();
        trekantFluxes(1, NoCells);
        EXPECT_EQ(fluxes(), before) << beta;
    }
}

// The second pass needs F 235 >= 9 and F 164 < 20; types 1-4 run always.
TEST_F(FluxAdjustments, SecondTrianglePassBySwitches) {
    struct Case {
        int f235, f164;
        bool second;
    };
    const Case cases[] = {{8, 0, false}, {9, 0, true}, {23, 19, true}, {9, 20, false}, {12, 25, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.f235 << " " << k.f164);
        build({4, 0, 3, 1});
        Fint(235) = k.f235;
        Fint(164) = k.f164;
        Freal(244, 2) = 1.0;
        const int one = boxCell(spec_, 1, 1, 0), five = boxCell(spec_, 2, 1, 0);
        Ctrekant[one] = 1;
        Ctrekant[five] = 5;
        Fflux[Csurfn[one]] = 2.0;
        Fflux[Csurfn[five]] = 2.0;
        trekantFluxes(1, NoCells);
        EXPECT_DOUBLE_EQ(Fflux[Csurfn[one]], 1.0);
        EXPECT_EQ(Fflux[Csurfn[five]] != 2.0, k.second);
    }
}

// Ascending order: the second cell sees the shared face as the first left it.
TEST_F(FluxAdjustments, LaterTriangleSeesTheEarlierUpdate) {
    build({3, 0, 3, 1});
    Fint(235) = 8;
    Freal(244, 2) = 1.0;
    const int first = boxCell(spec_, 0, 1, 0), second = Ccelle[first];
    ASSERT_LT(first, second);
    Ctrekant[first] = 4;   // south, east
    Ctrekant[second] = 2;  // north, west: its west face is the first's east face
    Fflux[Csurfs[first]] = 1.0;
    Fflux[Csurfe[first]] = 3.0;
    Fflux[Csurfn[second]] = 5.0;
    trekantFluxes(1, NoCells);
    EXPECT_DOUBLE_EQ(Fflux[Csurfs[first]], 2.0);
    EXPECT_DOUBLE_EQ(Fflux[Csurfe[first]], 3.5);
    EXPECT_DOUBLE_EQ(Fflux[Csurfn[second]], 3.5);
}

// A type naming a neighbour the cell lacks (block edge) is left alone, and
// no "no face" element is written.
TEST_F(FluxAdjustments, TriangleAtTheBlockEdgeIsLeftAlone) {
    const struct {
        int type, ix, iy;
    } cases[] = {{5, 2, 1}, {7, 1, 2}, {9, 0, 1}, {11, 1, 0}, {13, 2, 2}, {16, 0, 2}, {19, 0, 0}, {22, 2, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        build({3, 0, 3, 1});
        Fint(235) = 9;
        Freal(244, 2) = 0.8;
        Ctrekant[boxCell(spec_, k.ix, k.iy, 0)] = k.type;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = std::cos(0.7 * f);
        const std::vector<double> before = fluxes();
        trekantFluxes(1, NoCells);
        EXPECT_EQ(fluxes(), before);
        EXPECT_EQ(Fflux[0], 0.0);
    }
}

// ---------------------------------------------------------------- corner columns

// An interior column of block 1 whose lowest cell lacks two neighbours at a
// corner: the net outflow through its two open sides keeps a tenth, the rest
// of each side's sum spread over its faces by area.
TEST_F(FluxAdjustments, CornerColumnsKeepATenthOfTheirImbalance) {
    struct Case {
        Side missing1, missing2, open1, open2;
        double s1, s2;  // side sums, spread over the faces by area
    };
    const Case cases[] = {
        {E, S, W, N, 2.0, 2.0}, {E, S, W, N, 3.0, 1.0},    // in west, out north
        {W, S, E, N, 2.0, -2.0}, {W, S, E, N, 1.0, 0.5},   // out east, out north
        {E, N, W, S, 1.5, -1.5}, {E, N, W, S, 1.0, 2.0},   // in west, in south
        {W, N, E, S, 0.7, 0.7}, {W, N, E, S, -1.0, 0.5},   // out east, in south
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.open1 << k.open2 << " " << k.s1 << " " << k.s2);
        build({5, 0, 5, 3});
        Fint(436) = 1;
        const int c0 = boxCell(spec_, 2, 2, 0);
        int* links[] = {Ccellw, Ccells, Ccelle, Ccelln};
        links[k.missing1][c0] = 0;
        links[k.missing2][c0] = 0;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        Fareas[sideFace(c0 + 1, k.open1)] *= 2;  // unequal areas on each open side
        Fareas[sideFace(c0 + 2, k.open2)] *= 3;
        auto sideSum = [&](Side s) {
            double a = 0, f = 0;
            for (int c = c0; c > 0; c = Ccellt[c]) a += Fareas[sideFace(c, s)], f += Fflux[sideFace(c, s)];
            return std::pair<double, double>(a, f);
        };
        const double a1 = sideSum(k.open1).first, a2 = sideSum(k.open2).first;
        for (int c = c0; c > 0; c = Ccellt[c]) {
            Fflux[sideFace(c, k.open1)] = k.s1 * Fareas[sideFace(c, k.open1)] / a1;
            Fflux[sideFace(c, k.open2)] = k.s2 * Fareas[sideFace(c, k.open2)] / a2;
        }
        auto out = [&](Side s) { return s == E || s == N ? sideSum(s).second : -sideSum(s).second; };
        const double before = out(k.open1) + out(k.open2);
        const std::vector<double> start = fluxes();
        cornerFluxes();
        EXPECT_NEAR(out(k.open1) + out(k.open2), 0.1 * before, 1e-12);
        for (Side s : {k.open1, k.open2}) {
            // The added part per unit area is the same on every face of a side.
            const int f0 = sideFace(c0, s);
            const double perArea = (Fflux[f0] - 0.1 * start[f0]) / Fareas[f0];
            for (int c = c0; c > 0; c = Ccellt[c]) {
                const int f = sideFace(c, s);
                EXPECT_NEAR((Fflux[f] - 0.1 * start[f]) / Fareas[f], perArea, 1e-12) << c;
                if (before == 0.0) {
                    EXPECT_NEAR(Fflux[f], start[f], 1e-12) << c;
                }
            }
        }
    }
}

// Columns on block 1's edge and dry columns are not corner columns.
TEST_F(FluxAdjustments, CornerFluxesLeaveEdgeAndDryColumns) {
    build({5, 0, 5, 2});
    Fint(436) = 1;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = std::sin(0.3 * f);
    const int edge = boxCell(spec_, 0, 2, 0);    // west edge, its own corner cut
    const int dry = boxCell(spec_, 2, 2, 0);     // interior, but no lowest cell recorded
    Ccelle[edge] = Ccells[edge] = 0;
    Ccelle[dry] = Ccells[dry] = 0;
    zval[4][4][0] = 0;
    const std::vector<double> before = fluxes();
    cornerFluxes();
    EXPECT_EQ(fluxes(), before);
}

// ---------------------------------------------------------------- vertical fluxes

// A column of three cells whose horizontal defects S balance over the column:
// the vertical fluxes that close every cell are V(bed top) = S1,
// V(middle top) = S1 + S2. Old vertical fluxes and Czvel are off.
TEST_F(FluxAdjustments, VerticalFluxOptions) {
    const double S[3] = {0.4, -1.0, 0.6}, oldFlux = 2.0, oldW = 0.3;
    const double exact[2] = {0.4, -0.6};
    struct Case {
        int option;
        double flux[2];  // expected top fluxes of the bed and middle cells
        double w[3];     // expected Czvel
    };
    const double A = 2.0;  // top-face area
    auto mean = [&](double below, double above, double factor, double keep) {
        return factor * (below + above) / A + keep * oldW;
    };
    const Case cases[] = {
        {1,
         {0.2 * exact[0] + 0.8 * oldFlux, 0.2 * exact[1] + 0.8 * oldFlux},
         {mean(0, 0.2 * exact[0] + 1.6, 1e-4, 0.8), mean(0.2 * exact[0] + 1.6, 0.2 * exact[1] + 1.6, 1e-4, 0.8),
          mean(0.2 * exact[1] + 1.6, 0, 1e-4, 0.8)}},
        {2, {-0.5 * (S[0] + S[1]), -0.5 * (S[1] + S[2])}, {-0.001 * S[0] / A, -0.001 * S[1] / A, -0.001 * S[2] / A}},
        {3, {exact[0], exact[1]}, {mean(0, exact[0], 5e-4, 0), mean(exact[0], exact[1], 5e-4, 0), mean(exact[1], 0, 5e-4, 0)}},
        {4,
         {0.2 * exact[0] + 0.8 * oldFlux, 0.2 * exact[1] + 0.8 * oldFlux},
         {mean(0, 0.2 * exact[0] + 1.6, 5e-4, 0), mean(0.2 * exact[0] + 1.6, 0.2 * exact[1] + 1.6, 5e-4, 0),
          mean(0.2 * exact[1] + 1.6, 0, 5e-4, 0)}},
        {5, {exact[0], exact[1]}, {mean(0, exact[0], 5e-4, 0), mean(exact[0], exact[1], 5e-4, 0), mean(exact[1], 0, 5e-4, 0)}},
        {0, {oldFlux, oldFlux}, {oldW, oldW, oldW}},
        {6, {oldFlux, oldFlux}, {oldW, oldW, oldW}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.option);
        build({1, 0, 1, 3, 1.0, 2.0, 0.5});
        Fint(69, 4) = k.option;
        const int bed = boxCell(spec_, 0, 0, 0);
        for (int l = 0; l < 3; ++l) {
            Csource[bed + l] = S[l];
            Czvel[bed + l] = oldW;
        }
        Fflux[Csurft[bed]] = Fflux[Csurft[bed + 1]] = oldFlux;
        verticalFluxes();
        EXPECT_NEAR(Fflux[Csurft[bed]], k.flux[0], 1e-9);
        EXPECT_NEAR(Fflux[Csurft[bed + 1]], k.flux[1], 1e-9);
        EXPECT_EQ(Fflux[Csurfb[bed]], 0.0);  // the bed stays a wall
        EXPECT_EQ(Fflux[Csurft[bed + 2]], 0.0);
        for (int l = 0; l < 3; ++l) EXPECT_NEAR(Czvel[bed + l], k.w[l], 1e-12) << l;
        // Option 4 balances the column's defects first; these already balance.
        for (int l = 0; l < 3; ++l) EXPECT_NEAR(Csource[bed + l], S[l], 1e-9) << l;
    }
}

// Option 4 scales the positive and the negative defects of a column to their
// mean, written back; zero defects make option 3 close with zero fluxes.
TEST_F(FluxAdjustments, VerticalFluxesFromBalancedAndZeroDefects) {
    build({1, 0, 1, 3, 1.0, 2.0, 0.5});
    const int bed = boxCell(spec_, 0, 0, 0);
    Fint(69, 4) = 4;
    const double S[3] = {0.9, -0.2, 0.3};  // P 1.2, N 0.2, mean 0.7
    for (int l = 0; l < 3; ++l) Csource[bed + l] = S[l];
    verticalFluxes();
    EXPECT_NEAR(Csource[bed], 0.9 * 0.7 / 1.2, 1e-9);
    EXPECT_NEAR(Csource[bed + 1], -0.2 * 0.7 / 0.2, 1e-9);
    EXPECT_NEAR(Csource[bed + 2], 0.3 * 0.7 / 1.2, 1e-9);
    EXPECT_NEAR(Csource[bed] + Csource[bed + 1] + Csource[bed + 2], 0.0, 1e-9);

    Fint(69, 4) = 3;
    for (int l = 0; l < 3; ++l) Csource[bed + l] = 0.0, Czvel[bed + l] = 0.4;
    Fflux[Csurft[bed]] = Fflux[Csurft[bed + 1]] = 1.5;
    verticalFluxes();
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(Fflux[Csurft[bed + l]], 0.0) << l;
        EXPECT_EQ(Czvel[bed + l], 0.0) << l;
    }
}

// Options 3 and 5 on a box whose horizontal fluxes balance column by column
// but not cell by cell: every cell's net outflow is zero afterwards.
TEST_F(FluxAdjustments, ExactVerticalFluxesCloseEveryCell) {
    for (int option : {3, 5}) {
        SCOPED_TRACE(option);
        build({3, 0, 2, 3});
        // Through-flow along x with a level profile that changes from face
        // to face; the north-south faces carry a profile of zero sum.
        const double west[3] = {3, 1, 2}, mid1[3] = {1, 4, 1}, mid2[3] = {2, 2, 2}, east[3] = {0, 1, 5};
        const double* profiles[4] = {west, mid1, mid2, east};
        for (int ix = 0; ix < 3; ++ix)
            for (int iy = 0; iy < 2; ++iy)
                for (int iz = 0; iz < 3; ++iz) {
                    const int c = boxCell(spec_, ix, iy, iz);
                    Fflux[Csurfw[c]] = profiles[ix][iz];
                    Fflux[Csurfe[c]] = profiles[ix + 1][iz];
                    if (iy == 0) Fflux[Csurfn[c]] = (iz - 1) * 0.5 * (ix + 1);
                }
        for (int c = 1; c <= NoCells; ++c) Csource[c] = horizontalDefect(c);
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellt[c] > 0) Fflux[Csurft[c]] = 7.0 * c;  // wrong
        Fint(69, 4) = option;
        verticalFluxes();
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(netOutflow(c), 0.0, 1e-12) << c;
    }
}

// Single-cell columns are taken by no option; a column with a flat cell (no
// top-face area) is left whole.
TEST_F(FluxAdjustments, VerticalFluxesLeaveSingleCellsAndFlatColumns) {
    for (int option = 1; option <= 5; ++option) {
        SCOPED_TRACE(option);
        build({2, 0, 2, 1});
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.1 * c, Czvel[c] = 0.2;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.5;
        Fint(69, 4) = option;
        std::vector<double> before = fluxes();
        verticalFluxes();
        EXPECT_EQ(fluxes(), before);
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Czvel[c], 0.2) << c;

        build({1, 0, 1, 3});
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.1 * c, Czvel[c] = 0.2;
        Fareas[Csurft[2]] = 0.0;
        Fint(69, 4) = option;
        before = fluxes();
        verticalFluxes();
        EXPECT_EQ(fluxes(), before);
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Czvel[c], 0.2) << c;
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.1 * c) << c;
    }
}

// ---------------------------------------------------------------- cross-sections

// Option 1 with f 1.1 and group 1 at 1000 kg/s: a section carrying between
// 1/1.1 and 1.1 times that is left alone, any other scaled by exactly f or
// 1/f; a section without flux is skipped; the last section is not taken.
TEST_F(FluxAdjustments, SectionsScaledTowardGroupDischarge) {
    build({5, 0, 2, 2});
    Fint(360, 1) = 1;
    Freal(360, 2) = 1.1;
    DischargeGroups[1].discharge = 1000.0;
    const double sums[5] = {1050.0, 2000.0, 0.0, 500.0, 3000.0};
    const double factor[5] = {1.0, 1 / 1.1, 1.0, 1.1, 1.0};
    for (int ix = 0; ix < 5; ++ix)
        for (int iy = 0; iy < 2; ++iy)
            for (int iz = 0; iz < 2; ++iz) {
                const int c = boxCell(spec_, ix, iy, iz);
                Fflux[Csurfe[c]] = sums[ix] * (iz == 0 ? 0.1 : 0.4);  // quarters of the sum
                Fflux[Csurft[c]] = 0.25;
            }
    const std::vector<double> before = fluxes();
    const BlockRecord& b = BlockTable[1];
    scaleDischargeFluxes(b.istart, b.iend);
    for (int ix = 0; ix < 5; ++ix)
        for (int iy = 0; iy < 2; ++iy)
            for (int iz = 0; iz < 2; ++iz) {
                const int c = boxCell(spec_, ix, iy, iz);
                EXPECT_DOUBLE_EQ(Fflux[Csurfe[c]], before[Csurfe[c]] * factor[ix]) << c;
                EXPECT_EQ(Fflux[Csurft[c]], 0.25);
            }
    // An empty range changes nothing.
    const std::vector<double> now = fluxes();
    scaleDischargeFluxes(b.iend, b.istart);
    EXPECT_EQ(fluxes(), now);
}

// Options 2, 3 and 5 on a row of one-cell columns; cases that leave nothing
// to divide by are left alone (2 takes the limit 0.01 when only the vertical
// sum is non-zero).
TEST_F(FluxAdjustments, SectionOptionsOnSmallSections) {
    struct Case {
        const char* name;
        int option;
        double w, e, b, t;          // fluxes of the middle cell (section 2 of 4)
        double w2, e2, b2, t2;      // after
    };
    const Case cases[] = {
        {"2: vertical three times horizontal", 2, 0.5, 0.5, 1.0, 2.0, 0.5, 0.5, 1.0 * 1.1 / 3, 2.0 * 1.1 / 3},
        {"2: within f", 2, 1.0, 1.0, 1.0, 1.1, 1.0, 1.0, 1.0, 1.1},
        {"2: damped at most to 0.01", 2, 0.001, 0.001, 10.0, 10.0, 0.001, 0.001, 0.1, 0.1},
        {"2: east and west cancel", 2, -2.0, 2.0, 1.0, 0.5, -2.0, 2.0, 0.01, 0.005},
        {"2: nothing at all", 2, -2.0, 2.0, 1.0, -1.0, -2.0, 2.0, 1.0, -1.0},
        {"5: vertical three times horizontal", 5, 0.5, 0.5, 1.0, 2.0, 0.5 * 2.9, 0.5 * 2.9, 1.0, 2.0},
        {"5: within f", 5, 1.0, 1.0, 1.0, 1.1, 1.0, 1.0, 1.0, 1.1},
        {"5: east and west cancel", 5, -2.0, 2.0, 1.0, 0.5, -2.0, 2.0, 1.0, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build({4, 0, 1, 1});
        Fint(360, 1) = k.option;
        Freal(360, 2) = 1.1;
        const int c = boxCell(spec_, 2, 0, 0);
        Fflux[Csurfw[c]] = k.w, Fflux[Csurfe[c]] = k.e, Fflux[Csurfb[c]] = k.b, Fflux[Csurft[c]] = k.t;
        scaleDischargeFluxes(BlockTable[1].istart, BlockTable[1].iend);
        EXPECT_NEAR(Fflux[Csurfw[c]], k.w2, 1e-12);
        EXPECT_NEAR(Fflux[Csurfe[c]], k.e2, 1e-12);
        EXPECT_NEAR(Fflux[Csurfb[c]], k.b2, 1e-12);
        EXPECT_NEAR(Fflux[Csurft[c]], k.t2, 1e-12);
    }
}

// Option 3 over sections first + 1 .. last - 2: the east side follows a west
// side more than f times larger, the west side an east side more than f
// times larger; a section with a zero sum is left alone.
TEST_F(FluxAdjustments, SectionSidesMatched) {
    struct Case {
        double west, east, west2, east2;
    };
    const Case cases[] = {{3.0, 2.0, 3.0, 3.0}, {2.0, 3.0, 3.0, 3.0}, {2.0, 2.1, 2.0, 2.1}, {0.0, 2.0, 0.0, 2.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.west << " " << k.east);
        build({5, 0, 2, 1});
        Fint(360, 1) = 3;
        Freal(360, 2) = 1.1;
        // Section 3 (the second cell column): half of each sum per cell.
        for (int iy = 0; iy < 2; ++iy) {
            const int c = boxCell(spec_, 1, iy, 0);
            Fflux[Csurfw[c]] = 0.5 * k.west;
            Fflux[Csurfe[c]] = 0.5 * k.east;
        }
        scaleDischargeFluxes(BlockTable[1].istart, BlockTable[1].iend);
        for (int iy = 0; iy < 2; ++iy) {
            const int c = boxCell(spec_, 1, iy, 0);
            EXPECT_DOUBLE_EQ(Fflux[Csurfw[c]], 0.5 * k.west2);
            EXPECT_DOUBLE_EQ(Fflux[Csurfe[c]], 0.5 * k.east2);
        }
    }
}

// Option 4: only the twelfth and higher cells of a column get the minimum
// east flux and U; a dry column is skipped.
TEST_F(FluxAdjustments, MinimumFluxHighInTheColumns) {
    build({3, 0, 1, 13, 1.0, 2.0, 0.5});
    Fint(360, 1) = 4;
    Freal(360, 2) = 0.5;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.2, Fflux[Csurfe[c]] = 0.0;
    const int high = boxCell(spec_, 0, 0, 12);
    Cxvel[high] = 0.9;
    Fflux[Csurfe[high]] = 600.0;
    zval[BlockTable[1].istart + 1][BlockTable[1].jstart][0] = 0;  // the second column dry
    scaleDischargeFluxes(BlockTable[1].istart, BlockTable[1].iend);
    for (int ix = 0; ix < 3; ++ix)
        for (int iz = 0; iz < 13; ++iz) {
            const int c = boxCell(spec_, ix, 0, iz);
            const bool raised = ix == 0 && iz >= 11;  // the last column is not a section
            const int f = Csurfe[c];
            if (c == high) {
                EXPECT_EQ(Fflux[f], 600.0);
                EXPECT_EQ(Cxvel[c], 0.9);
            } else {
                EXPECT_DOUBLE_EQ(Fflux[f], raised ? 1000 * 0.5 * Fareas[f] : 0.0) << c;
                EXPECT_EQ(Cxvel[c], raised ? 0.5 : 0.2) << c;
            }
        }
}

}  // namespace flux_adjustments_test
}  // namespace
