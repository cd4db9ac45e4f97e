// Pressure-correction equation: the neighbour coefficients and their forms,
// the mass-imbalance source with its storage terms and clipping, the
// pressure gradient of the coupled loop, and the assembled equation solved
// to remove a given imbalance.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/pressure_correction_equation.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Coefficient array of a side code.
double* sideArray(int side) {
    // Side codes index this table directly: 2 is east, 3 north, 5 bottom and 6 top. Slot 0 and
    // codes outside 1 to 6 give nullptr, and callers index the result at once, so they must pass a
    // valid code.
    double* a[7] = {nullptr, Cas, Cae, Can, Caw, Cab, Cat};
    return (side >= 1 && side <= 6) ? a[side] : nullptr;
}

// Cell number 0 means no cell on that side, so a face is interior only when both numbers are
// positive.
bool interior(int f) { return Fcell1[f] > 0 && Fcell2[f] > 0; }

// Net mass outflow of every cell from the face fluxes.
std::vector<double> netOutflow() {
    // Slot 0 collects the missing sides of boundary faces, which saves a test in the loop, and is
    // cleared at the end. A positive flux leaves the first cell and enters the second, so an
    // interior flux cancels in the sum over all cells.
    std::vector<double> out(NoCells + 1, 0.0);
    for (int f = 1; f <= NoSurfaces; ++f) {
        out[Fcell1[f]] += Fflux[f];
        out[Fcell2[f]] -= Fflux[f];
    }
    out[0] = 0.0;
    return out;
}

}  // namespace

// Fixture that recomputes the expected coefficients from the grid arrays. standard() is public
// because the lambdas of the F 184 table reach it through a reference to this class, where
// protected access would not compile.
class PressureCorrectionEquation : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetPressureCorrectionEquation();
        // The OpenMP thread count belongs to the process and would outlast the test, so TearDown
        // puts this value back.
        threadsBefore_ = omp_get_max_threads();
    }
    void TearDown() override {
        omp_set_num_threads(threadsBefore_);
        CaseFolderTest::TearDown();
    }

    void build(const BoxGridShape& s, double invScale = 1e-3) {
        spec_ = s;
        buildBoxGrid(s);
        // Cf is pointed at the pressure correction anew on each build, so whatever a test writes
        // or reads through Cf is Cpcorr of the current grid.
        Cf = Cpcorr;
        // The factors run 2, 3, 1 and repeat, so vertical neighbours always differ and a swapped
        // weight shows between them. Cells whose numbers differ by a multiple of three get equal
        // values.
        for (int c = 1; c <= NoCells; ++c) CinvAp[c] = invScale * (1 + c % 3);
    }
    // Interior fluxes of both signs, closed boundary.
    void someFluxes() {
        // The first term runs from -1.5 to 1.5 in steps of 0.3, and the second keeps the pattern
        // from repeating exactly. Zero on the boundary makes the net outflows of all cells add up
        // to zero.
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = interior(f) ? 0.3 * ((f % 11) - 5) + 0.01 * f : 0.0;
    }
public:
    // The standard coefficient of a face: the cell nearer the face weighs more.
    double standard(int f, double area) const {
        // Each cell is weighted with the distance of the other one: distances 0.1 and 0.9 give the
        // first cell 0.9. Call it for interior faces only, since a boundary face would bring in
        // the value of slot 0.
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const double d1 = Fdist1[f], d2 = Fdist2[f];
        const double inv = (d2 * CinvAp[c1] + d1 * CinvAp[c2]) / (d1 + d2);
        return 1000.0 * inv * area * area;
    }
