/*
 * Builds a small valley-shaped grid, turns it into the unstructured tables and prints checks,
 * cells, faces and depths to read by eye; the one assertion is on the result of Unstructure.
 */
#include "grid/depth_grid_case.h"
#include "grid/column_grid.h"
#include "support/case_folder.h"
#include "core/grid/cell_sides.h"
#include "core/grid/unstructure.h"
#include "core/grid/grid_checks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include <cmath>
#include <cstdio>
class DbgH29 : public CaseFolderTest {};
TEST_F(DbgH29, Valley) {
    Fint(64) = 10;
    allocateGridArrays(13, 8, 11);
    NoBlocks = 1;
    // The surface is lowest near y = 5 and rises 0.48 per unit of y to either side: at x = 0, y =
    // 0 it gives 8.2 + 2.4 = 10.6.
    fillBlockPoints(setDepthBlock(1, 2, 11, 2, 6), 0.0, 10, 2, 10.0, [](double x, double y) {
        return 8.2 - 0.012 * x + 0.48 * std::fabs(y - 5.0) + 0.05 * std::sin(0.3 * x + y); });
    ASSERT_EQ(Unstructure(), 1);
    setFaceTables();
    // Taken just before checkGrid, so that only the lines it logs are printed.
    auto before = logSize();
    checkGrid();
    for (auto& l : logLinesSince(before)) printf("%s\n", l.c_str());
    for (int c : {10, 11, 21}) {
        printf("cell %d: nb s%d e%d n%d w%d b%d t%d\n", c, Ccells[c], Ccelle[c], Ccelln[c], Ccellw[c], Ccellb[c], Ccellt[c]);
        for (int m = 1; m <= 8; ++m) { int p = cornerPoint(m)[c]; printf("  corner %d: p%d (%g %g %g)\n", m, p, Px[p], Py[p], Pz[p]); }
        for (int s = 1; s <= 6; ++s) { int f = faceOf(s)[c]; printf("  face side %d: f%d cells %d %d pts %d %d %d %d area %g\n", s, f, Fcell1[f], Fcell2[f], Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f], Fareas[f]); }
    }
    for (int i = 1; i <= 11; ++i) { for (int j = 1; j <= 6; ++j) printf("%6.3f ", zval[i][j][nk]-zval[i][j][1]); printf("\n"); }
    // Slot 0 of zval is cast because %d needs an int.
    for (int j = 2; j <= 6; ++j) { for (int i = 2; i <= 11; ++i) printf("%3d/%2d ", (int)zval[i][j][0], activeij[i][j]); printf("\n"); }
}
