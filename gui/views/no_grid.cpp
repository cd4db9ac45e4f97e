/*
 * Decides whether a case holds enough of a grid for a view and, if not, paints a text notice in
 * place of the picture. The non-null result of missingGrid serves as the reason given to
 * drawNoGrid.
 */
#include "gui/views/no_grid.h"

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "gui/common/canvas.h"
#include "gui/views/plan_mapping.h"

const char* missingGrid(GridNeed need) {
    // Allocated arrays are not enough: with no blocks, planRecordFits(1) fails too.
    if (!Xgrid || !Ygrid || !zval || !planRecordFits(1)) return "No grid in memory: there is nothing to draw yet.";
    if (need == GridNeed::Cells && NoCells < 1) return "The grid has no cells yet: this view draws the 3D grid's cells.";
    return nullptr;
}

PictureExtent drawNoGrid(Canvas& canvas, int W, int H, const char* reason) {
    canvas.setPen({0, 0, 0}, 1, PenStyle::Solid);
    canvas.setBrush({255, 255, 255});
    canvas.rectangle(0, 0, W, H);
    canvas.setNoBrush();
    canvas.setTextColour({0, 0, 0});
    static const char* const ways[] = {
        "A grid comes from the run letters of F 2 in the control file",
        "(Y generates it from koosurf, U reads unstruc), from File >",
        "Read unstruc or Read alldata in the main window, or from the",
        "grid editor's Generate > 3D grid.",
    };
    canvas.text(reason, 20, 40);
    int y = 80;
    for (const char* line : ways) {
        canvas.text(line, 20, y);
        y += 22;
    }
    // Four lines of 22 pixels from 80 leave y at 168, so this line stands at 186.
    canvas.text("This window draws it once it exists: Timer > Update window (u).", 20, y + 18);
    return PictureExtent{};
}