protected:
    void presetSides(double v) {
        // The preset must differ from any expected result: a side that the routine leaves
        // unwritten then keeps it and fails the comparison, boundary sides included, which have to
        // become 0.
        for (int side = 1; side <= 6; ++side)
            for (int c = 1; c <= NoCells; ++c) sideArray(side)[c] = v;
    }
    // Both cells of every face of first..last hold `expected(f)` on their side
    // of it (0 on boundary faces).
    void expectFaces(int first, int last, const std::function<double(int)>& expected, const char* name) {
        for (int f = first; f <= last; ++f) {
            // `expected` is called for interior faces only, so the lambdas may index both cells
            // without a check. The tolerance is absolute for small coefficients and relative for
            // large ones.
            const double a = interior(f) ? expected(f) : 0.0;
            if (Fcell1[f]) {
                EXPECT_NEAR(sideArray(Ftype1[f])[Fcell1[f]], a, 1e-12 * (1 + a)) << name << " face " << f;
            }
            if (Fcell2[f]) {
                EXPECT_NEAR(sideArray(Ftype2[f])[Fcell2[f]], a, 1e-12 * (1 + a)) << name << " face " << f;
            }
        }
    }
    // Cells are numbered up the column first, then along y, then along x. With ny = nz = 3, cell
    // 14 gives 13 / 9 = 1 for x and 13 / 3 % 3 = 1 for y.
    int ix(int c) const { return (c - 1) / (spec_.ny * spec_.nz); }
    int iy(int c) const { return (c - 1) / spec_.nz % spec_.ny; }

    BoxGridShape spec_;
    int threadsBefore_ = 1;
};

// Follows the correction through its whole path: source from the fluxes, coefficients, solve,
// corrected fluxes. It passes only if the source and the coefficients agree in sign and scale.
TEST_F(PressureCorrectionEquation, SolvedCorrectionRemovesTheMassImbalance) {
    build({5, 0, 4, 3, 1.0, 0.8, 0.5, 0.0, 0.0, 0.0, 0.1});
    someFluxes();
    const std::vector<double> before = netOutflow();
    double imbalance = 0.0;
    for (int c = 1; c <= NoCells; ++c) imbalance = std::max(imbalance, std::fabs(before[c]));
    // Guards against an empty test: with balanced fluxes the final check would hold without any
    // correction. The same value scales the final tolerance.
    ASSERT_GT(imbalance, 0.1);

    pressureCoefficients();
    pressureSource();
    double total = 0.0;
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NEAR(Csource[c], -before[c], 1e-12) << c;
        total += Csource[c];
    }
    EXPECT_NEAR(total, 0.0, 1e-12);  // a closed box gains nothing

    // The flow loops' central coefficient, a zero start, the solve.
    for (int c = 1; c <= NoCells; ++c) {
        const double s = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
        // The central coefficient is the plain sum of the neighbours, so adding a constant to the
        // correction changes nothing. The system is solvable because the sources add up to zero,
        // and only differences of Cf are used below. The limits keep the diagonal from being zero.
        Cap[c] = s < 1e-30 ? 1.0 : std::max(s, 1e-10);
        Cf[c] = 0.0;
    }
    Equation = 4;
    K4Sweeps[4] = 200;
    // Cf is not cleared between the rounds, so each solve goes on from the previous result.
    for (int round = 0; round < 20; ++round) solveEquation();

    // Fluxes corrected with the same coefficients: flow runs down the
    // correction.
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (!interior(f)) continue;
        const double a = sideArray(Ftype1[f])[Fcell1[f]];
        // Exact equality matters: with different values on the two sides, the equation of one cell
        // would assume another flux correction than that of its neighbour, and a single face flux
        // could not satisfy both.
        ASSERT_EQ(a, sideArray(Ftype2[f])[Fcell2[f]]) << f;
        ASSERT_GT(a, 0.0);
        // Summed over the faces of a cell, these changes are the left side of its solved equation,
        // hence equal to its source, which is minus the old net outflow. The new net outflow is
        // therefore zero up to the solver's remainder.
        Fflux[f] += a * (Cf[Fcell1[f]] - Cf[Fcell2[f]]);
    }
    const std::vector<double> after = netOutflow();
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(after[c], 0.0, 1e-9 * imbalance) << c;
}

