/*
 * Runs the contour map window: it builds the menus, turns each menu choice into a changed setting
 * and redraws. The table ContourVariableItems drives the Variable menu from end to end, since the
 * constructor lists and binds its rows, OnUpdateVariable greys them and OnVariable applies the
 * chosen one. Line thickness, bed layer, sediment size and variable belong to one window, while
 * DisplayLevel, ContourMapBlock, ContourMapRangeMode and the block records' shown flags are
 * shared, so a choice there reaches other contour maps when they next draw. Drawing itself is left
 * to drawContourMap.
 */
#include "gui/views/contour_map_frame.h"

#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "gui/views/range_dialog.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_variables.h"
#include "gui/views/view_kinds.h"

#include <algorithm>

namespace {
ViewFrame* createContourMapFrame(const wxString& title, int slot) { return new ContourMapFrame(title, slot); }

bool always() { return true; }
// Decides whether an item is listed and needs a value above zero, whereas slidesOrHistories below
// accepts any nonzero value for acting.
bool slides() { return Fint(236, 1) > 0; }
bool histories() { return Fint(404, 1) > 0; }
bool tracer() { return Fint(433, 1) > 0; }
bool defect() { return Fint(277) > 0; }
bool cohesion() { return Fint(385, 1) > 0; }
// Either switch is enough, so a listed safety factor item can act with histories off, and a listed
// history item with slides off.
bool slidesOrHistories() { return Fint(236, 1) != 0 || Fint(404, 1) != 0; }
bool tracerOn() { return Fint(433, 1) != 0; }

// Bed layers count from 0, so the highest index is one less than their number: 4 layers give 3.
int topBedLayer() { return Fint(134) - 1; }
}  // namespace

// Row order is menu order. Ids must be unique, because the handlers find a row by its id alone.
// The letter need not be: three rows use 'Z' and differ only in their sub-code 101, 100 or 104.
// The last two columns are called as functions, the first when the window is built and the second
// whenever an item is greyed or chosen.
const ContourVariableItem ContourVariableItems[] = {
    {"Horizontal velocity", 2804, 'u', 0, false, always, always},
    {"Vertical velocity", 2805, 'w', 0, false, always, always},
    {"Pressure", 2806, 'p', 0, false, always, always},
    {"Turbulent kinetic energy", 2808, 'k', 0, false, always, always},
    {"Epsilon", 2809, 'e', 0, false, always, always},
    {"Waterlevel", 2815, 'v', 0, false, always, always},
    {"Bed level", 2816, 'z', 0, false, always, always},
    {"Depth", 2814, 'y', 0, false, always, always},
    {"Bed shear stress", 2812, 'm', 0, false, always, always},
    {"Bed changes", 2818, 's', 0, false, always, always},
    {"Sand slide movements", 2980, 'M', 0, false, slides, always},
    {"Sediment concentration", 2817, 'c', 0, false, always, always},
    {"Bed form height", 2819, 'b', 0, false, always, always},
    {"Bed sediment thickness", 2820, 't', 0, false, always, always},
    {"Bed sediment fraction", 2822, 'f', 0, false, always, always},
    {"Bed roughness", 2813, 'r', 0, false, always, always},
    {"Roughness to depth ratio", 2946, 'h', 0, false, always, always},
    {"Bed cohesion", 3105, 'j', 0, false, always, cohesion},
    {"Groundwater level", 2982, 'G', 0, false, slides, always},
    {"Froude number", 2981, 'F', 0, false, always, always},
    {"Turbulent diffusion", 2807, 'd', 0, false, always, always},
    {"Bedchange this dt", 2987, 'U', 0, false, always, always},
    {"Secondary currents", 2989, 'C', 0, false, always, always},
    {"Pressure correction", 2285, 'R', 0, false, always, always},
    {"Safety factor", 2990, 'Z', 101, true, slides, slidesOrHistories},
    {"Bedchange history", 2986, 'X', 0, false, histories, slidesOrHistories},
    {"Secondary current history", 2988, 'Z', 100, true, histories, slidesOrHistories},
    {"Tracer", 3104, 'Z', 104, false, tracer, tracerOn},
    {"Bed change defect", 2821, 'Q', 0, false, defect, always},
    {"Porosity", 3106, 'P', 0, false, always, always},
};
// The count has to be taken here, where the array's size is known; the header declares the array
// without one, so sizeof would not work for its other users.
const int ContourVariableItemCount = sizeof ContourVariableItems / sizeof ContourVariableItems[0];

