// What the grid editor says when its 3D grid has no cells: how to make a
// block, how to put water over the bed, or where the log says more.
#include "gui/tests/grid_editor_fixture.h"

#include "gui/main/empty_grid_advice.h"

#include <string>

namespace {

class EmptyGridAdvice : public GridEditorPlanTest {};

TEST_F(EmptyGridAdvice, SaysWhatToDoForTheGridAsItStands) {
    const struct {
        const char* name;
        bool block;
        double bed, water;  // at every grid point of block 1
        int kind;           // of block 1
        const char* says;
    } cases[] = {
        {"no block", false, 0, 0, 0, "Add Block > New - size, or Add Block > Block from koosurf, makes one"},
        {"only a depth-averaged layer", true, 0, 1, 1, "Add Block > New - size"},
        {"water at the bed", true, 2, 2, 0, "Define > New water level gives a higher one"},
        {"water below the bed", true, 2, 1, 0, "Generate > Bed interpolation takes the bed from the geodata"},
        {"water above the bed", true, 0, 1, 0, "see the log 'ravavu' for why"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetGridEditorState();
        if (c.block) {
            planWithBlockOne();
            BlockTable[1].kind = c.kind;
            for (int i = 1; i <= 5; ++i)
                for (int j = 1; j <= 4; ++j) {
                    zval[i][j][1] = c.bed;
                    zval[i][j][nk] = c.water;
                }
        }
        const std::string advice = emptyGridAdvice();
        EXPECT_NE(advice.find(c.says), std::string::npos) << advice;
        // A text the status line holds whole, with the editor's lead.
        EXPECT_LT(advice.size() + 45, 256u) << advice;
    }
    // One wet grid point is enough for cells to be possible.
    resetGridEditorState();
    planWithBlockOne();
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) zval[i][j][1] = zval[i][j][nk] = 2;
    zval[3][2][nk] = 2.5;
    EXPECT_EQ(emptyGridAdvice(), "see the log 'ravavu' for why");
}

}  // namespace