TEST_F(PressureCorrectionEquation, CoefficientsWeightTheNearerCellMore) {
    build({4, 0, 3, 3});
    presetSides(42.0);
    // One lateral and one vertical face with the first cell near the face.
    const int c = boxCell(spec_, 1, 1, 1);
    const int lateral = Csurfe[c], vertical = Csurft[c];
    Fdist1[lateral] = 0.1;
    Fdist2[lateral] = 0.9;
    Fdist1[vertical] = 0.05;
    Fdist2[vertical] = 0.2;
    pressureCoefficients();
    const int e = Ccelle[c], t = Ccellt[c];
    // The weights are written out here instead of taken from standard(), so the helper is not
    // checked against itself.
    EXPECT_DOUBLE_EQ(Cae[c], 1000.0 * (0.9 * CinvAp[c] + 0.1 * CinvAp[e]) * Fareas[lateral] * Fareas[lateral]);
    EXPECT_DOUBLE_EQ(Caw[e], Cae[c]);
    // Distances 0.05 and 0.2 add up to 0.25, so the weights are 0.2 / 0.25 = 0.8 for the near cell
    // and 0.05 / 0.25 = 0.2 for the other.
    EXPECT_DOUBLE_EQ(Cat[c], 1000.0 * (0.8 * CinvAp[c] + 0.2 * CinvAp[t]) * Fareas[vertical] * Fareas[vertical]);
    EXPECT_DOUBLE_EQ(Cab[t], Cat[c]);
    // Every other face, boundary sides 0.
    expectFaces(1, NoSurfaces, [&](int f) { return standard(f, Fareas[f]); }, "standard");
}

TEST_F(PressureCorrectionEquation, F184Forms) {
    struct Case {
        const char* name;
        int option;
        BoxGridShape spec;
        double invScale;
        // Runs after the build and before the coefficients. The expected values are computed later
        // and so see the same changed areas.
        std::function<void(PressureCorrectionEquation&)> prepare;
        std::function<double(PressureCorrectionEquation&, int)> expected;
    };
    const Case cases[] = {
        {"1 raises small faces", 1, {4, 0, 3, 2}, 1e-3,
         [](PressureCorrectionEquation&) {
             // One interior east face made small.
             Fareas[Csurfe[boxCell(BoxGridShape{4, 0, 3, 2}, 1, 1, 0)]] = 0.01;
         },
         [](PressureCorrectionEquation& t, int f) {
             // The floor is a fifth of the mean area of the interior east and north faces. The
             // mean includes the face that was made small, as the change precedes it.
             double sum = 0;
             int n = 0;
             for (int g = 1; g <= NoSurfaces; ++g)
                 if (interior(g) && (Ftype1[g] == 2 || Ftype1[g] == 3)) {
                     sum += Fareas[g];
                     ++n;
                 }
             return t.standard(f, std::max(Fareas[f], 0.2 * sum / n));
         }},
        {"2 on one-cell columns", 2, {3, 0, 3, 1}, 1e-8, [](PressureCorrectionEquation&) {},
         [](PressureCorrectionEquation& t, int f) {
             // Side codes up to 4 are lateral, and only those get the lower bound. The inverse
             // scale of 1e-8 makes the standard value tiny so that the bound takes over; the next
             // case shows that two cells in a column switch the rule off.
             const double a = t.standard(f, Fareas[f]);
             return Ftype1[f] <= 4 ? std::max(a, Fareas[f] / std::sqrt(9810.0 * Fdepth[f])) : a;
         }},
        {"2 on two-cell columns", 2, {3, 0, 3, 2}, 1e-8, [](PressureCorrectionEquation&) {},
         [](PressureCorrectionEquation& t, int f) { return t.standard(f, Fareas[f]); }},
        {"3 takes the larger value", 3, {3, 0, 3, 2}, 1e-3, [](PressureCorrectionEquation&) {},
         [](PressureCorrectionEquation&, int f) {
             // The larger of the two cell values counts alone, without distance weights.
             return 1000.0 * std::max(CinvAp[Fcell1[f]], CinvAp[Fcell2[f]]) * Fareas[f] * Fareas[f];
         }},
        {"5 uses the top area", 5, {3, 0, 3, 2, 1.0, 1.0, 0.2}, 1e-3, [](PressureCorrectionEquation&) {},
         [](PressureCorrectionEquation& t, int f) {
             // The bound is 0.3 of the top area of the face's second cell, and it applies to
             // vertical faces as well.
             return t.standard(f, std::max(Fareas[f], 0.3 * Fareas[Csurft[Fcell2[f]]]));
         }},
        {"4 changes nothing", 4, {3, 0, 3, 2}, 1e-3, [](PressureCorrectionEquation&) {},
         [](PressureCorrectionEquation& t, int f) { return t.standard(f, Fareas[f]); }},
    };
    for (const Case& k : cases) {
        resetCaseState();
        build(k.spec, k.invScale);
        k.prepare(*this);
        Fint(184) = k.option;
        presetSides(42.0);
        pressureCoefficients();
        expectFaces(1, NoSurfaces, [&](int f) { return k.expected(*this, f); }, k.name);
        if (k.option == 2 && k.spec.nz == 1) {
            // The one-cell rule did act.
            const int f = Csurfe[1];
            // The expected value is a maximum and could quietly equal the standard form; this
            // proves that the bound was the larger one.
            EXPECT_GT(Cae[1], 1.5 * standard(f, Fareas[f]));
        }
        releaseCaseArrays();
    }
}

