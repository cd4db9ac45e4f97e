/*
 * Runs the window that shows contour lines together with velocity vectors: its menus, and the
 * handlers that change one display setting and then ask for a redraw. The variable table is the
 * link between menu and data: the constructor makes an item from each entry, and the handlers
 * search it by item id to get back to the letter. The picture itself is made in draw, which hands
 * this frame to drawContourVectorMap, so a setting takes effect with the next redraw. OnValues is
 * the exception, as it opens a dialog and leaves the redraw to that.
 */
#include "gui/views/contour_vector_frame.h"

#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "gui/views/contour_map_frame.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_variables.h"
#include "gui/views/range_dialog.h"
#include "gui/views/view_kinds.h"

namespace {
ViewFrame* createContourVectorFrame(const wxString& title, int slot) { return new ContourVectorFrame(title, slot); }

// Any value other than 0 goes back to 0, so a mode outside 0 and 1 is brought into range by one
// click.
int toggled(int v) { return v == 0 ? 1 : 0; }
// Switches between 1 and 2; any other value becomes 1.
int toggledThickness(int v) { return v == 1 ? 2 : 1; }
}  // namespace

// Each id must be unique, as both handlers search the table by it. Each letter must have a row in
// contour_variables.cpp, otherwise its item stays disabled. The handlers pass subcode 0, so a 'Z'
// variable cannot be offered by an entry here.
const ContourVectorVariableItem ContourVectorVariableItems[] = {
    {"Horizontal velocity", 2804, 'u'},  {"Vertical velocity", 2805, 'w'},
    {"Pressure", 2806, 'p'},             {"Turbulent kinetic energy", 2808, 'k'},
    {"Epsilon", 2809, 'e'},              {"Waterlevel", 2815, 'v'},
    {"Bed level", 2816, 'z'},            {"Depth", 2814, 'y'},
    {"Bed changes", 2818, 's'},          {"Sand slide movements", 2980, 'M'},
    {"Sediment concentration", 2817, 'c'}, {"Bed form height", 2819, 'b'},
    {"Bed sediment thickness", 2820, 't'}, {"Bed roughness", 2813, 'r'},
    {"Roughness to depth ratio", 2946, 'h'}, {"Groundwater level", 2982, 'G'},
    {"Froude number", 2981, 'F'},        {"Turbulent diffusion", 2807, 'd'},
    {"Pressure correction", 2285, 'R'},  {"Porosity", 3106, 'P'},
};
const int ContourVectorVariableItemCount = sizeof ContourVectorVariableItems / sizeof ContourVectorVariableItems[0];

namespace {
// Below the time and block texts; above the velocity scale (drawn with the
// vectors at the left, from H - 220 down), or right of it above the caption.
std::vector<FitBox> contourVectorFreeBoxes(int W, int H) {
    // The first box is wide and low, the second narrower and taller. A window of 800 x 600 gives
    // 20, 102 to 780, 375 and 230, 102 to 780, 566. The limits follow the texts and the velocity
    // scale, so they have to change when those move.
    return {{20, 102, W - 20, H - 225}, {230, 102, W - 20, H - 34}};
}
}  // namespace

// The values are matched to the fields of ViewKindInfo by position, so a field added or moved
// there needs the same change here. The title takes the case name and the window number, in that
// order.
const ViewKindInfo ContourVectorKind = {ViewKind::ContourVector,
                                        "KOBRU 2wx contour vector map case %s, win %d",
                                        false,
                                        80,
                                        false,
                                        true,
                                        0,
                                        0,
                                        &ContourVectorTimer,
                                        slotWindowOf<ContourVectorFrame, ContourVectorWindows>,
                                        setSlotOf<ContourVectorFrame, ContourVectorWindows>,
                                        createContourVectorFrame,
                                        contourVectorFreeBoxes};

// The modes on offer depend on the case. With F 404 set the choice is between 0 and 1; otherwise,
// with F 236 set, it runs 0, 2, 3 and back to 0, and a leftover 1 also returns to 0. With neither
// set it is always 0. F 404 is tested first and wins when both are set.
int nextShadeMode(int shadeMode) {
    if (Fint(404, 1) > 0) return shadeMode != 0 ? 0 : 1;
    if (Fint(236, 1) > 0) return shadeMode == 0 ? 2 : shadeMode == 2 ? 3 : 0;
    return 0;
}

