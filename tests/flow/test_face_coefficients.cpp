// Convection-diffusion face coefficients: the power-law and second-order
// forms, the checked form, the non-conformal lists, the F 176 friction and
// the chunked OpenMP forms.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/face_coefficients.h"
#include "core/flow/stratification.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Side codes run 1 south, 2 east, 3 north, 4 west, 5 bottom, 6 top. Entry 0 is null, so a face
// side coded 0 must not be looked up and written through. The table is rebuilt at each call, so it
// holds whatever the global pointers point to at that moment.
double* firstArray(int side) {
    double* a[7] = {nullptr, Cas, Cae, Can, Caw, Cab, Cat};
    return a[side];
}
// Same side codes as firstArray. An entry may be null when the second-neighbour arrays do not
// exist, which is why coefficientArrays tests each of them before using it.
double* secondArray(int side) {
    double* a[7] = {nullptr, Cass, Caee, Cann, Caww, Cabb, Catt};
    return a[side];
}

// The six first-neighbour arrays come first and the second-neighbour ones follow if they exist.
// The time weighting test depends on this order: it scales the first 6 * NoCells values of a
// snapshot and leaves the rest.
std::vector<double*> coefficientArrays() {
    std::vector<double*> v{Cae, Caw, Can, Cas, Cat, Cab};
    for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb})
        if (a) v.push_back(a);
    return v;
}

// Every coefficient of every cell set to a value that no operation writes.
void presetCoefficients(double v = 42.0) {
    for (double* a : coefficientArrays())
        for (int c = 1; c <= NoCells; ++c) a[c] = v;
}

// All coefficients of cells 1..NoCells, array after array.
std::vector<double> snapshot() {
    std::vector<double> s;
    // Cells count from 1, so the copied range is a[1] to a[NoCells] and slot 0 stays out of every
    // comparison.
    for (double* a : coefficientArrays()) s.insert(s.end(), a + 1, a + NoCells + 1);
    return s;
}

bool bitwiseEqual(const std::vector<double>& a, const std::vector<double>& b) {
    // Compares bytes, not values: 0.0 and -0.0 count as different, and so does a change in the
    // last bit. The size test comes first because memcmp would otherwise read past the shorter
    // vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

void zeroFluxes() {
    for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
}

// Cgamma serves the east and north faces, Cgammaz the top and bottom ones. Needs the grid to be
// built, since the loop runs to NoCells.
void uniformViscosity(double lateral, double vertical) {
    for (int c = 1; c <= NoCells; ++c) {
        Cgamma[c] = lateral;
        Cgammaz[c] = vertical;
    }
}

// A deterministic spread of values in [lo, hi).
double spread(int i, double lo, double hi) {
    // The unsigned product wraps, so equal indexes give equal values in every run. The remainder
    // is at most 10006, which keeps the result below hi. For i = 1 it is 1637, so spread(1, 0, 1)
    // is about 0.1636; i = 0 gives lo itself.
    const unsigned h = static_cast<unsigned>(i) * 2654435761u;
    return lo + (hi - lo) * ((h >> 8) % 10007) / 10007.0;
}

// Made for log messages with exactly four %d fields; a format with another number or type of field
// does not fit the arguments. Text beyond 199 characters is cut.
std::string format(const char* fmt, int a, int b, int c, int d) {
    char buf[200];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// Fixture for a small box of equal cells. A test first sets the options that decide which arrays
// exist (K6Scheme[1], F 50, F 71, F 137), then calls build, then changes fluxes, viscosities or
// side codes for its own case.
class FaceCoefficients : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetFaceCoefficients();
        Equation = 2;  // a momentum equation with K 6 0
    }
    // dx 2, dy 1, dz 0.5: east faces 0.5 m2 over 2 m, north faces 1 m2 over
    // 1 m, top faces 2 m2 over 0.5 m.
    void build(int nx, int ny, int nz) {
        grid_.nx1 = nx;
        grid_.ny = ny;
        grid_.nz = nz;
        grid_.dx = 2.0;
        grid_.dy = 1.0;
        grid_.dz = 0.5;
        // The viscosities and fluxes are filled after this call because their loops take NoCells
        // and NoSurfaces from the new grid.
        buildBoxGrid(grid_);
        uniformViscosity(0.3, 0.02);
        zeroFluxes();
    }
    int cell(int ix, int iy, int iz) const { return boxCell(grid_, ix, iy, iz); }

    BoxGridShape grid_;
};

// Diffusion of the faces of the box above with Cgamma 0.3 and Cgammaz 0.02.
constexpr double DiffEast = 0.3 * 0.5 / 2.0;
// Viscosity times area over centre distance: 0.075 east, 0.3 north and 0.08 top. These are the
// coefficients expected at zero flux with all factors at 1.
constexpr double DiffNorth = 0.3 * 1.0 / 1.0;
constexpr double DiffTop = 0.02 * 2.0 / 0.5;

}  // namespace

// The weight by multiplications stays the fifth power to the last bits or so,
// and is zero from Peclet 10 on (also past the cap at 20).
TEST(PowerLawFunction, FifthPowerOfTheCappedBase) {
    for (double pe : {0.0, 1e-12, 0.3, 1.0, 2.5, 5.0, 7.77, 9.0, 9.999999}) {
        const double expected = std::pow(1.0 - 0.1 * pe, 5);
        // The tolerance is relative, under two units of double rounding. An absolute one would
        // mean nothing at Pe 9.999999, where the base is about 1e-7 and its fifth power about
        // 1e-35.
        EXPECT_NEAR(powerLawFunction(pe), expected, 4e-16 * expected) << "Pe " << pe;
    }
    // At Pe 10.5 the uncapped base would be -0.05 and its fifth power a small negative number, so
    // the exact zero shows that the base is cut off at 0.
    for (double pe : {10.0, 10.5, 20.0, 1e300}) EXPECT_EQ(powerLawFunction(pe), 0.0) << "Pe " << pe;
    EXPECT_EQ(powerLawFunction(0.0), 1.0);
}