TEST_F(PressureCorrectionEquation, F184MinimumAreaWithoutLateralFacesChangesNothing) {
    build({3, 0, 2, 3});
    const int c = boxCell(spec_, 1, 1, 1);
    const int f = Csurft[c];
    Fareas[f] = 1e-4;
    Fint(184) = 1;
    // With a single vertical face in the range there is no lateral face to average, so there is no
    // minimum and the tiny area must be used as it is.
    FaceFirst = FaceLast = f;
    presetSides(42.0);
    pressureCoefficients();
    EXPECT_DOUBLE_EQ(Cat[c], standard(f, 1e-4));
    EXPECT_DOUBLE_EQ(Cab[Ccellt[c]], Cat[c]);
    EXPECT_EQ(Cae[c], 42.0);  // outside the face range
}

TEST_F(PressureCorrectionEquation, WaterLevelFormAddsTheLevelTermBetweenColumns) {
    build({3, 0, 3, 3, 1.0, 1.0, 0.5, 0.0, 0.0, 0.0, 0.1});
    Fint(271) = 1;
    Fint(184) = 3;  // not used by this form
    Freal(17) = 10.0;
    pressureCoefficients();
    expectFaces(1, NoSurfaces, [&](int f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        double a = standard(f, Fareas[f]);
        // Within a column the upper neighbour is always c1 + 1, while lateral neighbours here are
        // 3 or 9 numbers away. With top areas of 1 and three cells in the column, the added term
        // is 2 x 0.125 / 98.1 / 3, about 8.5e-4.
        if (c2 != c1 + 1)
            a += (Fareas[Csurft[c1]] + Fareas[Csurft[c2]]) * 0.125 / (10.0 * 9.81) / Bnocells[Cbedcell[c1]];
        return a;
    }, "F 271 1");
    // A steady run has no level term, with one note.
    Freal(17) = 1e-20;
    for (int round = 0; round < 2; ++round) {
        pressureCoefficients();
        expectFaces(1, NoSurfaces, [&](int f) { return standard(f, Fareas[f]); }, "F 271 1 steady");
    }
    EXPECT_EQ(occurrences(log(), "Warning: F 271 1 in a steady run"), 1);
}

