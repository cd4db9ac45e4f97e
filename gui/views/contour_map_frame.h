// The contour-map window: one variable of the case as contour lines in plan
// view, with its Variable, Level and Sediment size menus on the shared view
// frame; one refresh timer per window. The level, the block choice and the
// range mode are shared by all contour maps.
//
// A Variable item acts only while its data exist (variableAvailable), so a
// letter whose arrays the case did not allocate is never shown; such an item
// is greyed. "Block2"
// acts only on a grid of two blocks or more, since it hides block 1 for
// every reader of the block table.
#pragma once

#include "gui/views/contour_map.h"
#include "gui/views/view_frame.h"

enum ContourMapMenuId {
    ID_CONTOUR_BLOCK1 = 1140,
    ID_CONTOUR_BLOCK2 = 1141,
    ID_CONTOUR_VALUES = 1102,
    ID_CONTOUR_LINE_THICKNESS = 4001,
    ID_CONTOUR_LEVEL_BED = 10204,
    ID_CONTOUR_LEVEL_SURFACE = 10205,
    ID_CONTOUR_LEVEL_UP = 10206,
    ID_CONTOUR_LEVEL_DOWN = 10207,
    ID_CONTOUR_LEVEL_BED_SURFACE = 10208,  // no handler
    ID_CONTOUR_TOP_BED_LAYER = 3100,
    ID_CONTOUR_LOWEST_BED_LAYER = 3101,
    ID_CONTOUR_BED_LAYER_UP = 3102,
    ID_CONTOUR_BED_LAYER_DOWN = 3103,
    ID_CONTOUR_SIZE_SUM = 3099,
    ID_CONTOUR_SIZE_FIRST = 2991,  // "1" .. "20": 2990 + n
    ID_CONTOUR_SIZE_LAST = 3010,
};

// The Level items of both contour kinds: DisplayLevel to the bed (1), the
// surface (nk), one step up or down within 1 .. nk, or ("Bed/Surface") to the
// surface, and from the surface back to the bed.
void applyContourLevelItem(int id);
// "Block1"/"Block2" of both contour kinds: the choice and the shown flags of
// block records 1 and 2 (which every contour view reads). False, nothing
// changed, for block 2 on a grid of one block.
bool chooseContourBlock(int& choice, int block);

// One Variable item: its letter (and 'Z' sub-code), when the constructor
// lists it and when choosing it acts.
struct ContourVariableItem {
    const char* label;
    int id;
    char letter;
    int subLetter;          // 0: SubLetter unchanged
    bool setsDisplaySub;    // also DisplaySubLetter
    bool (*listed)();
    bool (*acts)();
};
extern const ContourVariableItem ContourVariableItems[];
extern const int ContourVariableItemCount;

class ContourMapFrame : public ViewFrame, public ContourMapOptions {
public:
    // Sets ContourMapRangeMode to 0 and ContourMapBlock to 1 for every contour
    // map (the block records' shown flags stay).
    ContourMapFrame(const wxString& title, int slot);

    void DrawContourMap() { redraw(); }

    void OnBlock1(wxCommandEvent& event);
    void OnBlock2(wxCommandEvent& event);
    void OnValues(wxCommandEvent& event);
    void OnLineThickness(wxCommandEvent& event);
    void OnVariable(wxCommandEvent& event);
    // An item that would not act (its data missing) is greyed.
    void OnUpdateVariable(wxUpdateUIEvent& event);
    void OnLevel(wxCommandEvent& event);  // the four "&Level" items
    void OnTopBedLayer(wxCommandEvent& event);
    void OnLowestBedLayer(wxCommandEvent& event);
    void OnBedLayerUp(wxCommandEvent& event);
    void OnBedLayerDown(wxCommandEvent& event);
    void OnSizeSum(wxCommandEvent& event);
    void OnSedimentSize(wxCommandEvent& event);

protected:
    PictureExtent draw(Canvas& canvas, int W, int H) override;
    // The levels of the blocks' nodes draw without cells.
    GridNeed gridNeed() const override { return GridNeed::Blocks; }

private:
    bool itemActs(const ContourVariableItem& item) const;

    wxDECLARE_EVENT_TABLE();
};
