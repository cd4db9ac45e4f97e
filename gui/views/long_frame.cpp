/*
 * Runs the longitudinal profile window: its menus, its reactions to them and its entry in the
 * table of view kinds. A menu choice reaches a handler through the event table; most handlers
 * change one or two settings and call redraw(), which leads back to draw(). That function hands
 * everything to drawSection, the frame itself included, so no handler paints on its own. The
 * constructor has to set the starting values before it asks for the first picture.
 */
#include "gui/views/long_frame.h"

#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "gui/views/contour_range.h"
#include "gui/views/range_dialog.h"
#include "gui/views/view_kinds.h"

#include <algorithm>

namespace {
// Stored in LongKind as a function pointer, so a window can be opened from the kind record alone
// without naming LongFrame.
ViewFrame* createLongFrame(const wxString& title, int slot) { return new LongFrame(title, slot); }

// Letter of each Variable item; an item whose array is missing is greyed and
// does nothing.
struct VariableItem {
    // Both the menu handler and the greying look up this table, so the two can't disagree about
    // which letter an item stands for.
    int id;
    char letter;
};
const VariableItem LongVariables[] = {
    {ID_VARIABLE_PRESSURE, 'p'},  {ID_VARIABLE_WATER_DEFECT, 'R'},  {ID_VARIABLE_HORIZONTAL, 'h'},
    {ID_VARIABLE_VERTICAL, 'v'},  {ID_VARIABLE_DIFFUSION, 'd'},     {ID_VARIABLE_CONCENTRATION, 'c'},
    {ID_VARIABLE_KINETIC, 'k'},   {ID_VARIABLE_EPSILON, 'e'},       {ID_VARIABLE_POROSITY, 'P'},
};

// Returns 0 for an id that is not in the table; the callers pass that on to
// sectionVariableAvailable instead of testing it themselves.
char longVariableLetter(int id) {
    for (const VariableItem& v : LongVariables)
        if (v.id == id) return v.letter;
    return 0;
}

// Below the texts and the velocity legend, above the two scale bars.
std::vector<FitBox> longFreeBoxes(int W, int H) { return {{20, 162, W - 20, H - 55}}; }
}  // namespace

// The values are matched to the members of ViewKindInfo by position, so a member added or moved
// there needs the same change here. The title pattern takes a number and then a text, in that
// order.
const ViewKindInfo LongKind = {ViewKind::Long,
                               "KOBRU 2wx longitudinal profile window %d case %s",
                               true,
                               40,
                               false,
                               true,
                               100,
                               0,
                               &LongTimer,
                               slotWindowOf<LongFrame, LongWindows>,
                               setSlotOf<LongFrame, LongWindows>,
                               createLongFrame,
                               longFreeBoxes,
                               true};

// Ids without an entry here, such as those for zooming and moving, are looked up in the table of
// ViewFrame, the base named in the first line. A new Variable item needs four things: a row in
// LongVariables, a menu entry, an EVT_MENU line to make it act and an EVT_UPDATE_UI line to grey
// it.
wxBEGIN_EVENT_TABLE(LongFrame, ViewFrame)
    EVT_MENU(ID_SECTION_FILL, LongFrame::OnFill)
    EVT_MENU(ID_LONG_SHOW_BED, LongFrame::OnShowBed)
    EVT_MENU(ID_VIEW_BLOCK1, LongFrame::OnBlock1)
    EVT_MENU(ID_VIEW_BLOCK2, LongFrame::OnBlock2)
    EVT_MENU(ID_SECTION_HIGHER, LongFrame::OnHigher)
    EVT_MENU(ID_SECTION_LOWER, LongFrame::OnLower)
    EVT_MENU(ID_LONG_THINNER, LongFrame::OnThinner)
    EVT_MENU(ID_LONG_THICKER, LongFrame::OnThicker)
    EVT_MENU(ID_VIEW_VALUES, LongFrame::OnValues)
    EVT_MENU(ID_VARIABLE_PRESSURE, LongFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_WATER_DEFECT, LongFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_HORIZONTAL, LongFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_VERTICAL, LongFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_DIFFUSION, LongFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_CONCENTRATION, LongFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_KINETIC, LongFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_EPSILON, LongFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_POROSITY, LongFrame::OnVariable)
    EVT_UPDATE_UI(ID_VARIABLE_PRESSURE, LongFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_WATER_DEFECT, LongFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_HORIZONTAL, LongFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_VERTICAL, LongFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_DIFFUSION, LongFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_CONCENTRATION, LongFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_KINETIC, LongFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_EPSILON, LongFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_POROSITY, LongFrame::OnUpdateVariable)
    EVT_MENU(ID_SECTION_NEXT, LongFrame::OnNextProfile)
    EVT_MENU(ID_SECTION_PREVIOUS, LongFrame::OnPreviousProfile)
    EVT_MENU(ID_LONG_STOP_REFRESHING, LongFrame::OnStopRefreshing)