TEST_F(PressureCorrectionEquation, NonConformalSidesCoupleThroughTheLists) {
    // Set ahead of the build because the neighbour lists must exist afterwards, as the assertion
    // on CaEast checks.
    Fint(137) = 1;
    build({3, 0, 2, 2});
    ASSERT_NE(CaEast, nullptr);
    // Cell c lists the two cells of the next column east; cell d lists the
    // cell west of it.
    const int c = boxCell(spec_, 0, 0, 0), nb0 = boxCell(spec_, 1, 0, 0);
    const int d = boxCell(spec_, 2, 1, 1), west = boxCell(spec_, 1, 1, 1);
    // The count is two, but only the first cell is entered: the second is taken as the next one up
    // the column, nb0 + 1, which the checks on index 1 below rely on.
    CnoEast[c] = 2;
    CnbEast[c][0] = nb0;
    CnoWest[d] = 1;
    CnbWest[d][0] = west;
    const int fc = Csurfw[nb0], fd = Csurfe[west];
    ASSERT_EQ(Fcell1[fc], c);
    ASSERT_EQ(Fcell2[fd], d);
    Fdist1[fc] = 0.2;  // c near the face
    Fdist2[fc] = 0.8;
    Fdist1[fd] = 0.3;  // the west cell near the face, d far from it
    Fdist2[fd] = 0.7;
    pressureCoefficients();
    const double ac = 1000.0 * (0.8 * CinvAp[c] + 0.2 * CinvAp[nb0]) * Fareas[fc] * Fareas[fc];
    EXPECT_DOUBLE_EQ(CaEast[c][0], ac);
    EXPECT_DOUBLE_EQ(Caw[nb0], ac);
    // The second listed cell: its face has equal weights.
    const int f1 = Csurfw[nb0 + 1];
    // In the box this face belongs to the cell above c, yet the value of c enters, because c owns
    // the list.
    const double a1 = 1000.0 * (0.5 * CinvAp[c] + 0.5 * CinvAp[nb0 + 1]) * Fareas[f1] * Fareas[f1];
    EXPECT_DOUBLE_EQ(CaEast[c][1], a1);
    EXPECT_DOUBLE_EQ(Caw[nb0 + 1], a1);
    // The coupling of a listed side sits in the list alone, so the single coefficient must be 0.
    // The listed neighbours keep theirs, pointing back to c.
    EXPECT_EQ(Cae[c], 0.0);
    // Here d is the second cell of the face, 0.7 away, so it gets the smaller weight 0.3.
    const double ad = 1000.0 * (0.3 * CinvAp[d] + 0.7 * CinvAp[west]) * Fareas[fd] * Fareas[fd];
    EXPECT_DOUBLE_EQ(CaWest[d][0], ad);
    EXPECT_DOUBLE_EQ(Cae[west], ad);
    EXPECT_EQ(Caw[d], 0.0);
    // A cell without lists keeps its single coefficients.
    const int other = boxCell(spec_, 1, 1, 0);
    EXPECT_DOUBLE_EQ(Cae[other], standard(Csurfe[other], Fareas[Csurfe[other]]));
}

TEST_F(PressureCorrectionEquation, ThreadedFaceLoopGivesTheSerialCoefficients) {
    build({6, 0, 5, 4, 1.0, 1.0, 0.5, 0.0, 0.0, 0.0, 0.05});
    for (int form : {0, 1}) {
        // Form 0 covers the minimum area, whose mean is taken over many faces, and form 1 the
        // water-level term.
        Fint(184) = form ? 0 : 1;
        Fint(271) = form;
        Freal(17) = 5.0;
        std::vector<double> serial, threaded;
        for (int threads : {0, 4}) {
            Fint(206) = threads;
            presetSides(42.0);
            pressureCoefficients();
            std::vector<double>& out = threads ? threaded : serial;
            for (int side = 1; side <= 6; ++side) out.insert(out.end(), sideArray(side) + 1, sideArray(side) + NoCells + 1);
        }
        ASSERT_EQ(serial.size(), threaded.size());
        EXPECT_EQ(std::memcmp(serial.data(), threaded.data(), serial.size() * sizeof(double)), 0) << form;
    }
}

