// Export variables: the value of every letter at a cell, at a bed cell and at
// a grid point, the percentile diameter, the layer rule and the names.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/export_variables.h"

#include <cmath>
#include <string>

namespace {
namespace export_variables_test {

namespace {

// Radians to degrees, as 180 / 3.1415. The factor with the full pi is 57.29578, and angles
// expected from it would miss the tolerances used below.
constexpr double K = 57.29746936176985;

// Builds a record from the letter outwards. The braces set every field to zero first, so a field
// that is not passed on has a defined value.
ExportVariable rec(char letter, int level = 0, int size = 0, int subcode = 0) {
    ExportVariable r{};
    r.letter = letter;
    r.level = level;
    r.size = size;
    r.subcode = subcode;
    return r;
}

// A 3 x 3 x 4 box with a bed slope of 0.1, two sizes, three bed layers and
// every optional field allocated; the column (1, 1) carries hand-set values.
class ExportValues : public CaseFolderTest {
protected:
    // The options come before buildBoxGrid() because they decide which optional arrays exist;
    // ExportLettersOfArraysNotAllocated shows the same arrays as null without them. The values go
    // in last, through fill().
    void SetUp() override {
        CaseFolderTest::SetUp();
        nfractions = 2;
        Fint(134) = 3;
        Fint(50) = 3;
        Fint(153) = 1;
        Fint(248) = 1;
        Fint(262) = 1;
        Fint(274) = 1;
        Fint(277) = 1;
        Fint(371) = 1;
        Fint(433) = 1;
        Fint(417) = 1;
        Fint(115) = 1;
        Fint(201, 1) = Fint(201, 2) = Fint(201, 3) = 1;
        Fint(236) = 1;
        Fint(385) = 1;
        spec.nx1 = 3;
        spec.ny = 3;
        spec.nz = 4;
        spec.dz = 0.5;
        spec.slope = 0.1;
        buildBoxGrid(spec);
        // A fatal assertion inside buildBoxGrid() returns from that function only, so SetUp() has
        // to stop here itself before it reads the grid.
        ASSERT_FALSE(HasFatalFailure());
        // The cells of the column from the bottom up. The tests look at the second one, so a
        // letter that starts at the chosen cell differs from one that covers the whole column.
        for (int k = 0; k < 4; ++k) col[k] = boxCell(spec, 1, 1, k);
        c = col[1];
        b = Cbedcell[c];
        // Bed cell 0 means no bed cell, and the values below would then go into an element that
        // belongs to no column.
        ASSERT_GT(b, 0);
        i = Bkooi[b];
        j = Bkooj[b];
        fill();
    }

    // Nearly every field gets a number of its own, so a letter that reads the wrong array, size or
    // layer gives a visibly different result.
    void fill() {
        // The pairs are chosen for whole speeds, such as 3 and 4 for 5 in the bottom cell and 6
        // and 8 for 10 in the chosen cell.
        const double u[4] = {3, 6, 0, 4}, v[4] = {4, 8, 5, 3}, k[4] = {0.9, 0.2, 0.5, 0.3};
        for (int n = 0; n < 4; ++n) {
            Cxvel[col[n]] = u[n];
            Cyvel[col[n]] = v[n];
            Ckinen[col[n]] = k[n];
        }
        Cres_eps[c] = 0.11;
        Cres_u[c] = 0.3;
        Cres_v[c] = 0.4;
        Cres_k[c] = 0.13;
        Cpres_res[c] = 0.17;
        Cres_w[c] = 0.19;
        Cgammaz[c] = 0.023;
        Cgamma[c] = 0.029;
        Cepsilon[c] = 0.031;
        Cpres[c] = 1234.5;
        Czvel[c] = -0.07;
        Cporosity[c] = 0.35;
        Cstress[0][c] = 3.3;
        // The total equals the sum of the two sizes, 0.03 + 0.02, so the proportions at this cell
        // are 0.6 and 0.4.
        Cconc[0][c] = 0.05;
        Cconc[1][c] = 0.03;
        Cconc[2][c] = 0.02;
        Cwq[2][c] = 17.5;
        Croughness[c] = 0.07;
        Bgroundwater[b] = 1.25;
        Bedmove[b] = -0.003;
        Bformheight[b] = 0.12;
        Bslope[b] = -0.2;
        Bdefect[b] = 0.44;
        Broughness[b] = 0.05;
        Btracer[b] = 0.66;
        Bminwaterlevel[b] = 1.9;
        Bplastic[2][b] = 0.08;
        Bconc[2][b] = 0.004;
        Bsolidfraction[2][b] = 0.6;
        Bcohesion[2][b] = 55;
        const double thickness[4] = {1.5, 0.4, 0.8, 9.0};  // layer 3 lies above F 134 - 1
        // Element 0 of the second index is the thickness of the layer; the fractions of the sizes
        // start at 1.
        for (int l = 0; l < 4; ++l) BSedDistrib[l][0][b] = thickness[l];
        // Size 2 dominates layer 1 and size 1 dominates layer 2, so a result shows which of the
        // two layers was read.
        BSedDistrib[1][1][b] = 0.4;
        BSedDistrib[1][2][b] = 0.6;
        BSedDistrib[2][1][b] = 0.7;
        BSedDistrib[2][2][b] = 0.3;
        // The surfaces are stored by structured indices, not by bed cell number, which is why the
        // fixture keeps i and j.
        Surfaces[1][i][j] = 0.011;
        Surfaces[3][i][j] = -1.0;
        Surfaces[5][i][j] = 0.015;
        Surfaces[6][i][j] = 0.016;
        Surfaces[7][i][j] = 0.017;
        Diameter[1] = 0.004;
        Diameter[2] = 0.001;
        // The shared selection is size 2 and layer 2. Calls without an explicit selection use it,
        // and several tests change it.
        DisplaySize = 2;
        DisplayLayer = 2;
    }