// Only the items particular to this window are listed. The ID_VIEW_ items have no entry, so
// wxWidgets passes them on to the table of ViewFrame, and the variable items are bound in the
// constructor.
wxBEGIN_EVENT_TABLE(ContourVectorFrame, ViewFrame)
    EVT_MENU(ID_CONTOUR_BLOCK1, ContourVectorFrame::OnBlock1)
    EVT_MENU(ID_CONTOUR_BLOCK2, ContourVectorFrame::OnBlock2)
    EVT_MENU(ID_CONTOUR_VALUES, ContourVectorFrame::OnValues)
    EVT_MENU(ID_CVECTOR_CHANGE_COLOUR, ContourVectorFrame::OnChangeColour)
    EVT_MENU(ID_CVECTOR_COLOURSHADE, ContourVectorFrame::OnColourshade)
    EVT_MENU(ID_CONTOUR_LINE_THICKNESS, ContourVectorFrame::OnLineThickness)
    EVT_MENU(ID_CVECTOR_VECTOR_COLOUR, ContourVectorFrame::OnVectorColour)
    EVT_MENU(ID_CVECTOR_VECTOR_THICKNESS, ContourVectorFrame::OnVectorThickness)
    EVT_MENU(ID_CVECTOR_VECTOR_INTERVAL, ContourVectorFrame::OnVectorInterval)
    EVT_MENU(ID_CVECTOR_VECTOR_LEVEL, ContourVectorFrame::OnVectorLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_BED, ContourVectorFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_SURFACE, ContourVectorFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_UP, ContourVectorFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_DOWN, ContourVectorFrame::OnLevel)
    EVT_MENU(ID_CONTOUR_LEVEL_BED_SURFACE, ContourVectorFrame::OnLevel)
wxEND_EVENT_TABLE()

ContourVectorFrame::ContourVectorFrame(const wxString& title, int slot) : ViewFrame(ContourVectorKind, title, slot) {
    // Mode 0 makes contourRange take the range from the wet nodes, so a new window does not start
    // with a range typed in earlier.
    ContourVectorRangeMode = 0;
    ContourVectorBlock = 1;
    // What the contour map opens with, and the arrows the window is named for.
    VariableLetter = 'v';
    VectorsShown = 1;

    std::vector<ViewMenuItem> variables;
    for (int k = 0; k < ContourVectorVariableItemCount; ++k) {
        const ContourVectorVariableItem& item = ContourVectorVariableItems[k];
        variables.push_back({item.label, item.id});
        // Bound at run time because the ids come from the table; a new entry then needs no further
        // code. The second binding greys out variables without data.
        Bind(wxEVT_MENU, &ContourVectorFrame::OnVariable, this, item.id);
        Bind(wxEVT_UPDATE_UI, &ContourVectorFrame::OnUpdateVariable, this, item.id);
    }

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
          {"&Values", ID_CONTOUR_VALUES},
          {"Change colour", ID_CVECTOR_CHANGE_COLOUR},
          {"Colourshade", ID_CVECTOR_COLOURSHADE},
          {"Line thickness", ID_CONTOUR_LINE_THICKNESS}}},
        {"Move",
         {{"Left\tLeft", ID_VIEW_LEFT},
          {"Right\tRight", ID_VIEW_RIGHT},
          {"Up\tUp", ID_VIEW_UP},
          {"Down\tDown", ID_VIEW_DOWN}}},
        {"Variable", variables},
        {"Vector",
         {{"Hide vectors", ID_VIEW_VECTOR_HIDE},
          {"Show vectors", ID_VIEW_VECTOR_SHOW},
          {"Vector enlarge\te", ID_VIEW_VECTOR_ENLARGE},
          {"Vector shrink\ts", ID_VIEW_VECTOR_SHRINK},
          {"Vector colour", ID_CVECTOR_VECTOR_COLOUR},
          {"Vector thickness", ID_CVECTOR_VECTOR_THICKNESS},
          {"Vector interval", ID_CVECTOR_VECTOR_INTERVAL},
          {"Vector level", ID_CVECTOR_VECTOR_LEVEL}}},
        {"&Level",
         {{"Bed\tCtrl-B", ID_CONTOUR_LEVEL_BED},
          {"Surface\tCtrl-S", ID_CONTOUR_LEVEL_SURFACE},
          {"Up\t+", ID_CONTOUR_LEVEL_UP},
          {"Down\t-", ID_CONTOUR_LEVEL_DOWN},
          {"Bed/Surface", ID_CONTOUR_LEVEL_BED_SURFACE}}},
        {"&Timer",
         {{"Update window \tu", ID_VIEW_UPDATE_WINDOW},
          {"Update every 1 second\t1", ID_VIEW_UPDATE_1S},
          {"Update every 10 seconds", ID_VIEW_UPDATE_10S},
          {"Update every 100 seconds", ID_VIEW_UPDATE_100S},
          {"Stop automatic updates \ts", ID_VIEW_STOP_UPDATES}}},
    });
    // Comes last, after the defaults and the menus are set up.
    DrawContourVectorMap();
}