// The main loop's pass that takes the defect with the face coefficients gives
// the bits of the two calls one after the other, serial and threaded, on the
// whole grid and on a part of it (cells outside the range keep their source).
TEST_F(PressureCorrectionEquation, CoefficientsAndSourceInOnePassGiveTheBitsOfBoth) {
    build({6, 0, 5, 4, 1.0, 1.0, 0.5, 0.0, 0.0, 0.0, 0.05});
    someFluxes();
    Fint(373) = 3;
    struct Range {
        int cellFirst, cellLast;
    };
    for (const Range r : {Range{1, NoCells}, Range{7, NoCells - 9}}) {
        CellFirst = r.cellFirst;
        CellLast = r.cellLast;
        for (int threads : {0, 3}) {
            SCOPED_TRACE(threads);
            Fint(206) = threads;
            std::vector<double> apart, together;
            for (bool onePass : {false, true}) {
                presetSides(42.0);
                // 99 marks cells that no source was written to, which shows outside the second
                // range.
                for (int c = 1; c <= NoCells; ++c) Csource[c] = 99.0;
                if (onePass) {
                    pressureCoefficientsAndSource();
                } else {
                    pressureCoefficients();
                    pressureSource();
                }
                std::vector<double>& out = onePass ? together : apart;
                out.assign(Csource + 1, Csource + NoCells + 1);
                for (int side = 1; side <= 6; ++side)
                    out.insert(out.end(), sideArray(side) + 1, sideArray(side) + NoCells + 1);
            }
            ASSERT_EQ(apart.size(), together.size());
            EXPECT_EQ(std::memcmp(apart.data(), together.data(), apart.size() * sizeof(double)), 0)
                << "cells " << r.cellFirst << ".." << r.cellLast;
            // Cell 1 lies below the second range and must keep its mark. Comparing the two routes
            // alone would miss a write outside the range that both make.
            EXPECT_EQ(together[0], r.cellFirst > 1 ? 99.0 : together[0]);
        }
    }
}

TEST_F(PressureCorrectionEquation, SourceIsTheContinuityDefectClippedByF373) {
    build({4, 0, 3, 3});
    someFluxes();
    const std::vector<double> out = netOutflow();
    struct Case {
        int f373;
        double limit;  // 0: no clipping
    };
    // Values 0 and 1 leave the source alone, while 2 and 7 limit it to 0.02 and 0.07, the value
    // divided by 100, with the sign kept.
    for (const Case k : {Case{0, 0.0}, Case{1, 0.0}, Case{2, 0.02}, Case{7, 0.07}}) {
        Fint(373) = k.f373;
        for (int c = 1; c <= NoCells; ++c) Cap[c] = 42.0;
        pressureSource();
        bool clipped = false;
        for (int c = 1; c <= NoCells; ++c) {
            double expected = -out[c];
            if (k.limit > 0 && std::fabs(expected) > k.limit) {
                expected = expected > 0 ? k.limit : -k.limit;
                clipped = true;
            }
            EXPECT_NEAR(Csource[c], expected, 1e-12) << "F 373 " << k.f373 << " cell " << c;
            EXPECT_EQ(Cap[c], 42.0);  // no cell is pinned
        }
        // Makes sure that the limits were reached, so that the clipped cases differ from the plain
        // ones.
        EXPECT_EQ(clipped, k.limit > 0);
    }
    // Cells outside the range keep their sources.
    Fint(373) = 0;
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 99.0;
    CellFirst = 5;
    CellLast = 20;
    pressureSource();
    for (int c = 1; c <= NoCells; ++c)
        EXPECT_NEAR(Csource[c], (c >= 5 && c <= 20) ? -out[c] : 99.0, 1e-12) << c;
}

