/*
 * Builds the cross-section window's menus and turns its commands into state changes followed by a
 * redraw. The picture comes from drawSection, called for the Cross axis with the frame's options,
 * the chosen block, the range mode and a distance array. Which section is shown is held in the
 * case parameter Pint(3, 1), an index along i that the Section menu moves. FillShown and
 * VariableLetter work together: the letter names the variable and the flag decides whether its
 * fill appears.
 */
#include "gui/views/profile_frame.h"

#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "gui/views/range_dialog.h"
#include "gui/views/view_kinds.h"

namespace {
ViewFrame* createProfileFrame(const wxString& title, int slot) { return new ProfileFrame(title, slot); }

// Case matters: 'p' is pressure and 'P' is porosity. Zero means that the id is not one of this
// window's variables, and OnVariable tests for it.
char crossVariableLetter(int id) {
    switch (id) {
        case ID_VARIABLE_PRESSURE: return 'p';
        case ID_VARIABLE_HORIZONTAL: return 'h';
        case ID_VARIABLE_VERTICAL: return 'v';
        case ID_VARIABLE_DIFFUSION: return 'd';
        case ID_VARIABLE_POROSITY: return 'P';
        default: return 0;
    }
}

// Below the texts, above the scale bar and the velocity legend.
std::vector<FitBox> profileFreeBoxes(int W, int H) { return {{20, 82, W - 20, H - 110}}; }
}  // namespace

// Enlarge and Shrink keep the centre of the window in place, as in the
// other views (about the section's start the picture grew under the captions).
const ViewKindInfo ProfileKind = {ViewKind::Profile,
                                  "KOBRU 2wx profile window %d case %s",
                                  true,
                                  40,
                                  false,
                                  true,
                                  0,
                                  1,
                                  &ProfileTimer,
                                  slotWindowOf<ProfileFrame, ProfileWindows>,
                                  setSlotOf<ProfileFrame, ProfileWindows>,
                                  createProfileFrame,
                                  profileFreeBoxes};

// The five variable items share one handler and one update handler, which find the variable from
// the event's id. A new variable needs both entries here, a case in crossVariableLetter and a menu
// item.
wxBEGIN_EVENT_TABLE(ProfileFrame, ViewFrame)
    EVT_MENU(ID_SECTION_FILL, ProfileFrame::OnFill)
    EVT_MENU(ID_PROFILE_LINE_THICKNESS, ProfileFrame::OnLineThickness)
    EVT_MENU(ID_VIEW_BLOCK1, ProfileFrame::OnBlock1)
    EVT_MENU(ID_VIEW_BLOCK2, ProfileFrame::OnBlock2)
    EVT_MENU(ID_SECTION_HIGHER, ProfileFrame::OnHigher)
    EVT_MENU(ID_SECTION_LOWER, ProfileFrame::OnLower)
    EVT_MENU(ID_VIEW_VALUES, ProfileFrame::OnValues)
    EVT_MENU(ID_VARIABLE_PRESSURE, ProfileFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_HORIZONTAL, ProfileFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_VERTICAL, ProfileFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_DIFFUSION, ProfileFrame::OnVariable)
    EVT_MENU(ID_VARIABLE_POROSITY, ProfileFrame::OnVariable)
    EVT_UPDATE_UI(ID_VARIABLE_PRESSURE, ProfileFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_HORIZONTAL, ProfileFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_VERTICAL, ProfileFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_DIFFUSION, ProfileFrame::OnUpdateVariable)
    EVT_UPDATE_UI(ID_VARIABLE_POROSITY, ProfileFrame::OnUpdateVariable)
    EVT_MENU(ID_VARIABLE_NONE, ProfileFrame::OnNoVariable)
    EVT_MENU(ID_SECTION_NEXT, ProfileFrame::OnNextSection)
    EVT_MENU(ID_SECTION_PREVIOUS, ProfileFrame::OnPreviousSection)
wxEND_EVENT_TABLE()