// Puts a flux on one face at a time and checks both cells of that face. East and north faces keep
// their full diffusion at any Peclet number, while the top face is weighted by the power law, at
// Pe 5 by 0.5^5 = 0.03125.
TEST_F(FaceCoefficients, PowerLawFormByDirectionAndPeclet) {
    build(3, 3, 3);
    const int c = cell(1, 1, 1);
    struct Case {
        const char* name;
        int face;      // 0 east, 1 north, 2 top of the centre cell
        double peclet; // |F| / D
        double sign;
        double weight; // expected power-law factor of the diffusion
    };
    const Case cases[] = {
        {"east, no flux", 0, 0.0, 1.0, 1.0},
        {"east, Pe 5", 0, 5.0, 1.0, 1.0},
        {"east, Pe 30 reversed", 0, 30.0, -1.0, 1.0},
        {"north, Pe 12", 1, 12.0, 1.0, 1.0},
        {"north, Pe 0.5 reversed", 1, 0.5, -1.0, 1.0},
        {"top, no flux", 2, 0.0, 1.0, 1.0},
        {"top, Pe 5", 2, 5.0, 1.0, 0.03125},
        {"top, Pe 5 reversed", 2, 5.0, -1.0, 0.03125},
        {"top, Pe 10: pure upwind", 2, 10.0, 1.0, 0.0},
        {"top, Pe 25 reversed: pure upwind", 2, 25.0, -1.0, 0.0},
    };
    const int faces[3] = {Csurfe[c], Csurfn[c], Csurft[c]};
    const double diff[3] = {DiffEast, DiffNorth, DiffTop};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int f = faces[k.face];
        // Clears the flux that the previous case left on another face, so one face at a time
        // carries flow.
        zeroFluxes();
        presetCoefficients();
        // Chosen so that |F| / D is the wanted Peclet number: Pe 5 on the top face gives 5 * 0.08
        // = 0.4.
        const double F = k.sign * k.peclet * diff[k.face];
        Fflux[f] = F;
        faceCoefficients(FaceFirst, FaceLast);
        const double d = diff[k.face] * k.weight;
        // Positive flux runs from Fcell1 to Fcell2, and the cell receiving the flow takes the
        // convective part. For top at Pe 5, d = 0.08 * 0.03125 = 0.0025, so the lower cell gets
        // 0.0025 and the upper one 0.4025. Reversing the flux swaps the two.
        EXPECT_NEAR(firstArray(Ftype1[f])[Fcell1[f]], d + std::fmax(-F, 0.0), 1e-12);
        EXPECT_NEAR(firstArray(Ftype2[f])[Fcell2[f]], d + std::fmax(F, 0.0), 1e-12);
    }

    // Each cell's viscosity weighted by the distance from the face to the
    // other cell: c's centre lies 1.5 from the face (Fdist1, the half extent
    // of Fcell1), e's 0.5, so the face takes mostly e's viscosity.
    const int f = Csurfe[c], e = Ccelle[c];
    zeroFluxes();
    Fdist1[f] = 1.5;
    Fdist2[f] = 0.5;
    Cgamma[c] = 0.1;
    Cgamma[e] = 0.5;
    faceCoefficients(FaceFirst, FaceLast);
    // Face viscosity (0.05 + 0.75) / 2 = 0.4, times area 0.5 over distance 2 gives 0.1. Swapped
    // weights would give 0.05. The two distances still add up to dx, so the distance between
    // centres is unchanged.
    EXPECT_NEAR(Cae[c], (0.5 * 0.1 + 1.5 * 0.5) / 2.0 * 0.5 / 2.0, 1e-12);
}