TEST_F(PressureCorrectionEquation, LevelStorageSpreadsOverTheColumn) {
    Fint(271) = 2;
    build({3, 0, 2, 3});
    ASSERT_NE(Csurfacework, nullptr);
    for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 0.01 * b;
    struct Case {
        double dt, update, previous, span;
    };
    // The span is the larger of the time step and the update interval: 30 against a step of 10
    // gives 30, and against a step of 40 gives 40. A rise of 0.01 over a bed area of 1 then takes
    // 0.01 x 1000 / (3 x 30), about 0.11, from each of the three cells.
    for (const Case k : {Case{10.0, 100.0, 70.0, 30.0}, Case{40.0, 100.0, 70.0, 40.0}}) {
        Freal(17) = k.dt;
        SurfaceUpdateTime = k.update;
        PrevSurfaceUpdateTime = k.previous;
        pressureSource();  // no fluxes: storage only
        for (int c = 1; c <= NoCells; ++c) {
            const int b = Cbedcell[c];
            EXPECT_NEAR(Csource[c], -0.01 * b * 1000.0 * Barea[b] / (3 * k.span), 1e-12) << c;
        }
    }
    // No time step and no update interval: no storage, one note.
    Freal(17) = 1e-20;
    // Step and interval both vanish, so the span would be a division by zero; the storage has to
    // be left out instead.
    SurfaceUpdateTime = PrevSurfaceUpdateTime = 50.0;
    for (int round = 0; round < 2; ++round) {
        pressureSource();
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0);
    }
    EXPECT_EQ(occurrences(log(), "without a time step or a surface update interval"), 1);
}

TEST_F(PressureCorrectionEquation, LevelStorageWithoutItsArrayIsSkipped) {
    build({3, 0, 2, 2});
    // The array is missing because F 271 is set only after the build. The source must then fall
    // back to the flux defect.
    ASSERT_EQ(Csurfacework, nullptr);
    Fint(271) = 1;
    Freal(17) = 10.0;
    someFluxes();
    const std::vector<double> out = netOutflow();
    for (int round = 0; round < 2; ++round) {
        pressureSource();
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], -out[c], 1e-12);
    }
    EXPECT_EQ(occurrences(log(), "Warning: F 271 1 without the level changes of the surface algorithm"), 1);
}

TEST_F(PressureCorrectionEquation, SurfaceStorageOfTheLevelEquationBlocks) {
    build({2, 2, 2, 2});
    ASSERT_EQ(NoBlocks, 2);
    Fint(36) = 1;
    Fint(287, 1) = 7;
    Fint(105) = 10;
    Freal(17) = 5.0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[4][i][j] = 0.001 * (i + 2 * j) + 0.0003 * i * j;
    struct Case {
        const char* name;
        int flag1, flag2, derived1;
        double dt;
    };
    const Case cases[] = {
        {"block 1", 1, 0, 0, 5.0},
        {"both blocks", 1, 1, 0, 5.0},
        {"block 1 derived", 1, 1, 1, 5.0},
        {"steady", 1, 1, 0, 1e-20},
    };
    for (const Case& k : cases) {
        G26Flag[1] = k.flag1;
        G26Flag[2] = k.flag2;
        BlockTable[1].derived = k.derived1;
        Freal(17) = k.dt;
        pressureSource();
        for (int c = 1; c <= NoCells; ++c) {
            const int block = ix(c) < spec_.nx1 ? 1 : 2;
            // A block takes storage only with its flag set, not derived, and with a real time
            // step. Deriving block 1 must leave block 2 untouched.
            const bool on = k.dt > 1 && (block == 1 ? k.flag1 == 1 && k.derived1 == 0 : k.flag2 == 1);
            double expected = 0.0;
            if (on) {
                // The column's structured index and its four corner points.
                const int i = ix(c) < spec_.nx1 ? ix(c) + 2 : ix(c) + 3, j = iy(c) + 2;
                // The structured index skips one value between the blocks: columns 0 and 1 are i =
                // 2 and 3, columns 2 and 3 are i = 5 and 6.
                double** s = Surfaces[4];
                const double sum = s[i][j] + s[i - 1][j] + s[i][j - 1] + s[i - 1][j - 1];
                // 250 is 1000 / 4, which turns the corner sum into a mean. The divisor is F 105
                // (10) times the step of 5, and the column's share is split evenly over its cells.
                expected = -250.0 * sum * Barea[Cbedcell[c]] / (10 * 5.0) / spec_.nz;
            }
            EXPECT_NEAR(Csource[c], expected, 1e-12) << k.name << " cell " << c;
        }
    }
    EXPECT_EQ(occurrences(log(), "Warning: F 287 7 without a time step"), 1);
}