// Changes only the shared level and draws nothing, so the caller must redraw. An id without a case
// leaves the level as it is, and a step beyond either end does nothing. With nk = 11,
// "Bed/Surface" goes from 5 to 11 and from 11 to 1.
void applyContourLevelItem(int id) {
    switch (id) {
    case ID_CONTOUR_LEVEL_BED: DisplayLevel = 1; break;
    case ID_CONTOUR_LEVEL_SURFACE: DisplayLevel = nk; break;
    case ID_CONTOUR_LEVEL_UP:
        if (DisplayLevel < nk) ++DisplayLevel;
        break;
    case ID_CONTOUR_LEVEL_DOWN:
        if (DisplayLevel > 1) --DisplayLevel;
        break;
    // A switch between the two ends: the surface from anywhere below it.
    case ID_CONTOUR_LEVEL_BED_SURFACE: DisplayLevel = DisplayLevel == nk ? 1 : nk; break;
    }
}

bool chooseContourBlock(int& choice, int block) {
    // Refused before anything is written, so the caller can skip its redraw and the old choice
    // stays whole.
    if (block == 2 && NoBlocks < 2) return false;
    choice = block;
    // Exactly one of the two flags ends up set. The tracer draws a block only when its shown flag
    // is 1, so the choice and the flags have to change together.
    BlockTable[1].shown = block == 1 ? 1 : 0;
    BlockTable[2].shown = block == 2 ? 1 : 0;
    return true;
}

namespace {
// The texts, the legend, the caption and the scale bar stand at the left from
// y = 150 down to the scale bar's text: above them, or right of the caption.
std::vector<FitBox> contourMapFreeBoxes(int W, int H) {
    // The first box ends at 145, just above the time text at 150. The second starts at 500 for a
    // width of 1000, but at 380 for a width of 600, to stay clear of the caption.
    return {{20, 8, W - 20, 145}, {std::max(380, W / 2), 8, W - 10, H - 8}};
}
}  // namespace

// The values are matched to the fields of ViewKindInfo by position, so a field added or moved
// there needs the same change here. The title format takes a string and then an integer.
const ViewKindInfo ContourMapKind = {ViewKind::ContourMap,
                                     "KOBRU 2wx contour map case %s, win %d",
                                     false,
                                     40,
                                     false,
                                     false,
                                     100,
                                     1,
                                     nullptr,
                                     slotWindowOf<ContourMapFrame, ContourMapWindows>,
                                     setSlotOf<ContourMapFrame, ContourMapWindows>,
                                     createContourMapFrame,
                                     contourMapFreeBoxes};

// Holds the items with fixed ids. The Variable items are missing on purpose, as the constructor
// binds just those it lists. The sizes "1" to "20" have consecutive ids and share one handler.
wxBEGIN_EVENT_TABLE(ContourMapFrame, ViewFrame)
    EVT_MENU(ID_CONTOUR_BLOCK1, ContourMapFrame::OnBlock1)
    EVT_MENU(ID_CONTOUR_BLOCK2, ContourMapFrame::OnBlock2)
    EVT_MENU(ID_CONTOUR_VALUES, ContourMapFrame::OnValues)
    EVT_MENU(ID_CONTOUR_LINE_THICKNESS, ContourMapFrame::OnLineThickness)
    EVT_MENU(ID_CONTOUR_LEVEL_BED, ContourMapFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_SURFACE, ContourMapFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_UP, ContourMapFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_DOWN, ContourMapFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_BED_SURFACE, ContourMapFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_TOP_BED_LAYER, ContourMapFrame::OnTopBedLayer)
    EVT_MENU(ID_CONTOUR_LOWEST_BED_LAYER, ContourMapFrame::OnLowestBedLayer)
    EVT_MENU(ID_CONTOUR_BED_LAYER_UP, ContourMapFrame::OnBedLayerUp)
    EVT_MENU(ID_CONTOUR_BED_LAYER_DOWN, ContourMapFrame::OnBedLayerDown)
    EVT_MENU(ID_CONTOUR_SIZE_SUM, ContourMapFrame::OnSizeSum)
    EVT_MENU_RANGE(ID_CONTOUR_SIZE_FIRST, ID_CONTOUR_SIZE_LAST, ContourMapFrame::OnSedimentSize)
