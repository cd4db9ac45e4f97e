// A small plan for the grid editor's tests: G 1 of 12 x 10 x 3, block 1 with
// grid points i 1..5, j 1..4 on a 10 m lattice (x = 10 i, y = 10 j), the
// editor state cleared, and geodata points owned by the test.
#pragma once

#include "support/case_folder.h"

#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "gui/common/canvas.h"
#include "gui/main/editor_state.h"
#include "gui/main/grid_editor_state.h"

#include <string>
#include <vector>

inline void resetGridEditorState() {
    PickedI = PickedJ = 0;
    CornerMode = 0;
    AddGeodataMode = 0;
    GeodataLevel = NewWaterLevel = GridWaterLevel = 0.0;
    GeodataScaleMode = 0;
    GeodataScaleMin = GeodataScaleMax = 0.0;
    HoverI = HoverJ = 0;
    GridEditorBusy = 0;
    LastGeodataClickX = LastGeodataClickY = 0;
    MouseX = MouseY = 0.0;
    resetBlockTable();
    NoBlocks = 0;
    BlockID = 0;
    W6Count = 0;
    NoBlockConnections = 0;
}

class GridEditorPlanTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetGridEditorState();
        clearGeodata();
    }
    void TearDown() override {
        clearGeodata();
        resetGridEditorState();
        CaseFolderTest::TearDown();
    }

    // The arrays of a 12 x 10 x 3 plan (or ni x nj x 3), every point on the 10 m lattice.
    void allocatePlan(int lines = 12, int cross = 10) {
        ni = lines;
        nj = cross;
        nk = 3;
        ASSERT_EQ(allocateStructuredArrays(), 0);
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) {
                Xgrid[i][j] = 10.0 * i;
                Ygrid[i][j] = 10.0 * j;
            }
    }
    // Block b with columns istart..iend, jstart..jend (grid points from one less).
    static void setBlock(int b, int istart, int iend, int jstart, int jend) {
        BlockRecord& r = BlockTable[b];
        r.istart = istart;
        r.iend = iend;
        r.jstart = jstart;
        r.jend = jend;
        if (NoBlocks < b) NoBlocks = b;
    }
    // The plan with block 1 (grid points i 1..5, j 1..4).
    void planWithBlockOne() {
        allocatePlan();
        setBlock(1, 2, 5, 2, 4);
    }

    void setGeodata(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                    int spare = 0) {
        gx_ = x;
        gy_ = y;
        gz_ = z;
        gx_.resize(x.size() + spare);
        gy_.resize(x.size() + spare);
        gz_.resize(x.size() + spare);
        xg = gx_.data();
        yg = gy_.data();
        zg = gz_.data();
        GeoPointCapacity.store(static_cast<int>(gx_.size()));
        NoGeoPoints.store(static_cast<int>(x.size()), std::memory_order_release);
    }
    void clearGeodata() {
        NoGeoPoints.store(0);
        GeoPointCapacity.store(0);
        xg = yg = zg = nullptr;
    }

    std::vector<double> gx_, gy_, gz_;
};

using Primitive = RecordingCanvas::Primitive;
using PrimitiveKind = RecordingCanvas::Kind;

inline std::vector<Primitive> primitivesOf(const RecordingCanvas& c, PrimitiveKind kind) {
    std::vector<Primitive> out;
    for (const Primitive& p : c.primitives())
        if (p.kind == kind) out.push_back(p);
    return out;
}

// The texts equal to text (all of them, in drawing order).
inline std::vector<Primitive> textsOf(const RecordingCanvas& c, const std::string& text) {
    std::vector<Primitive> out;
    for (const Primitive& p : primitivesOf(c, PrimitiveKind::Text))
        if (p.text == text) out.push_back(p);
    return out;
}