TEST_F(PressureCorrectionEquation, F284IsNotedOnce) {
    build({2, 0, 2, 2});
    Fint(284) = 2;
    pressureSource();
    pressureSource();
    EXPECT_EQ(occurrences(log(), "F 284 has no effect on the pressure correction\n"), 1);
}

TEST_F(PressureCorrectionEquation, FastPressureGradientIsExactForLinearAndQuadraticFields) {
    Fint(170) = 1;
    build({5, 0, 4, 3});
    ASSERT_NE(Csourcem, nullptr);
    struct Case {
        const char* name;
        int fifth;
        std::function<double(double, double, double)> p;
        // Expected gradient times volume at a cell (x the centre, ends: first or last along x).
        std::function<double(int c, int row)> expected;
    };
    const double dx = 1.0;
    const Case cases[] = {
        {"linear", 0, [](double x, double y, double z) { return 3.0 * x - 2.0 * y + 5.0 * z; },
         [](int c, int row) { return (row == 0 ? 3.0 : row == 1 ? -2.0 : 5.0) * Cvol[c]; }},
        {"linear one-sided", 1, [](double x, double y, double z) { return 3.0 * x - 2.0 * y + 5.0 * z; },
         [](int c, int row) { return (row == 0 ? 3.0 : row == 1 ? -2.0 : 5.0) * Cvol[c]; }},
        {"quadratic one-sided", 1, [](double x, double, double) { return x * x; },
         [](int c, int row) { return row == 0 ? 2.0 * Cxcenter[c] * Cvol[c] : 0.0; }},
        {"quadratic first order", 0, [](double x, double, double) { return x * x; },
         [&](int c, int row) {
             if (row != 0) return 0.0;
             // One-sided first-order differences at both ends of the x lines.
             const double slope = !Ccellw[c] ? 2.0 * Cxcenter[c] + dx : !Ccelle[c] ? 2.0 * Cxcenter[c] - dx
                                                                                  : 2.0 * Cxcenter[c];
             // For x squared with spacing 1 the central difference gives exactly 2x. The forward
             // one at the first cell gives 2x + 1 and the backward one at the last cell 2x - 1,
             // the error that F 69 5 removes.
             return slope * Cvol[c];
         }},
    };
    for (const Case& k : cases) {
        Fint(69, 5) = k.fifth;
        for (int c = 1; c <= NoCells; ++c) {
            Cpres[c] = k.p(Cxcenter[c], Cycenter[c], Czcenter[c]);
            // Starting from 1 shows that the gradient is subtracted from the first three rows, not
            // assigned, and that rows 3 and 4 stay as they were.
            for (int row = 0; row < 5; ++row) Csourcem[row][c] = 1.0;
        }
        pressureGradientFast();
        for (int c = 1; c <= NoCells; ++c) {
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(Csourcem[row][c], 1.0 - k.expected(c, row), 1e-9) << k.name << " row " << row << " cell " << c;
            EXPECT_EQ(Csourcem[3][c], 1.0);
            EXPECT_EQ(Csourcem[4][c], 1.0);
        }
    }
}

TEST_F(PressureCorrectionEquation, FastPressureGradientWithoutTheCoupledRowsIsSkipped) {
    build({2, 0, 2, 2});
    ASSERT_EQ(Csourcem, nullptr);
    // Without F 170 at the build there are no rows to write to. Both calls must return without
    // touching them and leave a single note.
    pressureGradientFast();
    pressureGradientFast();
    EXPECT_EQ(occurrences(log(), "the pressure gradient is not added"), 1);
}