wxEND_EVENT_TABLE()

ContourMapFrame::ContourMapFrame(const wxString& title, int slot) : ViewFrame(ContourMapKind, title, slot) {
    // Both settings are shared, so opening a further map also puts the maps already open back to
    // block 1 and a computed range.
    ContourMapRangeMode = 0;
    ContourMapBlock = 1;

    std::vector<ViewMenuItem> variables;
    for (int k = 0; k < ContourVariableItemCount; ++k) {
        const ContourVariableItem& item = ContourVariableItems[k];
        // Asked once, while the window is built: an item left out here gets neither a menu entry
        // nor a handler, and a switch turned on later shows only in a new window.
        if (!item.listed()) continue;
        variables.push_back({item.label, item.id});
        // Bound one by one, since the ids of the table do not form a single range.
        Bind(wxEVT_MENU, &ContourMapFrame::OnVariable, this, item.id);
        Bind(wxEVT_UPDATE_UI, &ContourMapFrame::OnUpdateVariable, this, item.id);
    }
    std::vector<ViewMenuItem> sizes = {{"Sum", ID_CONTOUR_SIZE_SUM}};
    static const char* const sizeLabels[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                             "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};
    // The ids must stay in step with OnSedimentSize, which computes the size back from them: "1"
    // gets 2991 and "20" gets 3010, the end of the range in the event table.
    for (int n = 1; n <= 20; ++n) sizes.push_back({sizeLabels[n - 1], ID_CONTOUR_SIZE_FIRST + n - 1});

    // In a label, the text after the tab is the wxWidgets shortcut key, so these keys must not
    // clash within the window.
    buildMenus({
        {"File", {{"&Save 2D ParaView file", ID_VIEW_SAVE_PARAVIEW2D}, {"&Quit", ID_VIEW_QUIT}}},
        {"Grid",
         {{"Show", ID_VIEW_GRID_SHOW},
          {"Hide", ID_VIEW_GRID_HIDE},
          {"Block1", ID_CONTOUR_BLOCK1},
          {"Block2", ID_CONTOUR_BLOCK2}}},
        {"Scale",
         {{"Enlarge\tPgUp", ID_VIEW_ENLARGE},
          {"Shrink\tPgDn", ID_VIEW_SHRINK},
          {"Values", ID_CONTOUR_VALUES},
          {"Line thickness", ID_CONTOUR_LINE_THICKNESS}}},
        {"Move",
         {{"Left\tLeft", ID_VIEW_LEFT},
          {"Right\tRight", ID_VIEW_RIGHT},
          {"Up\tUp", ID_VIEW_UP},
          {"Down\tDown", ID_VIEW_DOWN}}},
        {"Variable", variables},
        {"&Level",
         {{"Bed\tCtrl-B", ID_CONTOUR_LEVEL_BED},
          {"Surface\tCtrl-S", ID_CONTOUR_LEVEL_SURFACE},
          {"Up\t+", ID_CONTOUR_LEVEL_UP},
          {"Down\t-", ID_CONTOUR_LEVEL_DOWN},
          {"Bed/Surface", ID_CONTOUR_LEVEL_BED_SURFACE},
          {"Top bed layer", ID_CONTOUR_TOP_BED_LAYER},
          {"Lowest bed layer", ID_CONTOUR_LOWEST_BED_LAYER},
          {"Bed layer +", ID_CONTOUR_BED_LAYER_UP},
          {"Bed layer -", ID_CONTOUR_BED_LAYER_DOWN}}},
        {"&Timer",
         {{"Update window \tu", ID_VIEW_UPDATE_WINDOW},
          {"Update every 1 second\t1", ID_VIEW_UPDATE_1S},
          {"Update every 10 seconds", ID_VIEW_UPDATE_10S},
          {"Update every 100 seconds", ID_VIEW_UPDATE_100S},
          {"Stop automatic updates \ts", ID_VIEW_STOP_UPDATES}}},
        {"Sediment size", sizes},
    });
}

// The frame is both the view state and the option set, so it passes itself twice.
PictureExtent ContourMapFrame::draw(Canvas& canvas, int W, int H) { return drawContourMap(canvas, W, H, *this, *this); }

void ContourMapFrame::OnBlock1(wxCommandEvent&) {
    if (chooseContourBlock(ContourMapBlock, 1)) redraw();
}

void ContourMapFrame::OnBlock2(wxCommandEvent&) {
    if (chooseContourBlock(ContourMapBlock, 2)) redraw();
}

void ContourMapFrame::OnValues(wxCommandEvent&) {
    // Set before the dialog opens, so that a redraw in the meantime keeps the stored range instead
    // of computing a new one. Nothing is redrawn here, as no value has changed yet.
    ContourMapRangeMode = -1;
    openContourBox(SlotIndex);
}

void ContourMapFrame::OnLineThickness(wxCommandEvent&) {
    // Cycles 1, 2, 3 and back to 1. A value below 1 counts as 1, and one above 3 returns to 1.
    LineThickness = LineThickness <= 1 ? 2 : LineThickness == 2 ? 3 : 1;
    redraw();
}

// A row with its own sub-code is tested with that code, since choosing it would set it; other rows
// are tested with the window's present one. Greying and choosing both ask here, so they cannot
// disagree about the same state.
bool ContourMapFrame::itemActs(const ContourVariableItem& item) const {
    return item.acts() && variableAvailable(item.letter, item.subLetter ? item.subLetter : SubLetter);
}

void ContourMapFrame::OnUpdateVariable(wxUpdateUIEvent& event) {
    for (int k = 0; k < ContourVariableItemCount; ++k)
        if (ContourVariableItems[k].id == event.GetId()) event.Enable(itemActs(ContourVariableItems[k]));
}

void ContourMapFrame::OnVariable(wxCommandEvent& event) {
    for (int k = 0; k < ContourVariableItemCount; ++k) {
        const ContourVariableItem& item = ContourVariableItems[k];
        if (item.id != event.GetId()) continue;
        // Tested again although the item may be greyed, because the greying is only as fresh as
        // the last update event.
        if (!itemActs(item)) return;
        VariableLetter = item.letter;
        // A row with sub-code 0 keeps the old one, so going from a 'Z' variable to pressure leaves
        // SubLetter as it was.
        if (item.subLetter) SubLetter = item.subLetter;
        // Only the safety factor and secondary current history rows write this shared value; the
        // tracer row sets SubLetter alone.
        if (item.setsDisplaySub) DisplaySubLetter.store(item.subLetter, std::memory_order_relaxed);
        redraw();
        return;
    }
}

// Bed, surface, one level up or down: the item's id says which.
void ContourMapFrame::OnLevel(wxCommandEvent& event) {
    applyContourLevelItem(event.GetId());
    redraw();
}

void ContourMapFrame::OnTopBedLayer(wxCommandEvent&) {
    BedLayer = topBedLayer();
    redraw();
}

void ContourMapFrame::OnLowestBedLayer(wxCommandEvent&) {
    BedLayer = 0;
    redraw();
}

void ContourMapFrame::OnBedLayerUp(wxCommandEvent&) {
    // Stops at the top layer: with 4 layers, 2 becomes 3 and 3 stays 3.
    BedLayer = std::min(BedLayer + 1, topBedLayer());
    redraw();
}

void ContourMapFrame::OnBedLayerDown(wxCommandEvent&) {
    // Stops at layer 0, the lowest.
    BedLayer = std::max(BedLayer - 1, 0);
    redraw();
}

void ContourMapFrame::OnSizeSum(wxCommandEvent&) {
    // Size 0 stands for the sum over the sizes, which is why the numbered items start at 1.
    SedimentSize = 0;
    redraw();
}

void ContourMapFrame::OnSedimentSize(wxCommandEvent& event) {
    // The menu offers 20 sizes whatever the case has, so the choice is cut to nfractions: with 3
    // fractions, item "7" (id 2997) selects size 3.
    SedimentSize = std::min(event.GetId() - ID_CONTOUR_SIZE_FIRST + 1, nfractions);
    redraw();
}
