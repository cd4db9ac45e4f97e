// A column gets cells only where the water stands above the bed; the grid
// editor's blocks carry both levels at their grid points (bed at level 1,
// water at level nk), so a grid without cells is explained from them.
#include "gui/main/empty_grid_advice.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "gui/main/grid_editor_view.h"

std::string emptyGridAdvice() {
    bool anyBlock = false;
    long wetPoints = 0;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        if (!editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        // The blocks a generator builds cells for.
        if (r.kind == 1 || r.derived != 0 || r.slide != 0) continue;
        anyBlock = true;
        if (!zval || nk < 2) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) wetPoints += zval[i][j][nk] > zval[i][j][1];
    }
    if (!anyBlock)
        return "there is no block to build it from: Add Block > New - size, or Add Block > Block from koosurf, "
               "makes one";
    if (wetPoints == 0)
        return "the water level is at or below the bed at every grid point: Define > New water level gives a "
               "higher one for the next 3D grid (Generate > Bed interpolation takes the bed from the geodata)";
    return "see the log 'ravavu' for why";
}