wxEND_EVENT_TABLE()

LongFrame::LongFrame(const wxString& title, int slot) : ViewFrame(LongKind, title, slot) {
    // A block 1 of a single column would divide by zero.
    VectorScale = 1.0 / std::max(1, BlockTable[1].iend - BlockTable[1].istart);
    // Opening a window puts the block and the range mode back to their starting values. The vector
    // scale above is one over the column steps of block 1: columns 2 to 52 give 1/50, or 0.02.
    LongBlock = 1;
    LongRangeMode = 0;
    // Opens with its picture: the cells filled by the variable.
    FillShown = 1;
    // The part of a label after the tab is the accelerator key, which wxWidgets splits off and
    // shows beside the item. Changing it changes the key, not just the text.
    buildMenus({
        {"File", {{"&Save 2D ParaView file", ID_VIEW_SAVE_PARAVIEW2D}, {"&Quit", ID_VIEW_QUIT}}},
        {"Grid",
         {{"Show", ID_VIEW_GRID_SHOW},
          {"Hide", ID_VIEW_GRID_HIDE},
          {"Fill", ID_SECTION_FILL},
          {"ShowBed", ID_LONG_SHOW_BED},
          {"Block 1", ID_VIEW_BLOCK1},
          {"Block 2", ID_VIEW_BLOCK2}}},
        {"Scale",
         {{"Enlarge\tPgUp", ID_VIEW_ENLARGE},
          {"Shrink\tPgDn", ID_VIEW_SHRINK},
          {"Higher\tCtrl+Up", ID_SECTION_HIGHER},
          {"Lower\tCtrl+Down", ID_SECTION_LOWER},
          {"Thinner\tCtrl+Left", ID_LONG_THINNER},
          {"Thicker\tCtrl+Right", ID_LONG_THICKER},
          {"Values", ID_VIEW_VALUES}}},
        {"Move",
         {{"Left\tLeft", ID_VIEW_LEFT},
          {"Right\tRight", ID_VIEW_RIGHT},
          {"Up\tUp", ID_VIEW_UP},
          {"Down\tDown", ID_VIEW_DOWN}}},
        {"Vector",
         {{"Show", ID_VIEW_VECTOR_SHOW},
          {"Hide", ID_VIEW_VECTOR_HIDE},
          {"Enlarge\te", ID_VIEW_VECTOR_ENLARGE},
          {"Shrink\ts", ID_VIEW_VECTOR_SHRINK}}},
        {"Variable",
         {{"Pressure\tp", ID_VARIABLE_PRESSURE},
          {"Water defect\tr", ID_VARIABLE_WATER_DEFECT},
          {"Horizontal velocity\th", ID_VARIABLE_HORIZONTAL},
          {"Vertical velocity\tv", ID_VARIABLE_VERTICAL},
          {"Turbulent diffusion\td", ID_VARIABLE_DIFFUSION},
          {"Sediment concentration\tc", ID_VARIABLE_CONCENTRATION},
          {"Turbulent kinetic energy\tk", ID_VARIABLE_KINETIC},
          {"Epsilon\te", ID_VARIABLE_EPSILON},
          {"Porosity\tr", ID_VARIABLE_POROSITY}}},
        {"Profile", {{"Next profile\t+", ID_SECTION_NEXT}, {"Previous profile\t-", ID_SECTION_PREVIOUS}}},
        {"Timer",
         {{"Update window (u)\tu", ID_VIEW_UPDATE_WINDOW},
          {"Stop refreshing window \ts", ID_LONG_STOP_REFRESHING},
          {"Update every 1 second\t1", ID_VIEW_UPDATE_1S},
          {"Update every 10 seconds", ID_VIEW_UPDATE_10S},
          {"Update every 100 seconds", ID_VIEW_UPDATE_100S},
          {"Stop automatic updates\tCtrl-u", ID_VIEW_STOP_UPDATES}}},
    });
    // Comes last because draw() reads the block, the range mode and the fill set above.
    DrawLongProfile();
}