// The fluxes stay zero, so the power-law weight is 1 and each coefficient is plain diffusion times
// the factor s. The factor depends on F 24 and the equation number together and acts alike in all
// three directions.
TEST_F(FaceCoefficients, EquationFactorFollowsTurbulenceModel) {
    build(3, 3, 3);
    const int c = cell(1, 1, 1);
    struct Case {
        int f24, equation;
        double s;
    };
    // With F 24 = 1 the factor starts at equation 4, and 3 still has 1. With 14 equation 5 gets
    // 1.5 but 6 does not. The entries for 0, 2 and 20 expect no factor.
    const Case cases[] = {
        {0, 1, 1.0},  {0, 5, 1.0},  {1, 1, 1.0},  {1, 3, 1.0},  {1, 4, 1.3900472616068946},
        {1, 5, 1.3900472616068946}, {1, 6, 1.3900472616068946}, {1, 9, 1.3900472616068946},
        {14, 1, 1.0}, {14, 5, 1.5}, {14, 6, 1.0}, {15, 2, 1.0}, {15, 5, 0.5}, {16, 7, 0.5},
        {2, 6, 1.0},  {20, 8, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("F 24 " + std::to_string(k.f24) + ", equation " + std::to_string(k.equation));
        Fint(24) = k.f24;
        Equation = k.equation;
        presetCoefficients();
        faceCoefficients(FaceFirst, FaceLast);
        EXPECT_NEAR(Cae[c], DiffEast * k.s, 1e-12 * k.s);
        EXPECT_NEAR(Can[c], DiffNorth * k.s, 1e-12 * k.s);
        EXPECT_NEAR(Cat[c], DiffTop * k.s, 1e-12 * k.s);
    }
}

TEST_F(FaceCoefficients, ConstantViscosityIgnoresTheCellValues) {
    build(3, 3, 3);
    const int c = cell(1, 1, 1);
    Fint(24) = 6;
    Freal(77, 1) = 2.5;
    Freal(77, 2) = 0.7;
    Equation = 5;
    // One face carries flow so that the two snapshots also compare a convective part.
    Fflux[Csurfn[c]] = 0.4;
    faceCoefficients(FaceFirst, FaceLast);
    EXPECT_NEAR(Cae[c], 2.5 * 0.5 / 2.0, 1e-12);
    EXPECT_NEAR(Cat[c], 0.7 * 2.0 / 0.5, 1e-12);
    const std::vector<double> first = snapshot();
    for (int i = 1; i <= NoCells; ++i) {
        Cgamma[i] = spread(i, 0.01, 50.0);
        Cgammaz[i] = spread(i + 7, 0.01, 50.0);
    }
    // Without this preset, a coefficient the second call fails to write would still hold the first
    // call's value and the comparison would pass.
    presetCoefficients();
    faceCoefficients(FaceFirst, FaceLast);
    EXPECT_TRUE(bitwiseEqual(snapshot(), first));
}

// Keeps the fluxes at zero and varies one option group at a time. Lateral and vertical
// coefficients are checked from both cells of a face, which must agree because no convective part
// separates them.
TEST_F(FaceCoefficients, StratificationAndMixingOptionsActBetweenStackedCells) {
    Fint(50) = 1;
    Fint(71) = 1;
    build(3, 3, 3);
    const int c = cell(1, 1, 1), above = Ccellt[c];
    // Stable: 10, 15, 20 degrees up every column.
    for (int i = 1; i <= NoCells; ++i) Cwq[0][i] = Ccellb[i] == 0 ? 10.0 : (Ccellt[i] == 0 ? 20.0 : 15.0);
    DampingCoefficient = 10.0;
    DampingExponent = -0.5;
    // Gives the two stacked cells a velocity difference, which goes into the damping together with
    // their temperature difference.
    Cxvel[above] = 0.2;
    // The expected value takes its damping from the same function, so this test checks where the
    // factor is applied, not how large it is.
    const double damping = stratificationDamping(c, above);
    // Guards the damped case: with a factor near 1 it could not be told from the undamped one.
    ASSERT_LT(damping, 0.99);
    struct Case {
        const char* name;
        int f71;
        double f76a, f76b, f72;
        double lateral, vertical;
    };
    // F 72 is a lower limit: 0.05 exceeds the vertical 0.02 and gives 0.2 instead of 0.08, but
    // leaves the lateral 0.3 alone. With F 71 = 3 the same F 72 value replaces the vertical
    // viscosity outright, so 0.01 lowers the coefficient to 0.04.
    const Case cases[] = {
        {"defaults", 0, 1.0, 1.0, 0.001, DiffEast, DiffTop},
        {"F 76 factors", 0, 0.5, 2.0, 0.001, 0.5 * DiffEast, 2.0 * DiffTop},
        {"F 71 1 damps vertical mixing", 1, 1.0, 2.0, 0.001, DiffEast, 2.0 * DiffTop * damping},
        {"F 71 3: molecular value between stacked cells", 3, 1.0, 1.0, 0.01, DiffEast, 0.01 * 2.0 / 0.5},
        {"F 72 raises a small viscosity", 0, 1.0, 1.0, 0.05, DiffEast, 0.05 * 2.0 / 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(71) = k.f71;
        Freal(76, 1) = k.f76a;
        Freal(76, 2) = k.f76b;
        Freal(72) = k.f72;
        presetCoefficients();
        faceCoefficients(FaceFirst, FaceLast);
        EXPECT_NEAR(Cae[c], k.lateral, 1e-12);
        EXPECT_NEAR(Caw[Ccelle[c]], k.lateral, 1e-12);
        EXPECT_NEAR(Cat[c], k.vertical, 1e-12);
        EXPECT_NEAR(Cab[above], k.vertical, 1e-12);
    }
}

TEST_F(FaceCoefficients, BoundaryFacesAndUnknownSideCodes) {
    build(3, 3, 3);
    Fint(176, 1) = 1;  // extra friction only where both cells exist
    // Velocities and friction coefficient are nonzero so that friction added at a boundary face
    // would show in the exact comparisons below.
    Freal(176, 2) = 0.5;
    for (int i = 1; i <= NoCells; ++i) Cxvel[i] = 1.0;
    const int bottom = cell(1, 1, 0), eastEdge = cell(2, 1, 1);
    const int bedFace = Csurfb[bottom], wallFace = Csurfe[eastEdge];
    ASSERT_EQ(Fcell1[bedFace], 0);
    ASSERT_EQ(Fcell2[wallFace], 0);
    Fflux[bedFace] = 0.4;
    Fflux[wallFace] = -0.3;
    presetCoefficients();
    faceCoefficients(FaceFirst, FaceLast);
    // Both fluxes enter the one existing cell: 0.4 from Fcell1 = 0 into the bottom cell, and -0.3
    // from Fcell2 = 0 back into the edge cell. The coefficient is the inflow alone, with no
    // diffusion and no friction.
    EXPECT_EQ(Cab[bottom], 0.4);
    EXPECT_EQ(Cae[eastEdge], 0.3);

    // A side code outside 1..6 writes nothing on that side.
    const int c = cell(1, 1, 1), f = Csurfe[c];
    Ftype1[f] = 7;
    Ftype2[f] = 0;
    presetCoefficients();
    faceCoefficients(FaceFirst, FaceLast);
    EXPECT_EQ(Cae[c], 42.0);
    EXPECT_EQ(Caw[Ccelle[c]], 42.0);
    // Shows that the call did work on the other faces, so the two untouched 42s come from the side
    // codes.
    EXPECT_NE(Can[c], 42.0);
}

// The weight 1 - F 61 must reach each cell once, however many faces or chunks touch it. Applied
// once per face it would already be 0.49 instead of 0.7 after two faces.
TEST_F(FaceCoefficients, TimeWeightingScalesEveryCellOncePerCall) {
    K6Scheme[1] = 1;  // second-neighbour arrays for the second-order runs
    build(4, 3, 3);
    for (int f = 1; f <= NoSurfaces; ++f)
        if (Fcell1[f] && Fcell2[f]) Fflux[f] = spread(f, -0.3, 0.3);
    // Only the first half of the faces: cells outside are weighted too.
    const int last = NoSurfaces / 2;
    // The chunked form takes no arguments and reads its range from FaceFirst and FaceLast, so the
    // global must match the range given to the serial call.
    FaceLast = last;
    Freal(61) = 0.3;

    // One run with the given time step, chunk count and equation; 0 chunks means the serial call.
    // A time step of 1e-20 stands for a steady run. The preset of 1.0 makes the weight directly
    // visible in cells that no face of the range reaches.
    auto run = [&](double timeStep, int chunks, int equation) {
        Freal(17) = timeStep;
        Fint(206) = chunks;
        Equation = equation;
        presetCoefficients(1.0);
        if (chunks > 0)
            faceCoefficientsChunked();
        else
            faceCoefficients(FaceFirst, last);
        return snapshot();
    };
    // Reference without time weighting. F 61 is set to 0 for this one run and put back to 0.3
    // before the runs that follow.
    const std::vector<double> steadyNoWeight = [&] {
        Freal(61) = 0.0;
        std::vector<double> s = run(1.0, 0, 2);
        Freal(61) = 0.3;
        return s;
    }();
    // Steady runs ignore F 61.
    EXPECT_TRUE(bitwiseEqual(run(1e-20, 0, 2), steadyNoWeight));
    std::vector<double> expected = steadyNoWeight;
    const size_t six = 6 * static_cast<size_t>(NoCells);
    // The second-neighbour values after the first six arrays are not scaled, since the weighting
    // applies to first neighbours.
    for (size_t i = 0; i < six; ++i) expected[i] *= 1.0 - 0.3;
    EXPECT_TRUE(bitwiseEqual(run(1.0, 0, 2), expected));
    EXPECT_TRUE(bitwiseEqual(run(1.0, 4, 2), expected));
    EXPECT_TRUE(bitwiseEqual(run(1.0, 3, 2), expected));
    EXPECT_EQ(Cae[NoCells], 1.0 - 0.3);  // a cell no face of the range reaches

    // The second-order form has no time weighting.
    const std::vector<double> secondSteady = run(1e-20, 0, 1);
    EXPECT_TRUE(bitwiseEqual(run(1.0, 0, 1), secondSteady));
    EXPECT_TRUE(bitwiseEqual(run(1.0, 4, 1), secondSteady));
    EXPECT_EQ(Cae[NoCells], 1.0);
}

namespace {

// Lines of five cells through the centre of a 5 x 5 x 5 box along x, y and z.
struct LineAxis {
    const char* name;
    int up, down;  // side codes toward the lower and the higher cell index of the line
    double diff;
};
// The codes are indexes into firstArray and secondArray: west and east for x, south and north for
// y, bottom and top for z.
const LineAxis Axes[3] = {{"x", 4, 2, DiffEast}, {"y", 1, 3, DiffNorth}, {"z", 5, 6, DiffTop}};

}  // namespace

// Fixture for flow along one line of cells, long enough to show an inflow end, cells with a full
// second-order stencil and an outflow end. K6Scheme[1] is set before build so that the
// second-neighbour arrays exist, and Equation 1 makes faceCoefficients use the second-order form.
class SecondOrderLines : public FaceCoefficients {
protected:
    void SetUp() override {
        FaceCoefficients::SetUp();
        K6Scheme[1] = 1;
        build(5, 5, 5);
        Equation = 1;
    }
    int lineCell(int axis, int k) const {
        return axis == 0 ? cell(k, 2, 2) : axis == 1 ? cell(2, k, 2) : cell(2, 2, k);
    }
    // Flux q along the line (negative: toward lower indexes), nothing elsewhere.
    void lineFlux(int axis, double q) {
        zeroFluxes();
        const int* toward[3] = {Csurfe, Csurfn, Csurft};
        // Five cells have four faces between them. The outer faces at both ends keep zero flux, so
        // the ends differ from the middle by their missing neighbours alone.
        for (int k = 0; k < 4; ++k) Fflux[toward[axis][lineCell(axis, k)]] = q;
    }
};

// Checks that faceCoefficients and secondOrderCoefficients give the same result on each axis in
// both flow directions. Expected values are written along the flow, so one set of formulas serves
// both signs.
TEST_F(SecondOrderLines, BothFormsWeightTheUpstreamCells) {
    const double q = 0.7;
    for (int form = 0; form < 2; ++form)
        for (int axis = 0; axis < 3; ++axis)
            for (double sign : {1.0, -1.0}) {
                const LineAxis& ax = Axes[axis];
                SCOPED_TRACE(std::string(form == 0 ? "faceCoefficients " : "secondOrderCoefficients ") + ax.name +
                             (sign > 0 ? " +" : " -"));
                lineFlux(axis, sign * q);
                presetCoefficients();
                if (form == 0)
                    faceCoefficients(FaceFirst, FaceLast);
                else
                    secondOrderCoefficients(FaceFirst, FaceLast);
                // Walk the line in the flow direction: n = 0 is the inflow end.
                const int upSide = sign > 0 ? ax.up : ax.down, downSide = sign > 0 ? ax.down : ax.up;
                for (int n = 0; n < 5; ++n) {
                    const int c = lineCell(axis, sign > 0 ? n : 4 - n);
                    SCOPED_TRACE("cell " + std::to_string(n) + " along the flow");
                    // With equal cells the upwind face value is 1.5 times the upstream cell minus
                    // 0.5 times the far cell. Cells 2 and 3 collect 1.5 q from their inflow face
                    // and 0.5 q from their outflow face. Cell 1 has a first-order inflow face, q +
                    // 0.5 q; cell 4 has no outflow face, so 1.5 q. For x this gives 1.475 in the
                    // middle and 1.125 at cells 1 and 4.
                    const double up = n == 0 ? 0.0 : n == 1 || n == 4 ? ax.diff + 1.5 * q : ax.diff + 2.0 * q;
                    // The inflow face of cell 1 has no far cell: first-order upwind.
                    const double upSecond = n <= 1 ? 0.0 : -0.5 * q;
                    EXPECT_NEAR(firstArray(upSide)[c], up, 1e-12);
                    EXPECT_NEAR(secondArray(upSide)[c], upSecond, 1e-12);
                    // Toward downstream there is diffusion alone, and in full: the vertical line
                    // has Pe 0.7 / 0.08 = 8.75, yet no power-law weight reduces it in this form.
                    EXPECT_NEAR(firstArray(downSide)[c], n == 4 ? 0.0 : ax.diff, 1e-12);
                    EXPECT_EQ(secondArray(downSide)[c], 0.0);
                }
            }
}

TEST_F(SecondOrderLines, UpwindWeightUsesUpstreamAndFarExtents) {
    lineFlux(0, 0.6);
    const int far = lineCell(0, 0), up = lineCell(0, 1), down = lineCell(0, 2);
    Cidist[up] = 1.0;
    Cidist[far] = 0.5;
    faceCoefficients(FaceFirst, FaceLast);
    // h = 2.5 / 1.5 = 1.667, against 1.5 for equal extents. The far coefficient becomes 0.6 *
    // -0.667 = -0.4. With the two extents exchanged h would be 1.333, so the unequal values reveal
    // a mix-up.
    const double h = (2.0 * 1.0 + 0.5) / (1.0 + 0.5);
    EXPECT_NEAR(Caww[down], 0.6 * (1.0 - h), 1e-12);
    // The upstream cell's coefficient toward its far neighbour: D + 0.6 from
    // its own first-order inflow face, plus 0.6 (h - 1).
    EXPECT_NEAR(Caw[up], DiffEast + 0.6 + 0.6 * (h - 1.0), 1e-12);
}

// Folding adds the second-neighbour coefficient to the first and clears it, so their sum stays D +
// 1.5 q. Along x with q = 0.7 the pair 1.475 and -0.35 becomes 1.125 and 0. The value 1 folds
// along x but not z, and 3 the reverse.
TEST_F(SecondOrderLines, F362FoldsSecondNeighboursIntoTheFirst) {
    struct Case {
        int f362;
        bool foldX, foldZ;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {3, false, true}};
    const double q = 0.7;
    for (const Case& k : cases) {
        SCOPED_TRACE("F 362 " + std::to_string(k.f362));
        Fint(362) = k.f362;
        for (int axis : {0, 2}) {
            lineFlux(axis, q);
            presetCoefficients();
            secondOrderCoefficients(FaceFirst, FaceLast);
            const bool fold = axis == 0 ? k.foldX : k.foldZ;
            const int c = lineCell(axis, 2);
            const int up = Axes[axis].up;
            EXPECT_NEAR(firstArray(up)[c], Axes[axis].diff + (fold ? 1.5 : 2.0) * q, 1e-12);
            EXPECT_NEAR(secondArray(up)[c], fold ? 0.0 : -0.5 * q, 1e-12);
        }
    }
}

// In this form the first cell of a face must see it on side 2, 3 or 6 and the second cell on 1, 4
// or 5. Each case puts one code from the other group on one side, with exit code -77 for the first
// cell and -78 for the second.
TEST_F(SecondOrderLines, WrongSideCodeEndsTheRun) {
    const int c1 = lineCell(0, 1), c2 = lineCell(0, 2), f = Csurfe[c1];
    struct Case {
        bool first;
        int side, code;
    };
    const Case cases[] = {{true, 1, -77}, {true, 4, -77}, {true, 5, -77},
                          {false, 2, -78}, {false, 3, -78}, {false, 6, -78}};
    for (const Case& k : cases) {
        const int keep1 = Ftype1[f], keep2 = Ftype2[f];
        (k.first ? Ftype1 : Ftype2)[f] = k.side;
        // The statement runs in a child process, so the test goes on after the exit and reads the
        // log the child wrote. A POSIX exit status keeps 8 bits, so a negative code cannot be
        // compared directly: -77 arrives as 179.
        EXPECT_EXIT(secondOrderCoefficients(FaceFirst, FaceLast), ::testing::ExitedWithCode(exitStatus(k.code)), "");
        EXPECT_NE(log().find(format("Error in second-order coefficients: face %d, cells %d %d, side code %d\n", f, c1,
                                    c2, k.side)),
                  std::string::npos);
        // The next case needs one wrong side at a time.
        Ftype1[f] = keep1;
        Ftype2[f] = keep2;
    }
}

// The checked form multiplies the diffusion by its factor twice, and one of the two is not allowed
// below F 72 / G', where G' is the viscosity after the lower limit F 72. Fluxes are zero except on
// the top face of c.
TEST_F(FaceCoefficients, CheckedFormAppliesTheFactorTwice) {
    build(3, 3, 3);
    const int c = cell(1, 1, 1);
    Equation = 5;
    const double pl5 = 0.03125;  // power law at Pe 5
    struct Case {
        const char* name;
        double gamma, gammaz, f76a, topPeclet;
        double east, top;  // expected diffusion toward east and top
    };
    const double top02 = 0.02 * 2.0 / 0.5, top05 = 0.5 * 2.0 / 0.5;
    // In the last case F 72 / G' = 0.001 / 0.02 = 0.05 exceeds the power law 0.03125 and replaces
    // it once: 0.05 * 0.03125 * 0.08 = 0.000125. In the case before, 0.001 / 0.5 = 0.002 is
    // smaller, so the power law counts twice. At 0.0004 the viscosity is first raised to 0.001,
    // which makes the ratio 1.
    const Case cases[] = {
        {"factor 1", 0.3, 0.02, 1.0, 0.0, DiffEast, top02},
        {"F 76 0.5 twice", 0.3, 0.02, 0.5, 0.0, 0.25 * DiffEast, top02},
        {"F 72 / G' = 1 wins over F 76", 0.0004, 0.02, 0.5, 0.0, 0.5 * 0.001 * 0.5 / 2.0, top02},
        {"power law twice", 0.3, 0.5, 1.0, 5.0, DiffEast, pl5 * pl5 * top05},
        {"F 72 / G' wins over the power law", 0.3, 0.02, 1.0, 5.0, DiffEast, 0.05 * pl5 * top02},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        uniformViscosity(k.gamma, k.gammaz);
        Freal(76, 1) = k.f76a;
        zeroFluxes();
        const double topDiff = k.gammaz * 2.0 / 0.5;
        const double down = k.topPeclet * topDiff;  // downward flux: into c from above
        // Negative flux on the top face of c enters c, so Cat[c] gets the inflow on top of the
        // diffusion and the upper cell's Cab keeps diffusion alone.
        Fflux[Csurft[c]] = -down;
        presetCoefficients();
        checkedCoefficients(FaceFirst, FaceLast);
        EXPECT_NEAR(Cae[c], k.east, 1e-12);
        EXPECT_NEAR(Cat[c], k.top + down, 1e-12);
        EXPECT_NEAR(Cab[Ccellt[c]], k.top, 1e-12);
    }
    // A face with a missing cell gives 0 there.
    EXPECT_EQ(Cab[cell(1, 1, 0)], 0.0);
}

// Unlike secondOrderCoefficients, which ends the run, the checked form logs a wrong side code,
// skips that one coefficient and goes on.
TEST_F(FaceCoefficients, CheckedFormReportsWrongOrientation) {
    build(3, 3, 3);
    Equation = 6;
    const int c = cell(1, 1, 1), e = Ccelle[c], f = Csurfe[c];
    Ftype1[f] = 1;
    presetCoefficients();
    checkedCoefficients(FaceFirst, FaceLast);
    EXPECT_NE(log().find(format("Error in coefficient1 computation, surface %d, cells %d %d, type %d, area 0.500000\n",
                                f, c, e, 1)),
              std::string::npos);
    EXPECT_EQ(Cae[c], 42.0);
    EXPECT_NEAR(Caw[e], DiffEast, 1e-12);   // the other side still gets its coefficient
    EXPECT_NEAR(Can[c], DiffNorth, 1e-12);  // and the run went on to later faces

    // Puts the first side right again and gives the second cell, which should see this face on
    // side 4, the wrong code. The message and the skipped coefficient must change sides too.
    Ftype1[f] = 2;
    Ftype2[f] = 2;
    presetCoefficients();
    checkedCoefficients(FaceFirst, FaceLast);
    EXPECT_NE(log().find(format("Error in coefficient2 computation, surface %d, cells %d %d, type %d, area 0.500000\n",
                                f, c, e, 2)),
              std::string::npos);
    EXPECT_NEAR(Cae[c], DiffEast, 1e-12);
    EXPECT_EQ(Caw[e], 42.0);
}

// A cell with several neighbours on one side keeps their coefficients in a list, and its single
// coefficient for that side becomes 0. Each neighbour still has its usual coefficient toward the
// listing cell. F 137 is set before build so that the lists exist.
TEST_F(FaceCoefficients, NonConformalSidesFirstOrder) {
    Fint(137) = 1;
    build(3, 3, 4);
    // Listing cell c with two neighbours: the column next to it, levels 0 and 1.
    struct Case {
        const char* name;
        int ix, iy;
        int** count;
        int*** nb;
        double*** list;
        int** face;       // neighbour's face toward c
        double** nbCoeff; // neighbour's coefficient toward c
        double** own;
        double out;       // flux sign from c to the neighbour
        double diff;
    };
    // The globals are held by address and read when a case runs. Positive flux runs toward higher
    // indexes, so it leaves the listing cell on the east and north sides but enters it on the west
    // and south; out carries that sign.
    const Case cases[] = {
        {"east", 0, 1, &CnoEast, &CnbEast, &CaEast, &Csurfw, &Caw, &Cae, 1.0, DiffEast},
        {"west", 2, 1, &CnoWest, &CnbWest, &CaWest, &Csurfe, &Cae, &Caw, -1.0, DiffEast},
        {"north", 1, 0, &CnoNorth, &CnbNorth, &CaNorth, &Csurfs, &Cas, &Can, 1.0, DiffNorth},
        {"south", 1, 2, &CnoSouth, &CnbSouth, &CaSouth, &Csurfn, &Can, &Cas, -1.0, DiffNorth},
    };
    const double peclet[2] = {2.0, 12.0}, dir[2] = {1.0, -1.0};
    // 0.8^5 = 0.32768, and 0 from Pe 10 on. Listed faces are weighted by the power law although
    // they are lateral, whereas ordinary lateral faces keep their full diffusion.
    const double weight[2] = {0.32768, 0.0};  // power law at Pe 2 and 12
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Removes the listing of the previous case, which would otherwise be computed along with
        // this one.
        for (int i = 1; i <= NoCells; ++i) CnoEast[i] = CnoWest[i] = CnoNorth[i] = CnoSouth[i] = 0;
        const int c = cell(k.ix, k.iy, 0), n0 = cell(1, 1, 0);
        (*k.count)[c] = 2;
        (*k.nb)[c][0] = n0;
        zeroFluxes();
        // Only the first neighbour is listed by number; the others follow it upward in the same
        // column, so n0 + j is level j. The flux sits on the neighbour's own face toward c.
        for (int j = 0; j < 2; ++j) Fflux[(*k.face)[n0 + j]] = dir[j] * peclet[j] * k.diff;
        presetCoefficients();
        faceCoefficients(FaceFirst, FaceLast);
        for (int j = 0; j < 2; ++j) {
            const double a = dir[j] * peclet[j] * k.diff, out = k.out * a;
            const double fj = weight[j] * k.diff;
            // East, level 0: out = 0.15 and fj = 0.024576, so the list holds 0.024576 and the
            // neighbour gets 0.174576. At level 1 the flux is -0.9 into c and the weight is 0, so
            // the list holds 0.9 and the neighbour 0.
            EXPECT_NEAR((*k.list)[c][j], std::fmax(-out, 0.0) + fj, 1e-12);
            EXPECT_NEAR((*k.nbCoeff)[n0 + j], std::fmax(out, 0.0) + fj, 1e-12);
        }
        EXPECT_EQ((*k.own)[c], 0.0);
    }
}

// One neighbour per branch. Levels 0 to 2 flow into c and differ in which cells lie around the
// neighbour, while level 3 flows out of c.
TEST_F(FaceCoefficients, NonConformalSidesSecondOrder) {
    Fint(137) = 1;
    K6Scheme[1] = 1;
    build(3, 3, 4);
    Equation = 1;
    // The second-neighbour list needs both F 137 and K6Scheme[1] set before build. A fatal check
    // stops the test before a null pointer is read.
    ASSERT_NE(CaaEast, nullptr);
    const int c = cell(0, 1, 0), n0 = cell(1, 1, 0);
    CnoEast[c] = 4;
    CnbEast[c][0] = n0;
    Ccellw[n0 + 1] = 0;  // no neighbour on the side facing c
    Ccelle[n0 + 2] = 0;  // no far cell
    const double a[4] = {-0.4, -0.5, -0.6, 0.3};
    for (int j = 0; j < 4; ++j) Fflux[Csurfw[n0 + j]] = a[j];
    presetCoefficients();
    // Called directly, not through faceCoefficients, so that the test sees what this step alone
    // writes.
    multiFaceCoefficients();
    auto fj = [&](int j) { return powerLawFunction(std::fabs(a[j]) / DiffEast) * DiffEast; };
    const double g = 1.5;  // equal extents of neighbour and far cell
    // Level 0 has a neighbour on the side facing c and takes the extra factor 1.33: 1.33 * 1.5 *
    // 0.4 = 0.798 plus diffusion. Level 1 lacks that cell and gets 1.5 * 0.5 = 0.75. Level 2 has
    // no far cell and falls back to first-order upwind.
    EXPECT_NEAR(CaEast[c][0], fj(0) + 1.33 * g * 0.4, 1e-12);
    EXPECT_NEAR(CaaEast[c][0], -(g - 1.0) * 0.4, 1e-12);
    EXPECT_NEAR(CaEast[c][1], fj(1) + g * 0.5, 1e-12);
    EXPECT_NEAR(CaaEast[c][1], -(g - 1.0) * 0.5, 1e-12);
    EXPECT_NEAR(CaEast[c][2], fj(2) + 0.6, 1e-12);
    EXPECT_EQ(CaaEast[c][2], 0.0);
    EXPECT_NEAR(CaEast[c][3], fj(3), 1e-12);  // downstream
    EXPECT_EQ(CaaEast[c][3], 0.0);
    EXPECT_EQ(Cae[c], 0.0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(Caw[n0 + j], 42.0);  // only the lists are written
}

TEST_F(FaceCoefficients, ExtraFrictionOptions) {
    build(3, 3, 3);
    const int c1 = cell(1, 1, 1), c2 = Ccelle[c1], f = Csurfe[c1];
    Cxvel[c1] = 0.6;
    Cxvel[c2] = 1.0;
    Cyvel[c1] = 0.4;
    Cyvel[c2] = 0.2;
    // The components are averaged over the two cells first and the magnitude taken afterwards:
    // means 0.8 and 0.3 give 0.854, and base is about 8.54.
    const double um = std::sqrt(0.8 * 0.8 + 0.3 * 0.3);
    const double base = 1000.0 * 0.5 * 0.02 * um;
    Freal(176, 2) = 0.02;
    const int b1 = Cbedcell[c1], b2 = Cbedcell[c2];
    Bformheight[b1] = 0.1;
    Bformheight[b2] = 0.3;
    Bdepth[b1] = 1.0;
    Bdepth[b2] = 3.0;
    // Mean bed form height over mean depth: 0.2 / 2 = 0.1, halved to 0.05.
    const double form = 0.5 * (0.1 + 0.3) / 4.0;
    struct Case {
        int option;
        double cab1, cab2;
        int type1;
        double expected;
    };
    // Options 1 and 3 act on lateral faces, and for option 1 types 5 and 6 are shown to give
    // nothing. Options 2 and 4 also need a zero Cab in at least one of the two cells. Options 3
    // and 4 multiply by the bed form factor. Options 0 and 5 add nothing.
    const Case cases[] = {
        {0, 0, 0, 2, 0.0},           {1, 1, 1, 2, base},         {1, 1, 1, 3, base},
        {1, 1, 1, 5, 0.0},           {1, 1, 1, 6, 0.0},          {2, 1, 1, 2, 0.0},
        {2, 0, 1, 2, base},          {2, 1, 0, 2, base},         {3, 1, 1, 2, base * form},
        {4, 1, 1, 2, 0.0},           {4, 1, 0, 2, base * form},  {5, 0, 0, 2, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("option " + std::to_string(k.option) + ", type " + std::to_string(k.type1));
        Fint(176, 1) = k.option;
        // Cab is an input here: the function reads it to decide whether options 2 and 4 apply, so
        // a test must set it before each call.
        Cab[c1] = k.cab1;
        Cab[c2] = k.cab2;
        Ftype1[f] = k.type1;
        EXPECT_NEAR(extraFaceFriction(f, c1, c2), k.expected, 1e-12);
    }
    Ftype1[f] = 2;

    // Without bed forms options 3 and 4 add nothing, with one log line.
    double* heights = Bformheight;
    // Takes the bed forms away for two calls; the saved pointer is put back right after them.
    Bformheight = nullptr;
    Fint(176, 1) = 3;
    EXPECT_EQ(extraFaceFriction(f, c1, c2), 0.0);
    Fint(176, 1) = 4;
    Cab[c1] = 0.0;
    EXPECT_EQ(extraFaceFriction(f, c1, c2), 0.0);
    Bformheight = heights;
    const std::string text = log();
    const size_t at = text.find("Warning: F 176");
    EXPECT_NE(at, std::string::npos);
    // Two calls lacked bed forms but one warning is expected, so the search from just behind the
    // first must find nothing.
    EXPECT_EQ(text.find("Warning: F 176", at + 1), std::string::npos);

    // In the coefficients: added to the diffusion of both cells.
    Fint(176, 1) = 1;
    faceCoefficients(FaceFirst, FaceLast);
    EXPECT_NEAR(Cae[c1], DiffEast + base, 1e-12);
    EXPECT_NEAR(Caw[c2], DiffEast + base, 1e-12);
}

// Solves steady flow through a single column with the computed coefficients and compares it with
// the exact solution. The cell Peclet numbers are F * 0.1, that is 0.5, 1 and 3.
TEST_F(FaceCoefficients, PowerLawReproducesTheExponentialProfile) {
    const int n = 40;
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 1;
    s.nz = n;
    s.dz = 0.1;
    grid_ = s;
    // Builds the box directly because build would force its own dx, dy and dz.
    buildBoxGrid(s);
    const double gamma = 1.0;  // area 1 m2: F / gamma is the inverse length scale
    for (const double F : {5.0, 10.0, 30.0}) {
        SCOPED_TRACE("flux " + std::to_string(F));
        uniformViscosity(gamma, gamma);
        zeroFluxes();
        // In a single column cell c + 1 lies above c, so this fills every inner face and leaves
        // the bottom and top of the column at zero.
        for (int c = 1; c < n; ++c) Fflux[Csurft[c]] = F;
        presetCoefficients(0.0);
        faceCoefficients(FaceFirst, FaceLast);
        // Tridiagonal solve with the end cells held at 0 and 1.
        std::vector<double> a(n + 1), b(n + 1), cc(n + 1), d(n + 1), phi(n + 1);
        for (int c = 1; c <= n; ++c) {
            if (c == 1 || c == n) {
                a[c] = 0;
                cc[c] = 0;
                b[c] = 1;
                d[c] = c == n ? 1.0 : 0.0;
            } else {
                // Each inner cell is the average of its two neighbours weighted by Cab and Cat.
                // Their sum serves as the diagonal because the same flux enters and leaves the
                // cell.
                a[c] = -Cab[c];
                cc[c] = -Cat[c];
                b[c] = Cab[c] + Cat[c];
                d[c] = 0;
            }
        }
        // Elimination runs upward, since each row uses the already reduced row below it; the back
        // substitution then runs downward from the fixed top value.
        for (int c = 2; c <= n; ++c) {
            const double m = a[c] / b[c - 1];
            b[c] -= m * cc[c - 1];
            d[c] -= m * d[c - 1];
        }
        phi[n] = d[n] / b[n];
        for (int c = n - 1; c >= 1; --c) phi[c] = (d[c] - cc[c] * phi[c + 1]) / b[c];
        const double z1 = Czcenter[1], L = Czcenter[n] - z1, k = F / gamma;
        double worst = 0;
        for (int c = 1; c <= n; ++c) {
            // The profile rises from 0 to 1 between the centres of the end cells, where the values
            // are held, so the length is 3.9 and not the full height of 4. Using expm1 keeps the
            // small values near the bottom accurate.
            const double exact = std::expm1(k * (Czcenter[c] - z1)) / std::expm1(k * L);
            worst = std::fmax(worst, std::fabs(phi[c] - exact));
        }
        EXPECT_LT(worst, 0.03);
    }
}

// The chunked forms must match the serial ones to the last bit. Floating-point sums depend on
// their order, so the contributions to a cell have to be added in the same order whatever the
// number of chunks.
TEST_F(FaceCoefficients, ChunkedFormsEqualTheSerialCall) {
    Fint(50) = 1;
    Fint(71) = 1;
    K6Scheme[1] = 1;
    build(7, 5, 4);
    for (int i = 1; i <= NoCells; ++i) {
        // The varied offsets give each field its own pattern. The viscosities start at 0.0005,
        // below the 0.001 used as the F 72 limit elsewhere, so that limit can come into play.
        Cgamma[i] = spread(i, 0.0005, 0.5);
        Cgammaz[i] = spread(i + 3, 0.0005, 0.05);
        Cxvel[i] = spread(i + 11, -1.0, 1.0);
        Cyvel[i] = spread(i + 13, -1.0, 1.0);
        Cwq[0][i] = spread(i + 17, 4.0, 25.0);
    }
    for (int f = 1; f <= NoSurfaces; ++f)
        if (Fcell1[f] && Fcell2[f]) Fflux[f] = spread(f + 19, -0.4, 0.4);
    Freal(176, 2) = 0.001;
    Freal(17) = 2.0;
    Freal(61) = 0.25;
    DampingCoefficient = 3.33;
    DampingExponent = -1.5;

    struct Case {
        const char* name;
        int equation, f176, f71;
        void (*serial)(int, int);
        void (*chunked)();
    };
    const Case cases[] = {
        {"power law, transient, damped, friction", 2, 1, 1, faceCoefficients, faceCoefficientsChunked},
        {"power law, friction near the bed", 2, 2, 0, faceCoefficients, faceCoefficientsChunked},
        {"second-order form", 1, 1, 1, faceCoefficients, faceCoefficientsChunked},
        {"secondOrderCoefficients", 1, 1, 1, secondOrderCoefficients, secondOrderCoefficientsChunked},
        {"checkedCoefficients", 5, 1, 1, checkedCoefficients, checkedCoefficientsChunked},
    };
    // The second range begins and ends inside the face numbering, so a chunked form that ignored
    // FaceFirst or FaceLast would differ from the serial call.
    const int ranges[2][2] = {{1, NoSurfaces}, {NoSurfaces / 3, NoSurfaces - 17}};
    for (const Case& k : cases)
        for (const auto& range : ranges) {
            SCOPED_TRACE(std::string(k.name) + ", faces " + std::to_string(range[0]) + ".." +
                         std::to_string(range[1]));
            Equation = k.equation;
            Fint(176, 1) = k.f176;
            Fint(71) = k.f71;
            FaceFirst = range[0];
            FaceLast = range[1];
            for (int chunks : {4, 3}) {
                Fint(206) = 0;
                presetCoefficients(0.125);
                k.serial(FaceFirst, FaceLast);
                const std::vector<double> serial = snapshot();
                Fint(206) = chunks;
                // Must be the same preset as before the serial call: coefficients that no face of
                // the range reaches keep it, and the friction near the bed reads Cab as input.
                presetCoefficients(0.125);
                k.chunked();
                EXPECT_TRUE(bitwiseEqual(snapshot(), serial)) << chunks << " chunks";
            }
        }
}