ProfileFrame::ProfileFrame(const wxString& title, int slot) : ViewFrame(ProfileKind, title, slot) {
    FillShown = 1;
    ProfileBlock = 1;
    // Higher and Lower take Ctrl with the arrow keys because the plain arrows belong to the Move
    // items.
    buildMenus({
        {"File", {{"&Save 2D ParaView file", ID_VIEW_SAVE_PARAVIEW2D}, {"&Quit", ID_VIEW_QUIT}}},
        {"Grid",
         {{"Show", ID_VIEW_GRID_SHOW},
          {"Hide", ID_VIEW_GRID_HIDE},
          {"Fill", ID_SECTION_FILL},
          {"Line thickness", ID_PROFILE_LINE_THICKNESS},
          {"Block 1", ID_VIEW_BLOCK1},
          {"Block 2", ID_VIEW_BLOCK2}}},
        {"Scale",
         {{"Enlarge\tPgUp", ID_VIEW_ENLARGE},
          {"Shrink\tPgDn", ID_VIEW_SHRINK},
          {"Higher\tCtrl+Up", ID_SECTION_HIGHER},
          {"Lower\tCtrl+Down", ID_SECTION_LOWER},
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
         {{"Pressure", ID_VARIABLE_PRESSURE},
          {"Horizontal velocity\th", ID_VARIABLE_HORIZONTAL},
          {"Vertical velocity\tv", ID_VARIABLE_VERTICAL},
          {"Turbulent diffusion\td", ID_VARIABLE_DIFFUSION},
          {"Porosity", ID_VARIABLE_POROSITY},
          {"No variable", ID_VARIABLE_NONE}}},
        {"Section", {{"Next section\t+", ID_SECTION_NEXT}, {"Previous section\t-", ID_SECTION_PREVIOUS}}},
        {"Timer",
         {{"Update window\tu", ID_VIEW_UPDATE_WINDOW},
          {"&Update every 1 second", ID_VIEW_UPDATE_1S},
          {"Update &every 10 seconds", ID_VIEW_UPDATE_10S},
          {"Update every &100 seconds", ID_VIEW_UPDATE_100S},
          {"Stop &automatic updates", ID_VIEW_STOP_UPDATES}}},
    });
    // Comes last so that the first picture is drawn with the fill and block set above.
    DrawCrossSection();
}

PictureExtent ProfileFrame::draw(Canvas& canvas, int W, int H) {
    // The frame is passed twice because it supplies both the view state and the section options.
    return drawSection(canvas, SectionAxis::Cross, W, H, *this, *this, ProfileBlock, RangeMode, ProfileDistance);
}

// VariableLetter is left alone, so switching the fill back on shows the variable chosen last.
void ProfileFrame::OnFill(wxCommandEvent&) {
    FillShown = FillShown == 0 ? 1 : 0;
    redraw();
}

void ProfileFrame::OnLineThickness(wxCommandEvent&) {
    LineThickness = LineThickness == 0 ? 1 : 0;
    redraw();
}

void ProfileFrame::OnBlock1(wxCommandEvent&) {
    ProfileBlock = 1;
    redraw();
}

// With a single block the command does nothing, not even a redraw, whereas MapFrame's Block2
// redraws in any case.
void ProfileFrame::OnBlock2(wxCommandEvent&) {
    if (NoBlocks <= 1) return;
    ProfileBlock = 2;
    redraw();
}

void ProfileFrame::OnHigher(wxCommandEvent&) {
    // Called before VerticalScale changes, here and in OnLower.
    keepUserView();
    VerticalScale *= 1.3;
    redraw();
}

void ProfileFrame::OnLower(wxCommandEvent&) {
    keepUserView();
    // Not the exact inverse of Higher: 1.3 times 0.8 is 1.04, so one press of each leaves the
    // section 4 percent taller.
    VerticalScale *= 0.8;
    redraw();
}

// The range dialog serves the other kinds only: this window keeps -1 and
// draws with the shared range from now on.
void ProfileFrame::OnValues(wxCommandEvent&) {
    // Set before the dialog call and the redraw, so that both come after the range mode has
    // changed.
    RangeMode = -1;
    openContourBox(0);
    redraw();
}

// Every variable is shown as the fill it names (after "No variable" or Grid
// "Fill" had hidden it, pressure and porosity too); porosity only where the
// case has it (the item is greyed otherwise).
void ProfileFrame::OnVariable(wxCommandEvent& event) {
    const char letter = crossVariableLetter(event.GetId());
    // Availability is tested again because the greying of the item is only as recent as its last
    // update event. An unknown or unavailable variable leaves the picture and the earlier choice
    // untouched.
    if (!letter || !sectionVariableAvailable(letter)) return;
    VariableLetter = letter;
    FillShown = 1;
    redraw();
}

// wxWidgets sends this event for each listed item by itself, so the greying follows the case
// without a call from the other handlers.
void ProfileFrame::OnUpdateVariable(wxUpdateUIEvent& event) {
    event.Enable(sectionVariableAvailable(crossVariableLetter(event.GetId())));
}

// Hides the fill but keeps VariableLetter, so Grid "Fill" brings the same variable back.
void ProfileFrame::OnNoVariable(wxCommandEvent&) {
    FillShown = 0;
    redraw();
}

// Pint(3, 1) yields a reference, so the increment changes the case parameter itself and other code
// that reads it sees the new section. The limit comes from block 1: with iend 20, a press at 19
// gives 20 and the next one leaves it there.
void ProfileFrame::OnNextSection(wxCommandEvent&) {
    if (Pint(3, 1) < BlockTable[1].iend) ++Pint(3, 1);
    redraw();
}

// The counterpart at the lower end: with istart 2, section 3 becomes 2 and then stays.
void ProfileFrame::OnPreviousSection(wxCommandEvent&) {
    if (Pint(3, 1) > BlockTable[1].istart) --Pint(3, 1);
    redraw();
}