    BoxGridShape spec;
    int col[4] = {};
    int c = 0, b = 0, i = 0, j = 0;
};

// Column (1, 1) spans x 1..2: mean bed -0.15 under a level surface at 2.
constexpr double Depth = 2.15;
// The column is divided into four equal cells of 2.15 / 4 = 0.5375, and Ckdist is half of that,
// 0.26875.
constexpr double HalfHeight = Depth / 8;  // Ckdist of each of the four cells

// Runs through the letters at the second cell from the bottom. Some read that cell alone (V: 10),
// some average the whole column (D: 25 / 4 = 6.25) and some start at the cell and go up (i: 3
// cells).
TEST_F(ExportValues, EveryCellLetterAtTheChosenCell) {
    struct Case {
        char letter;
        int subcode;
        double expected;
    };
    const double S = 25;  // speeds 5, 10, 5, 5
    // C is the angle between the bottom velocity (3, 4) and the top velocity (4, 3): (3 x 3 - 4 x
    // 4) / (5 x 5) = -7 / 25. The letter m takes k from the bottom cell, 300 x 0.9 = 270. The
    // letter o reads layer 1, where size 2 has 0.6, although layer 2 is selected. The letter h
    // divides by the height of the three cells from c upwards.
    const Case cases[] = {
        {'A', 0, 1e6 * S / 4 * Depth},
        {'B', 0, std::atan(0.1) * K},
        {'C', 0, std::asin(-7.0 / 25.0) * K},
        {'D', 0, 6.25},
        {'E', 0, 0.11},
        {'F', 0, S / (4 * std::sqrt(9.81 * Depth))},
        {'G', 0, 1.25},
        {'H', 0, 0.5},
        {'I', 0, 0.023},
        {'J', 0, 0.5},  // the 0.9 below c does not count
        {'K', 0, 0.13},
        {'L', 0, 0.8},
        {'M', 0, 0.0},
        {'N', 0, 0.6},
        {'O', 0, 0.004},
        {'P', 0, 0.35},
        {'Q', 0, 0.44},
        {'R', 0, 0.17},
        {'S', 0, 0.0},  // SlopeDisplayMode 0
        {'T', 0, 3.3},
        {'U', 0, -0.003},
        {'V', 0, 10.0},
        {'W', 0, 0.19},
        {'X', 0, 0.015},
        {'Y', 0, 0.2},
        {'Z', 102, 0.4},
        {'a', 0, 0.7 * 0.004 + 0.3 * 0.001},
        {'b', 0, 0.12},
        {'c', 0, 0.02},
        {'d', 0, 0.029},
        {'e', 0, 0.031},
        {'f', 0, 0.3},
        {'g', 0, 0.0},
        {'h', 0, 0.05 / (3 * 2 * HalfHeight)},
        {'i', 0, 3.0},
        {'j', 0, 55.0},
        {'k', 0, 0.2},
        {'l', 0, 1.5 + 0.4 + 0.8},
        {'m', 0, 300 * 0.9},
        {'n', 0, 0.0},
        {'o', 0, 2.0},
        {'p', 0, 1234.5},
        {'q', 0, 17.5},
        {'r', 0, 0.05},
        {'s', 0, 0.0},
        {'t', 0, 0.0},
        {'u', 0, 10.0},
        {'v', 0, 0.0},
        {'w', 0, -0.07},
        {'x', 0, 0.0},  // nk = 5 has no stencil
        {'y', 0, 0.0},
        {'z', 0, 0.0},
    };
    for (const Case& k : cases) {
        // The tolerance grows with the value because the letters differ widely in size: A is
        // 13437500 and allows about 0.013, while O is 0.004 and allows about 1e-9.
        EXPECT_NEAR(exportCellValue(k.letter, k.subcode, c), k.expected, 1e-9 * (1 + std::fabs(k.expected)))
            << k.letter;
    }
    // The explicit selection wins over the shared one.
    DisplaySize = 1;
    // Size 1 and layer 0 are now shared, so 0.3 can only come from the explicit size 2 in layer 2,
    // and 0.03 from the shared size 1.
    DisplayLayer = 0;
    EXPECT_DOUBLE_EQ(exportCellValueWith({2, 2}, 'f', 0, c), 0.3);
    EXPECT_DOUBLE_EQ(exportCellValue('c', 0, c), 0.03);
}

// Covers the fallbacks and modes that the main table leaves out: replacement values, ties, display
// modes and a column without height.
TEST_F(ExportValues, LetterVariants) {
    // r falls back to the cell roughness below 1e-15.
    Broughness[b] = 0;
    EXPECT_DOUBLE_EQ(exportCellValue('r', 0, c), 0.07);
    // The dominant size: a tie keeps the earlier size, nothing above 0 gives 0.
    BSedDistrib[1][1][b] = BSedDistrib[1][2][b] = 0.5;
    // Both sizes hold 0.5 in layer 1. A later size must be strictly larger to take over, so the
    // answer stays 1.
    EXPECT_DOUBLE_EQ(exportCellValue('o', 0, c), 1.0);
    BSedDistrib[1][1][b] = BSedDistrib[1][2][b] = 0;
    EXPECT_DOUBLE_EQ(exportCellValue('o', 0, c), 0.0);

    struct Mode {
        int mode;
        double expected;
    };
    // Four different values show which array each mode reads. Mode 1 uses Bangle2 and mode 2 uses
    // Bangle1; mode 3 returns Bangle3 unchanged, while the others turn a slope into degrees.
    Bangle1[b] = 2.0;
    Bangle2[b] = 0.5;
    Bangle3[b] = 33.0;
    Bangle4[b] = 0.75;
    const Mode modes[] = {{0, 0.0}, {1, std::atan(0.5) * K}, {2, std::atan(2.0) * K},
                          {3, 33.0}, {4, std::atan(0.75) * K}, {5, 0.0}};
    for (const Mode& m : modes) {
        SlopeDisplayMode = m.mode;
        EXPECT_NEAR(exportCellValue('S', 0, c), m.expected, 1e-12) << m.mode;
    }
    // The mode is a global, and other tests expect S to give 0 in mode 0.
    SlopeDisplayMode = 0;
    StressComponent = 12;
    // Row 12 is the last one stored, so this is the upper end of the valid range.
    Cstress[12][c] = -4.5;
    EXPECT_DOUBLE_EQ(exportCellValue('T', 0, c), -4.5);
    StressComponent = 13;  // beyond the stored rows
    EXPECT_DOUBLE_EQ(exportCellValue('T', 0, c), 0.0);
    StressComponent = 0;

    // h guards a column without height.
    for (int n = 0; n < 4; ++n) Ckdist[col[n]] = 0;
    EXPECT_TRUE(std::isfinite(exportCellValue('h', 0, c)));
    EXPECT_TRUE(std::isfinite(exportCellValue('F', 0, c)));
}

// The letter x weights the temperatures of a column with coefficients chosen by nk. The
// temperatures differ from cell to cell, so a shifted stencil changes the sum.
TEST_F(ExportValues, TemperatureGradientStencils) {
    const double T[4] = {10, 11, 13, 16};
    for (int n = 0; n < 4; ++n) Cwq[0][col[n]] = T[n];
    Cwq[0][0] = 2;  // element 0 is no cell: a stencil past the bottom cell reads nothing
    // Here nk serves only to choose the stencil. The grid keeps its four cells, and the old value
    // goes back at the end.
    const int saved = nk;
    struct Case {
        int nk;
        double expected;
    };
    // For nk 12 the sum starts at the top cell: -3.552 - 8.307 + 4.884 + 4.17 = -2.805. For nk 20
    // it starts one cell lower and uses 13, 11 and 10. An nk without a stencil gives 0.
    const Case cases[] = {
        {12, -0.222 * 16 - 0.639 * 13 + 0.444 * 11 + 0.417 * 10},
        {20, -0.1667 * 13 - 0.5 * 11 - 0.3333 * 10},
        {13, 0.0},
    };
    for (const Case& k : cases) {
        nk = k.nk;
        for (int n = 0; n < 4; ++n)  // the same at every cell of the column
            EXPECT_NEAR(exportCellValue('x', 0, col[n]), k.expected, 1e-12) << k.nk << " " << n;
    }
    nk = saved;
}

// Compares the sub-codes of Z through the two entry points. Several have a value at a cell but
// give 0 at a bed cell, and 105 is worked out differently by the two.
TEST_F(ExportValues, SubcodesOfZAtACellAndAtABedCell) {
    const int bottom = col[0];
    // At a cell, 105 adds the sizes in the bottom cell, 0.2 + 0.1 = 0.3. At a bed cell it returns
    // the stored total, 0.123. The mismatch makes the two paths visible.
    Cconc[0][bottom] = 0.123;  // a stale stored total
    Cconc[1][bottom] = 0.2;
    Cconc[2][bottom] = 0.1;
    // Proportions 0.6 and 0.4 of the suspended load: 0.4 of the way to the finer size.
    const double d50 = 0.6 * 0.004 + 0.4 * 0.001;
    struct Case {
        int subcode;
        double cell, bed;
    };
    // Sub-code 102 is the share of size 2 at the chosen cell, 0.02 / 0.05 = 0.4. The values 99 and
    // 108 lie just outside the known range and give 0.
    const Case cases[] = {
        {99, 0, 0},         {100, 0.016, 0}, {101, 0.017, 0}, {102, 0.4, 0}, {103, d50, 0},
        {104, 0.66, 0.66},  {105, 0.3, 0.123}, {106, 0.08, 0.08}, {107, 1.9, 1.9}, {108, 0, 0},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(exportCellValue('Z', k.subcode, c), k.cell, 1e-12) << k.subcode;
        EXPECT_NEAR(exportBedValue('Z', k.subcode, b), k.bed, 1e-12) << k.subcode;
    }
    // Btracer still holds 0.66, so the 0 comes from the switch and not from the data. The same
    // goes for F 417 and the plastic deposits below.
    Fint(433) = 0;
    EXPECT_DOUBLE_EQ(exportBedValue('Z', 104, b), 0.0);
    Fint(417) = 0;
    EXPECT_DOUBLE_EQ(exportBedValue('Z', 106, b), 0.0);
    EXPECT_DOUBLE_EQ(exportCellValue('Z', 106, c), 0.0);
}

// The bed-cell entry point has to agree with the cell one for letters that describe the bed, and
// differ where a letter depends on the water cells above it.
TEST_F(ExportValues, BedCellVariants) {
    // The bed letters read their bed cell as at a cell of the column.
    for (char letter : std::string("GLNOSUabfjlo")) {
        // The chosen cell lies above the bottom, so agreement here also shows that these letters
        // do not depend on the height at which the column is read.
        EXPECT_DOUBLE_EQ(exportBedValue(letter, 0, b), exportCellValue(letter, 0, c)) << letter;
    }
    // The bed cell covers all four cells of the column: (5 + 10 + 5 + 5) / 4 = 6.25.
    EXPECT_DOUBLE_EQ(exportBedValue('D', 0, b), 6.25);
    EXPECT_DOUBLE_EQ(exportBedValue('m', 0, b), 270.0);
    // r has no cell fallback.
    Broughness[b] = 0;
    EXPECT_DOUBLE_EQ(exportBedValue('r', 0, b), 0.0);
    EXPECT_DOUBLE_EQ(exportCellValue('r', 0, c), 0.07);
    // D starts at Bcellb: a bed cell pointing at the top cell averages that cell only.
    Bcellb[b] = col[3];
    EXPECT_DOUBLE_EQ(exportBedValue('D', 0, b), 5.0);
    // A dry bed cell has no bed shear, whatever element 0 holds: cell 0 is no cell.
    Ckinen[0] = 1;
    // Bcellb 0 marks the bed cell as dry. If element 0 were read as a cell, its k of 1 would give
    // a shear of 300 instead of 0.
    Bcellb[b] = 0;
    EXPECT_DOUBLE_EQ(exportBedValue('m', 0, b), 0.0);
    EXPECT_DOUBLE_EQ(exportCellValue('m', 0, c), 0.0);
    EXPECT_DOUBLE_EQ(exportCellValue('Z', 105, c), 0.0);
    // Nor has a dry bed cell a velocity, a depth or a cell count of its own,
    // while its bed letters keep their values.
    Cxvel[0] = Cyvel[0] = Ckdist[0] = 1;
    for (char letter : std::string("DAFiV")) EXPECT_DOUBLE_EQ(exportBedValue(letter, 0, b), 0.0) << letter;
    // The bed form height belongs to the bed and needs no water cell.
    EXPECT_DOUBLE_EQ(exportBedValue('b', 0, b), 0.12);
    Cxvel[0] = Cyvel[0] = Ckdist[0] = 0;
    // A cell outside every bed-cell column reads no bed cell 0.
    Cbedcell[c] = 0;
    Bformheight[0] = Bgroundwater[0] = 9;
    for (char letter : std::string("bGm")) EXPECT_DOUBLE_EQ(exportCellValue(letter, 0, c), 0.0) << letter;
    // The turbulent energy belongs to the cell itself, so it survives without a bed cell.
    EXPECT_DOUBLE_EQ(exportCellValue('k', 0, c), 0.2);
    Bformheight[0] = Bgroundwater[0] = 0;
    Ckinen[0] = 0;
}

// The third entry point works on grid points and reads bed, water level and stored surfaces there,
// not averages over a cell.
TEST_F(ExportValues, GridLetters) {
    // Grid point (2, 1) stands at x = 1: bed -0.1, water level 2.
    const int gi = 2, gj = 1;
    struct Case {
        char letter;
        double expected;
    };
    Surfaces[1][gi][gj] = 0.021;
    Surfaces[3][gi][gj] = -0.5;
    Surfaces[5][gi][gj] = 0.025;
    Surfaces[6][gi][gj] = 0.026;
    // The depth y is 2 - (-0.1) = 2.1, and the sediment thickness t is the bed above its base,
    // -0.1 - (-0.5) = 0.4. The letters k and Z have no value at a grid point and give 0.
    const Case cases[] = {{'y', 2.1}, {'z', -0.1}, {'v', 2.0}, {'s', 0.021}, {'t', 0.4},
                          {'M', 0.026}, {'X', 0.025}, {'k', 0.0}, {'Z', 0.0}};
    for (const Case& k : cases) EXPECT_NEAR(exportGridValue(k.letter, gi, gj), k.expected, 1e-12) << k.letter;
    // Outside the structured arrays.
    for (int bad : {-1, ni + 2, 1 << 30}) {
        // Each bad index is tried in both positions with a valid partner, so both range checks are
        // exercised. The point itself has the bed level -0.1, so a 0 shows that the index was
        // refused.
        EXPECT_DOUBLE_EQ(exportGridValue('z', bad, gj), 0.0);
        EXPECT_DOUBLE_EQ(exportGridValue('z', gi, bad), 0.0);
    }
}

// A selection beyond the stored data must give 0 and not read past an array. Each group of letters
// is tested with the one index it depends on, while the other stays valid.
TEST_F(ExportValues, SelectionsOutsideTheStoredDataGiveZero) {
    // Layers 0..3 are stored, sizes 0..2, constituents 0..2, Cstress rows 0..12.
    DisplayLayer = 4;
    for (char letter : std::string("LNafj")) EXPECT_DOUBLE_EQ(exportCellValue(letter, 0, c), 0.0) << letter;
    DisplayLayer = -1;
    for (char letter : std::string("LNafj")) EXPECT_DOUBLE_EQ(exportCellValue(letter, 0, c), 0.0) << letter;
    DisplayLayer = 2;
    // The layer is back in range, so only the size can cause the zeros that follow.
    DisplaySize = 3;
    for (char letter : std::string("cOfq")) EXPECT_DOUBLE_EQ(exportCellValue(letter, 0, c), 0.0) << letter;
    EXPECT_DOUBLE_EQ(exportCellValue('Z', 102, c), 0.0);
    EXPECT_DOUBLE_EQ(exportCellValue('Z', 106, c), 0.0);
    // Cell and bed-cell numbers outside the arrays.
    for (int bad : {-1, MaxCeller + UnstructuredSlack, 1 << 30}) {
        // The numbers tried are one below the first element, the first one past the end, and one
        // far outside.
        EXPECT_DOUBLE_EQ(exportCellValue('k', 0, bad), 0.0);
        EXPECT_DOUBLE_EQ(exportBedValue('G', 0, bad), 0.0);
    }
}

// Without the options, the letters of unallocated arrays give 0.
TEST_F(CaseFolderTest, ExportLettersOfArraysNotAllocated) {
    nfractions = 2;
    Fint(153) = 0;  // no residual fields
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 2;
    s.nz = 3;
    buildBoxGrid(s);
    ASSERT_FALSE(HasFatalFailure());
    // These checks secure the premise: if the arrays existed, a 0 could simply be a stored value
    // and the test would prove nothing.
    ASSERT_EQ(Cwq, nullptr);
    ASSERT_EQ(Bdefect, nullptr);
    ASSERT_EQ(Cres_u, nullptr);
    ASSERT_EQ(Cstress, nullptr);
    ASSERT_EQ(Cporosity, nullptr);
    // Five surfaces have the indices 0 to 4, so the surfaces 5, 6 and 7 behind X, M and the
    // sub-codes 100 and 101 do not exist.
    ASSERT_EQ(NoSurfaceLayers, 5);
    const int c = boxCell(s, 1, 1, 1);
    // Mode, size and layer are valid choices, so the zeros come from the missing arrays and not
    // from a selection out of range.
    SlopeDisplayMode = 1;
    DisplaySize = 1;
    DisplayLayer = 1;
    for (char letter : std::string("EGHKNPQRSTWXjqx")) {
        EXPECT_DOUBLE_EQ(exportCellValue(letter, 0, c), 0.0) << letter;
    }
    for (int sub : {100, 101, 104, 106, 107}) EXPECT_DOUBLE_EQ(exportCellValue('Z', sub, c), 0.0) << sub;
    EXPECT_DOUBLE_EQ(exportGridValue('M', 2, 2), 0.0);
    EXPECT_DOUBLE_EQ(exportGridValue('X', 2, 2), 0.0);
    SlopeDisplayMode = 0;
}

// The diameter comes from linear interpolation between mid-points. Counted from the finest size,
// the mid-point of a size is the sum of the finer fractions plus half its own. Before the first
// mid-point the finest diameter is returned, after the last the coarsest.
TEST(PercentileDiameter, Cases) {
    Diameter[1] = 0.008;
    Diameter[2] = 0.004;
    Diameter[3] = 0.002;
    Diameter[4] = 0.001;
    struct Case {
        const char* what;
        int n;
        double f[5];
        double p;
        double expected;
    };
    // With 0.8 in the finest size its mid-point is 0.4, already above p = 0.3, so the result is
    // 0.001. With three fractions of 0.2 the coarsest mid-point is 0.5, so p = 0.55 gives 0.008.
    const Case cases[] = {
        {"one size", 1, {0, 1.0}, 0.5, 0.008},
        {"all fractions 0", 4, {0, 0, 0, 0, 0}, 0.5, 0.008},
        {"finest above 2p", 4, {0, 0.05, 0.05, 0.1, 0.8}, 0.3, 0.001},
        // Mid-points from the finest: size 4 at 0.1, size 3 at 0.3, size 2 at 0.5.
        {"between mid-points", 4, {0, 0.4, 0.2, 0.2, 0.2}, 0.4, 0.5 * 0.002 + 0.5 * 0.004},
        {"on a mid-point", 4, {0, 0.4, 0.2, 0.2, 0.2}, 0.5, 0.004},
        {"below the coarsest mid-point", 3, {0, 0.2, 0.2, 0.2}, 0.55, 0.008},
        {"p equal to the sum, zero fractions at the stop", 3, {0, 0, 0, 0.5}, 0.5, 0.008},
    };
    for (const Case& k : cases) {
        const double d = percentileDiameter(k.f, k.n, k.p);
        // In the last case sizes 1 and 2 are empty and share the mid-point 0.5, so interpolating
        // between them would divide by 0.
        EXPECT_TRUE(std::isfinite(d)) << k.what;
        EXPECT_NEAR(d, k.expected, 1e-12) << k.what;
    }
}

// Both functions turn a level into a layer index. The section rule is level - 1 but not below 0.
// The VTK rule is the same, except that with F 134 at 2 it keeps the level: level 3 gives layer 3
// there, but 2 in a section.
TEST(ExportLayerRule, ByF134) {
    struct Case {
        int f134, level, vtk, section;
    };
    const Case cases[] = {{2, 0, 0, 0}, {2, 1, 1, 0}, {2, 3, 3, 2}, {3, 0, 0, 0}, {3, 1, 0, 0}, {3, 2, 1, 1}, {5, 4, 3, 3}};
    // There is no fixture around this test to set F 134 again, so the old value is kept and put
    // back.
    const int saved = Fint(134);
    for (const Case& k : cases) {
        Fint(134) = k.f134;
        EXPECT_EQ(vtkLayerOfLevel(k.level), k.vtk) << k.f134 << " " << k.level;
        EXPECT_EQ(sectionLayerOfLevel(k.level), k.section) << k.level;
    }
    Fint(134) = saved;
}

// Every name of the five families for level 4, size 2 and layer 1 (pct 50).
TEST_F(CaseFolderTest, ExportNamesOfEveryFamily) {
    struct Row {
        char letter;
        const char* name[5];  // 2D VTK, 3D VTK, cross-section VTK, Tecplot plan, Tecplot FE
    };
    // The strings are compared exactly, trailing spaces included. Layer 1 appears as 2 in names
    // that count layers from 1, such as D50_level_2, while the 3D name of f shows the index 1
    // itself. The letter # stands for an unknown one.
    const Row rows[] = {
        {'A', {"Reynolds_number", "Reynolds_number", "Reynolds_number", "Reynolds number", "Reynolds number"}},
        {'B', {"Error", "Bed_slope", "Bed_slope", "Bed slope ", "Bed slope "}},
        {'C', {"Secondary_current_angle", "Secondary_current_angle", "Secondary_current_angle",
               "Secondary current angle ", "Secondary current angle "}},
        {'D', {"Depth-averaged_velocity", "Depth-averaged_velocity", "Depth-averaged_velocity",
               "Depth-averaged velocity", "Depth-averaged velocity"}},
        {'E', {"Residual_epsilon_4", "Residual_epsilon", "Residual_epsilon", "Residual epsilon 4 ",
               "Residual epsilon 4 "}},
        {'F', {"Froude_number", "Froude_number", "Froude_number", "Froude number", "Froude number"}},
        {'G', {"Groundwater_level_[m]", "Groundwater_level_[m]", "Groundwater_level_[m]", "Error", "Error"}},
        {'H', {"Residual_horizontal_velocity_4", "Residual_horizontal velocity", "Residual_horizontal velocity",
               "Residual horizontal velocity 4 ", "Residual horizontal velocity 4 "}},
        {'I', {"Error", "Error", "Error", "Eddy-viscosity-vert4 ", "Eddy-viscosity-vert 4 "}},
        {'J', {"Max_kinetic_energy", "Error", "Error", "Error", "Error"}},
        {'K', {"Residual_k_4", "Residual_k", "Residual_k", "Residual k 4 ", "Residual k 4 "}},
        {'L', {"Sediment_layer_thickness_level_2", "Top_sediment_layer_thickness", "Top_sediment_layer_thickness",
               "Sediment layer 4 thickness", "Top sediment layer thickness"}},
        {'M', {"Sediment_slide_elevation_changes_[m]", "Sediment_slide_elevation_changes_[m]",
               "Sediment_slide_elevation_changes_[m]", "Error", "Error"}},
        {'N', {"Bed_sediment_fraction_layer_4", "Error", "Error", "Bed solid fraction layer 4 ", "Error"}},
        {'O', {"Potential_sediment_concentration_2", "Potential bed concentration", "Potential bed concentration",
               "Potential bed concentration ", "Potential bed concentration "}},
        {'P', {"Porosity_4", "Porosity", "Porosity", "Porosity 4 ", "Porosity 4 "}},
        {'Q', {"Error", "Error", "Error", "Error", "Error"}},
        {'R', {"Residual_pressure_4", "Residual_pressure", "Residual_pressure", "Residual pressure 4 ",
               "Residual pressure 4 "}},
        {'S', {"Error", "Error", "Error", "Error", "Error"}},
        {'T', {"Error", "Error", "Error", "Error", "Error"}},
        {'U', {"Bed_movement_in_time_step_[m]", "Bed_movement_in_time_step_[m]", "Bed_movement_in_time_step_[m]",
               "Error", "Error"}},
        {'V', {"Horiz_velocity", "Horiz_velocity", "Horiz_velocity", "Horiz. velocity", "Horiz. velocity"}},
        {'u', {"Horiz_velocity", "Horiz_velocity", "Horiz_velocity", "Horiz. velocity", "Horiz. velocity"}},
        {'W', {"Residual_vertical_velocity_4", "Residual_vertical velocity", "Residual_vertical velocity",
               "Residual vertical velocity 4 ", "Residual vertical velocity 4 "}},
        {'X', {"Bed_movement_averaged_[m]", "Averaged_bed_movements_[m]", "Averaged_bed_movements_[m]", "Error",
               "Error"}},
        {'Y', {"Error", "Error", "Error", "Error", "Error"}},
        {'a', {"D50_level_2", "D50_level2", "D50_level2", "D50 level 4", "D50 layer 2"}},
        {'b', {"Bed_form_height", "Bed_form_height", "Bed_form_height", "Bed form height", "Bed form height"}},
        {'c', {"Sediment_conc_lev_4_size_2", "Sediment_conc_size_2", "Sediment_conc_size_2",
               "Sediment conc. lev 4 size 2", "Sediment conc. lev 4 size 2"}},
        {'d', {"Eddy-viscosity_4", "Eddy-viscosity", "Eddy-viscosity", "Eddy-viscosity-horiz 4 ",
               "Eddy-viscosity-horiz 4 "}},
        {'e', {"Epsilon", "Epsilon", "Epsilon", "Epsilon", "Epsilon"}},
        {'f', {"Bed_sediment_fraction_layer_4_size_2", "Bed_sediment_fraction_layer_1_size_2",
               "Bed_sediment_fraction_layer_1_size_2", "Bed sediment fraction, size 2, level 4",
               "Bed sediment fraction, size 2"}},
        {'g', {"Error", "Error", "Error", "Error", "Water_level"}},
        {'h', {"Roughness/Depth", "Roughness/Depth", "Roughness/Depth", "Roughness/Depth", "Roughness/Depth"}},
        {'i', {"No_cells_vertical_direction", "No_cells_vertical_direction", "No_cells_vertical_direction",
               "No. cells vertical direction", "No_cells vertical direction"}},
        {'j', {"Bed_cohesion_2", "Bed_cohesion_2", "Error", "Error", "Error"}},
        {'k', {"Turbulent_k_4", "Turbulent_k", "Turbulent_k", "Turbulent k 4 ", "Turbulent k 4 "}},
        {'l', {"Bed_sediment_thickness", "Bed_sediment_thickness", "Bed_sediment_thickness",
               "Bed sediment thickness", "Bed sediment thickness"}},
        {'m', {"Bed_shear", "Bed_shear", "Bed_shear", "Bed shear", "Bed_shear"}},
        {'n', {"Error", "Error", "Error", "Error", "Error"}},
        {'o', {"Error", "Error", "Error", "Maximum size fraction ", "Error"}},
        {'p', {"Pressure_4", "Pressure", "Pressure", "Pressure 4 ", "Pressure_4 "}},
        {'q', {"Water_Quality_4 ", "Water_Quality_2 ", "Water_Quality_2 ", "Water Quality 4 ", "Water Quality 4 "}},
        {'r', {"Roughness", "Roughness", "Roughness", "Roughness", "Roughness"}},
        {'s', {"Bed_movement", "Bed_movement", "Bed_movement", "Bed movement", "Bed movement"}},
        {'t', {"Sediment_thickness", "Sediment_thickness", "Sediment_thickness", "Sediment thickness",
               "Sediment thickness"}},
        {'v', {"Water_level", "Water_level", "Water_level", "Water level", "Water level"}},
        {'w', {"Uz_4", "Uz", "Uz", "Uz 4 ", "Uz 4 "}},
        {'x', {"Temperature_gradient", "Temperature_gradient", "Temperature_gradient", "Temperature gradient",
               "Temperature gradient"}},
        {'y', {"Depth", "Depth", "Depth", "Depth", "Depth"}},
        {'z', {"Bed_level", "Bed_level", "Bed_level", "Bed level", "Bed level"}},
        {'#', {"Error", "Error", "Error", "Error", "Error"}},
    };
    // The order must match the columns of Row::name, since both are read with the same index.
    const ExportFamily families[5] = {ExportFamily::Vtk2D, ExportFamily::Vtk3D, ExportFamily::VtkSection,
                                      ExportFamily::TecplotPlan, ExportFamily::TecplotFE};
    // The percentile is part of the names for the letter a: 0.5 gives the 50 in D50.
    Freal(265) = 0.5;
    for (const Row& row : rows)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(exportVariableName(families[k], rec(row.letter, 4, 2), 1), row.name[k])
                << row.letter << " family " << k;

    // Z by sub-code: only the VTK files name it.
    struct ZCase {
        int subcode;
        const char* vtk2d;
        const char* vtk3d;
    };
    // The names of sub-codes 104 and 106 depend on these two switches, so both are on for the
    // table and are changed after it.
    Fint(433) = 1;
    Fint(417) = 1;
    const ZCase zcases[] = {{100, "Error", "Averaged_secondary_current[]"}, {101, "Error", "Error"},
                            {102, "Error", "Fraction_size_2_[]"}, {103, "Error", "D50_of_concentration"},
                            {104, "Tracer_fractions", "Tracer_fraction"}, {105, "Bed_concentration", "Bed_concentration"},
                            {106, "Plastic_deposits", "Error"}, {107, "Bminwaterlevel", "Bminwaterlevel"},
                            {500, "Error", "Error"}};
    for (const ZCase& z : zcases) {
        const ExportVariable r = rec('Z', 4, 2, z.subcode);
        EXPECT_EQ(exportVariableName(ExportFamily::Vtk2D, r, 1), z.vtk2d) << z.subcode;
        EXPECT_EQ(exportVariableName(ExportFamily::Vtk3D, r, 1), z.vtk3d) << z.subcode;
        EXPECT_EQ(exportVariableName(ExportFamily::VtkSection, r, 1), "Error");
        EXPECT_EQ(exportVariableName(ExportFamily::TecplotPlan, r, 1), "Error");
    }
    // With F 433 at 2 the tracer loses its name, so being nonzero is not enough.
    Fint(433) = 2;
    Fint(417) = 0;
    EXPECT_EQ(exportVariableName(ExportFamily::Vtk2D, rec('Z', 0, 0, 104), 1), "Error");
    EXPECT_EQ(exportVariableName(ExportFamily::Vtk2D, rec('Z', 0, 0, 106), 1), "Error");

    // The percentile number: integer part of 100 x F 265, two places wide.
    Freal(265) = 0.05;
    EXPECT_EQ(exportVariableName(ExportFamily::Vtk3D, rec('a', 0, 0), 0), "D 5_level1");
    // In double arithmetic 100 x 0.29 comes to slightly less than 29, and cutting it off directly
    // would give 28. The name must still say 29. It shows level 7 because the Tecplot plan name
    // uses the level and not the layer.
    Freal(265) = 0.29;
    EXPECT_EQ(exportVariableName(ExportFamily::TecplotPlan, rec('a', 7, 0), 0), "D29 level 7");
    // The result is 99, not 100, because 99.9 is cut off and not rounded.
    Freal(265) = 0.999;
    EXPECT_EQ(exportVariableName(ExportFamily::TecplotFE, rec('a', 0, 0), 3), "D99 layer 4");

    // The layer comes from DisplayLayer when not given; Tecplot entries are quoted.
    DisplayLayer = 5;
    // Without a layer argument the shared layer 5 is used, and the name counts from 1, hence 6.
    EXPECT_EQ(exportVariableName(ExportFamily::Vtk2D, rec('j', 0, 0)), "Bed_cohesion_6");
    // The entry brings its own leading comma, so it can be appended to a variable list that
    // already has a first name.
    EXPECT_EQ(tecplotVariableEntry(ExportFamily::TecplotPlan, rec('K', 3, 0)), ",\"Residual k 3 \"");
}

}  // namespace

}  // namespace export_variables_test
}  // namespace