// The frame passes itself twice, once as the view state and once as the section's own options, so
// whatever a handler has changed in it shows at the next redraw.
PictureExtent LongFrame::draw(Canvas& canvas, int W, int H) {
    return drawSection(canvas, SectionAxis::Longitudinal, W, H, *this, *this, LongBlock, LongRangeMode,
                       ProfileDistance);
}

void LongFrame::OnFill(wxCommandEvent&) {
    FillShown = FillShown == 0 ? 1 : 0;
    redraw();
}

void LongFrame::OnShowBed(wxCommandEvent&) {
    // Steps through 0, 1, 2 and back to 0.
    BedLayerMode = (BedLayerMode + 1) % 3;
    redraw();
}

void LongFrame::OnBlock1(wxCommandEvent&) {
    LongBlock = 1;
    redraw();
}

void LongFrame::OnBlock2(wxCommandEvent&) {
    // With a single block there is no second record to show, so the choice is ignored and the
    // picture stays.
    if (NoBlocks <= 1) return;
    LongBlock = 2;
    redraw();
}

void LongFrame::OnHigher(wxCommandEvent&) {
    keepUserView();
    // Called before the scale is touched, as in the other three handlers that stretch the picture.
    VerticalScale *= 1.3;
    redraw();
}

void LongFrame::OnLower(wxCommandEvent&) {
    keepUserView();
    // The factors 1.3 and 0.8 are not inverses: one Higher followed by one Lower leaves the
    // profile 4 percent taller, since 1.3 times 0.8 is 1.04.
    VerticalScale *= 0.8;
    redraw();
}

// Thinner and Thicker stretch the distances only: the vertical pixels per
// metre stay, and so do the offsets.
void LongFrame::OnThinner(wxCommandEvent&) {
    keepUserView();
    // The product of the two values stays constant, which is what holds the height. Zoom 1 with
    // vertical scale 2 becomes 0.8 with 2.5, and the product is 2 both times. Change one line and
    // the other must follow.
    MapZoom *= 0.8;
    VerticalScale /= 0.8;
    redraw();
}

void LongFrame::OnThicker(wxCommandEvent&) {
    keepUserView();
    // The exact inverse of Thinner, so one of each brings back the earlier proportions apart from
    // rounding.
    MapZoom /= 0.8;
    VerticalScale *= 0.8;
    redraw();
}

// The dialog redraws the profile in slot 0 when it is answered.
void LongFrame::OnValues(wxCommandEvent&) {
    // Set before the box opens, so that the redraw following the answer already works with this
    // mode.
    LongRangeMode = -1;
    openContourBox(0);
}

// The variable is shown as the fill it names, whether or not Grid "Fill" had
// hidden it: an item that changed only the caption looked broken.
void LongFrame::OnVariable(wxCommandEvent& event) {
    const char letter = longVariableLetter(event.GetId());
    // Tested here as well as in OnUpdateVariable, so a choice without data changes nothing: the
    // old letter, the fill state and the picture all stay.
    if (!sectionVariableAvailable(letter)) return;
    VariableLetter = letter;
    FillShown = 1;
    redraw();
}

// wxWidgets sends this event repeatedly while the program runs, so an item becomes usable once its
// data appear, with no call from the code that loads them.
void LongFrame::OnUpdateVariable(wxUpdateUIEvent& event) {
    event.Enable(sectionVariableAvailable(longVariableLetter(event.GetId())));
}

void LongFrame::OnNextProfile(wxCommandEvent&) {
    // The profile number stays between jstart and jend of block 1. With jend 10, a further step
    // from 10 leaves it at 10 and only repeats the picture.
    if (Pint(3, 2) < BlockTable[1].jend) ++Pint(3, 2);
    redraw();
}

void LongFrame::OnPreviousProfile(wxCommandEvent&) {
    // Stops at jstart in the same way.
    if (Pint(3, 2) > BlockTable[1].jstart) --Pint(3, 2);
    redraw();
}

// A switch, despite the menu text: choosing the item again clears the flag. It does not redraw,
// because nothing in the picture changes.
void LongFrame::OnStopRefreshing(wxCommandEvent&) { RefreshStopped = RefreshStopped == 0 ? 1 : 0; }
