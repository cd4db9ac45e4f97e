// Bank erosion terms at the middle column of a 3 x 3-column box whose south
// neighbour column is dry. The flow turns between the bed and the surface
// (bottom cells u = 0.6 + 0.1 ix + 0.05 iy, v = 0.1 + 0.02 ix; top cells
// u = 0.9 + 0.1 ix, v = -0.15 + 0.03 iy), so that the near-bed flow is turned
// towards the bank side; mirroring v turns it away. The bank cell's bed face
// is 35 degrees steep with an area of 1.2 m2; the cell holds 0.5 m3, the
// column is 1 m deep.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/bank_erosion.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class BankErosion : public CaseFolderTest {
protected:
    BoxGridShape shape;

    // Column (ix, iy) is bed cell ix * 3 + iy + 1.
    int bank() const { return 1 * shape.ny + 1 + 1; }

    void build(int levels, bool mirrored) {
        shape.nx1 = 3;
        shape.ny = 3;
        shape.nz = levels;
        buildBoxGrid(shape);
        BlockTable[1].active = 1;
        for (int ix = 0; ix < 3; ++ix)
            for (int iy = 0; iy < 3; ++iy)
                for (int iz = 0; iz < levels; ++iz) {
                    const int c = boxCell(shape, ix, iy, iz);
                    const bool top = iz == levels - 1 && levels > 1;
                    Cxvel[c] = top ? 0.9 + 0.1 * ix : 0.6 + 0.1 * ix + 0.05 * iy;
                    Cyvel[c] = (top ? -0.15 + 0.03 * iy : 0.1 + 0.02 * ix) * (mirrored ? -1 : 1);
                }
        dry(1, 0);
        const int f = Csurfb[Bcellb[bank()]];
        Fvecz[f] = std::cos(35 * 3.14159265358979323846 / 180);
        Fareas[f] = 1.2;
        Freal(26) = 0.5;
        Freal(17) = 10;
    }

    // A dry column holds no cells: its cells leave the neighbour links.
    void dry(int ix, int iy) {
        zval[ix + 2][iy + 2][0] = 0;
        Bcellb[ix * shape.ny + iy + 1] = 0;
        for (int iz = 0; iz < shape.nz; ++iz) {
            const int c = boxCell(shape, ix, iy, iz);
            if (Ccelln[c]) Ccells[Ccelln[c]] = 0;
            if (Ccells[c]) Ccelln[Ccells[c]] = 0;
            if (Ccelle[c]) Ccellw[Ccelle[c]] = 0;
            if (Ccellw[c]) Ccelle[Ccellw[c]] = 0;
        }
    }
};

}  // namespace

TEST_F(BankErosion, TermsByOptionAgainstHandComputation) {
    struct Case {
        const char* what;
        int levels;
        bool mirrored;
        int f214;
        double f214angle, f214slope, f214speed2, f214speed;
        int f215;
        double f215weight;
        int f216;
        double f216angle;
        int f217;
        double f217rate, f217angle;
        double ms, mc, ac;
    };
    const Case cases[] = {
        {"turned towards the bank, weighted multipliers and face addend", 2, false, 2, 20, 0.5, 0.8, 0.3, 1, 2, 2, 25,
         1, 1e-4, 30, 1.550020837454463, 1.0031399575958333, 0.004650887236960133},
        {"turned towards the bank, plain multipliers and weighted retreat", 2, false, 1, 10, 0.5, 0.8, 0.3, 2, 1.5,
         5, 25, 1, 1e-4, 30, 6.521794870000677, 1.344038767731488, 0.46357950452696306},
        {"turned away from the bank", 2, true, 2, 20, 0.5, 0.8, 0.3, 1, 2, 2, 25, 1, 1e-4, 30, 1, 1, 0},
        {"no column with a cell above the bottom cell: no turning", 1, false, 2, 20, 0.5, 0.8, 0.3, 1, 2, 2, 25, 1,
         1e-4, 30, 1, 1, 0},
        {"multipliers without weights", 2, false, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},
        {"face flatter than the F 216 angle", 2, false, 0, 0, 0, 0, 0, 0, 0, 1, 40, 0, 0, 0, 1, 1, 0},
        {"face flatter than the F 217 angle", 2, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1e-4, 40, 1, 1, 0},
        {"face steeper than the F 217 angle", 2, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1e-4, 30, 1, 1,
         0.00041994558620600455},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCaseState();
        build(k.levels, k.mirrored);
        Fint(214, 1) = k.f214;
        Freal(214, 2) = k.f214angle;
        Freal(214, 3) = k.f214slope;
        Freal(214, 4) = k.f214speed2;
        Freal(214, 5) = k.f214speed;
        Fint(215, 1) = k.f215;
        Freal(215, 2) = k.f215weight;
        Fint(216, 1) = k.f216;
        Freal(216, 2) = k.f216angle;
        Fint(217, 1) = k.f217;
        Freal(217, 2) = k.f217rate;
        Freal(217, 3) = k.f217angle;
        double ms = 0, mc = 0, ac = -1;
        bankErosionTerms(bank(), &ms, &mc, &ac);
        EXPECT_NEAR(ms, k.ms, 1e-12 * k.ms);
        EXPECT_NEAR(mc, k.mc, 1e-12 * k.mc);
        EXPECT_NEAR(ac, k.ac, 1e-12 * k.ac);
    }
}

TEST_F(BankErosion, NoTermsAwayFromTheBank) {
    build(2, false);
    Fint(214, 1) = 1;
    Freal(214, 3) = 0.5;
    Fint(216, 1) = 1;
    // The north-east corner column has no dry neighbour; bed cell 0 is none.
    for (int b : {3 * 3, 0}) {
        double ms = 0, mc = 0, ac = -1;
        bankErosionTerms(b, &ms, &mc, &ac);
        EXPECT_EQ(ms, 1) << b;
        EXPECT_EQ(mc, 1) << b;
        EXPECT_EQ(ac, 0) << b;
    }
}
