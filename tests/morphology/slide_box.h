// The box channel with its slide block (block record 2) for the slide tests:
// columns addressed by (ix, iy) under block 1's column (ix, iy), one level per
// grid point of the slide block's top, column tops set by moving the top
// cell.
#pragma once

#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/slides.h"

#include <functional>
#include <string>

class SlideBoxTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSlideState();
        Fint(236, 1) = 2;  // the slide levels and the eight plan layers are allocated
    }
    void TearDown() override {
        resetSlideState();
        PauseFlag = 0;
        CaseFolderTest::TearDown();
    }

    // Builds nx x ny slide columns of slideNz cells from bottom to 0, the
    // lowest non-erodible level at bottom everywhere.
    void build(int nx, int ny, int slideNz = 1, double dx = 1.0, double dy = 1.0, double bottom = -10.0) {
        shape_ = BoxGridShape();
        shape_.nx1 = nx;
        shape_.ny = ny;
        shape_.dx = dx;
        shape_.dy = dy;
        shape_.slideBlock = true;
        shape_.slideNz = slideNz;
        shape_.slideBottom = bottom;
        shape_.slideTop = 0.0;
        buildBoxGrid(shape_);
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) Surfaces[3][i][j] = bottom;
        for (int l = 1; l <= NoBedCells; ++l) {
            Bwaterlevel[l] = Bslide1[l] = 0;
            Bslide2[l] = 0;
            Bslideflag[l] = 0;
        }
    }
    int nx() const { return shape_.nx1; }
    int ny() const { return shape_.ny; }
    int firstBed() const { return BlockTable[2].bedstart; }
    int bed(int ix, int iy) const { return pointbed[ix + 2][iy + 2 + boxSlideShift(shape_)]; }
    int bottom(int ix, int iy) const { return boxSlideCell(shape_, ix, iy, 0); }
    int topCell(int ix, int iy) const { return boxSlideCell(shape_, ix, iy, shape_.slideNz - 1); }
    // Grid point (px, py) of the slide block's plan, 0..nx, 0..ny.
    double& pointLevel(int px, int py) { return zval[px + 1][py + 1 + boxSlideShift(shape_)][nk]; }
    double& factor(int ix, int iy) { return Surfaces[7][ix + 2][iy + 2 + boxSlideShift(shape_)]; }
    void setTop(int ix, int iy, double top) {
        const int c = topCell(ix, iy);
        Czcenter[c] = top - Ckdist[c];
    }
    double top(int ix, int iy) const {
        const int c = topCell(ix, iy);
        return Czcenter[c] + Ckdist[c];
    }
    // The top of every point from z(x, y), and of every column from the
    // mean of its corners.
    void shapeTop(const std::function<double(double, double)>& z) {
        for (int px = 0; px <= nx(); ++px)
            for (int py = 0; py <= ny(); ++py) pointLevel(px, py) = z(px * shape_.dx, py * shape_.dy);
        for (int ix = 0; ix < nx(); ++ix)
            for (int iy = 0; iy < ny(); ++iy)
                setTop(ix, iy, 0.25 * (pointLevel(ix, iy) + pointLevel(ix + 1, iy) + pointLevel(ix, iy + 1) +
                                       pointLevel(ix + 1, iy + 1)));
    }

    BoxGridShape shape_;
};