PictureExtent ContourVectorFrame::draw(Canvas& canvas, int W, int H) { return drawContourVectorMap(canvas, W, H, *this, *this); }

void ContourVectorFrame::OnBlock1(wxCommandEvent&) {
    // Redraws only if chooseContourBlock reports true; otherwise the picture is left as it is.
    if (chooseContourBlock(ContourVectorBlock, 1)) redraw();
}

void ContourVectorFrame::OnBlock2(wxCommandEvent&) {
    if (chooseContourBlock(ContourVectorBlock, 2)) redraw();
}

void ContourVectorFrame::OnValues(wxCommandEvent&) {
    // Any mode but 0 makes contourRange return the stored ContourMin and ContourMax instead of
    // scanning the nodes, so typed values are not overwritten.
    ContourVectorRangeMode = -1;
    // The dialog redraws slot 0 of the kind, whichever window asked.
    openContourBox(0);
}

void ContourVectorFrame::OnChangeColour(wxCommandEvent&) {
    ContourColourMode = toggled(ContourColourMode);
    redraw();
}

void ContourVectorFrame::OnColourshade(wxCommandEvent&) {
    ShadeMode = nextShadeMode(ShadeMode);
    redraw();
}

void ContourVectorFrame::OnLineThickness(wxCommandEvent&) {
    LineThickness = toggledThickness(LineThickness);
    redraw();
}

void ContourVectorFrame::OnUpdateVariable(wxUpdateUIEvent& event) {
    // wxWidgets sends this event repeatedly, so an item becomes available or greys out as the
    // arrays of the case come and go.
    for (int k = 0; k < ContourVectorVariableItemCount; ++k)
        if (ContourVectorVariableItems[k].id == event.GetId())
            event.Enable(variableAvailable(ContourVectorVariableItems[k].letter, 0));
}

void ContourVectorFrame::OnVariable(wxCommandEvent& event) {
    for (int k = 0; k < ContourVectorVariableItemCount; ++k) {
        const ContourVectorVariableItem& item = ContourVectorVariableItems[k];
        if (item.id != event.GetId()) continue;
        // Asked again because the item's enabled state dates from the last update event and the
        // arrays may have changed since. On refusal the previous variable stays.
        if (!variableAvailable(item.letter, 0)) return;
        VariableLetter = item.letter;
        redraw();
        return;
    }
}

void ContourVectorFrame::OnVectorColour(wxCommandEvent&) {
    VectorColourMode = toggled(VectorColourMode);
    redraw();
}

void ContourVectorFrame::OnVectorThickness(wxCommandEvent&) {
    VectorThickness = toggledThickness(VectorThickness);
    redraw();
}

void ContourVectorFrame::OnVectorInterval(wxCommandEvent&) {
    // Runs 1, 2, ... 6 and back to 1, so it never reaches 0.
    VectorInterval = VectorInterval + 1 > 6 ? 1 : VectorInterval + 1;
    redraw();
}

void ContourVectorFrame::OnVectorLevel(wxCommandEvent&) {
    VectorLevelMode = toggled(VectorLevelMode);
    redraw();
}

void ContourVectorFrame::OnLevel(wxCommandEvent& event) {
    // The five level items share this handler, and the id tells them apart.
    applyContourLevelItem(event.GetId());
    redraw();
}
