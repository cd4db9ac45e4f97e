/*
 * Runs the grid editor window: it builds the menus, turns commands into changes of the view or of
 * the shared editor state, and redraws. Handlers set a field and call DrawGridEditor, or open a
 * dialog, some of them leaving a pending flag behind. DrawGridEditor also finishes a new block:
 * once the flag is set and four corners are placed it starts an editor job that fills the block
 * and takes it back if it folds. GridEditorBusy keeps drawings from nesting, and GridEditorWindow
 * points to the open frame, so code that runs later must test it first.
 */
#include "gui/main/grid_editor_frame.h"

#include "core/grid/grid_editor_ops.h"
#include "core/grid/plan_folds.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "gui/common/canvas_adaptors.h"
#include "gui/common/window_geometry.h"
#include "gui/common/window_placement.h"
#include "gui/common/wx_canvas.h"
#include "gui/main/coordinate_box.h"
#include "gui/main/editor_job.h"
#include "gui/main/editor_state.h"
#include "gui/main/grid_editor_edits.h"
#include "gui/main/geodata_box.h"
#include "gui/main/grid_box.h"
#include "gui/main/grid_editor_state.h"
#include "gui/main/grid_scale_box.h"
#include "gui/main/kobru_frame.h"

#include <wx/dcclient.h>
#include <wx/menu.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {
// The notice line in the client area, under "GridEditor" and the corner prompt.
constexpr double NoticeTop = 90;

// One row of a menu table; makeMenu turns the rows into items in the order they stand.
struct MenuItemDef {
    const char* label;
    int id;  // 0: separator
};

const MenuItemDef FileItems[] = {
    {"Quit GridEditor", GE_QUIT},
    {"Write fixpoints", GE_WRITE_FIXPOINTS},
};

// The ids GE_BLOCK_1 to GE_BLOCK_5 are bound as one range in the event table, so they must stay
// consecutive.
const MenuItemDef ViewItems[] = {
    {"Show all grid numbers", GE_SHOW_ALL_NUMBERS},
    {"Show 10th grid numbers", GE_SHOW_10TH_NUMBERS},
    {"Show 100th grid numbers", GE_SHOW_100TH_NUMBERS},
    {"View grid cells", GE_VIEW_CELLS},
    {"Line thickness", GE_LINE_THICKNESS},
    {nullptr, 0},
    {"All blocks", GE_ALL_BLOCKS},
    {"Block 1", GE_BLOCK_1},
    {"Block 2", GE_BLOCK_2},
    {"Block 3", GE_BLOCK_3},
    {"Block 4", GE_BLOCK_4},
    {"Block 5", GE_BLOCK_5},
};

const MenuItemDef GeodataItems[] = {
    {"Read geodata", GE_READ_GEODATA},
    {"Write geodata", GE_WRITE_GEODATA},
    {"Show geodata", GE_SHOW_GEODATA},
    {"Hide geodata", GE_HIDE_GEODATA},
    {"Show more points", GE_MORE_POINTS},
    {"Show less points", GE_LESS_POINTS},
    {nullptr, 0},
    {"Add/delete geodata points", GE_ADD_GEODATA},
    {"Stop adding/deleting geodata points", GE_STOP_GEODATA},
};

// The four corner ids are bound as a range as well, and the order here, upstream right to
// downstream right, is that of the corner numbers 1 to 4 in placeCorner.
const MenuItemDef AddBlockItems[] = {
    {"New - size", GE_NEW_SIZE},
    {"Upstream right corner", GE_CORNER_1},
    {"Upstream left corner", GE_CORNER_2},
    {"Downstream left corner", GE_CORNER_3},
    {"Downstream right corner", GE_CORNER_4},
    {"Delete", GE_DELETE_BLOCK},
    {"Block from koosurf", GE_BLOCK_FROM_KOOSURF},
    {"Add nested block", GE_ADD_NESTED},
    {"Add nested from koosurf", GE_NESTED_FROM_KOOSURF},
};

const MenuItemDef DefineItems[] = {
    {"Coordinates", GE_COORDINATES},
    {nullptr, 0},
    {"Set Fixpoints all", GE_FIXPOINTS_ALL},
    {"Set Fixpoints sides", GE_FIXPOINTS_SIDES},
    {"Delete last Fixpoint", GE_DELETE_LAST_FIXPOINT},
    {"Delete Fixpoint with mouse", GE_DELETE_FIXPOINT_MOUSE},
    {"Add Fixpoints on line", GE_FIXPOINTS_ON_LINE},
    {nullptr, 0},
    {"Connect points mode", GE_CONNECT_MODE},
    {"Delete last connection", GE_DELETE_CONNECTION},
    {"New water level", GE_NEW_WATER_LEVEL},
};

// The text after the tab is the wxWidgets notation for the accelerator key.
const MenuItemDef MoveItems[] = {
    {"Left\tLeft", GE_LEFT},
    {"Right\tRight", GE_RIGHT},
    {"Up\tUp", GE_UP},
    {"Down\tDown", GE_DOWN},
};

const MenuItemDef ScaleItems[] = {
    {"Enlarge\tPgUp", GE_ENLARGE},
    {"Shrink\tPgDn", GE_SHRINK},
    {nullptr, 0},
    {"Geodata squares enlarge", GE_SQUARES_ENLARGE},
    {"Geodata squares shrink", GE_SQUARES_SHRINK},
    {"Enlarge geopoint contrast", GE_CONTRAST_ENLARGE},
    {"Shrink geopoint contrast", GE_CONTRAST_SHRINK},
    {"Scale geodata point colours", GE_SCALE_COLOURS},
    {"Change colour max/min", GE_COLOUR_MODE},
};

const MenuItemDef GenerateItems[] = {
    {"Sides", GE_SIDES},
    {nullptr, 0},
    {"Elliptic", GE_ELLIPTIC},
    {"Transfinite I", GE_TRANSFINITE_I},
    {"Transfinite J", GE_TRANSFINITE_J},
    {nullptr, 0},
    {"Bed interpolation", GE_BED_INTERPOLATION},
    {nullptr, 0},
    {"3D grid", GE_3D_GRID},
};

// The array length is deduced from the table, so a row can be added without a count to keep in
// step. The menu belongs to the caller until it is appended to a menu bar, which then deletes it.
template <std::size_t N>
wxMenu* makeMenu(const MenuItemDef (&items)[N]) {
    wxMenu* menu = new wxMenu();
    for (const MenuItemDef& item : items) {
        if (item.id == 0)
            menu->AppendSeparator();
        else
            menu->Append(item.id, menuLabel(item.label), wxString(), wxITEM_NORMAL);
    }
    return menu;
}

// Block n made again from its four placed corners: record, top levels, then
// the sides and cross-sections between the corners. Runs as an editor job.
bool completeBlock(int n, int nested, double level) {
    // Set before gridSides and gridTransfiniteI run, as they are called without a block number.
    BlockID = n;
    BlockRecord& r = BlockTable[n];
    r.nested = nested;
    r.interpolate = 1;
    r.levels = nk;
    r.flagA = 1;
    r.flagB = 0;
    r.flagC = 1;
    r.height = 0.0;
    r.waterlevel = level;
    r.shown = 1;
    r.kind = 0;
    r.derived = 0;
    // Corners placed out of their order make a block that folds: taken back,
    // the corners to be placed again.
    const BlockPointsKept kept(n);
    // Listed before the generators move any point, so that newFolds can tell the folds they make
    // from those already there.
    const std::vector<PlanFold> before = blockPlanFolds(n);
    // Starts one line before istart and jstart, where the block's first points lie, and so also
    // covers the levels written when the corners were placed.
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = level;
    // The sides come first: transfinite interpolation fills the inside from the points on the
    // boundary.
    gridSides();
    gridTransfiniteI();
    const EditFolds folds = newFolds("the block made from its four corners", n, before);
    if (folds.refusal.empty()) return true;
    // The points go back before the refusal is given, because its text tells the user that the
    // grid is as it was.
    kept.restore();
    refuseEditorJob(folds.refusal + "; place the four corners again, each at its corner of the block (upstream right, "
                                    "upstream left, downstream left, downstream right)",
                    folds.columns);
    return false;
}
}  // namespace

wxBEGIN_EVENT_TABLE(GridEditorFrame, wxFrame)
    EVT_MENU(GE_QUIT, GridEditorFrame::OnQuit)
    EVT_MENU(GE_WRITE_FIXPOINTS, GridEditorFrame::OnWriteFixpoints)
    EVT_MENU(GE_ALL_BLOCKS, GridEditorFrame::OnAllBlocks)
    EVT_MENU_RANGE(GE_BLOCK_1, GE_BLOCK_5, GridEditorFrame::OnBlockChoice)
    EVT_MENU(GE_READ_GEODATA, GridEditorFrame::OnReadGeodata)
    EVT_MENU(GE_WRITE_GEODATA, GridEditorFrame::OnWriteGeodata)
    EVT_MENU(GE_STOP_GEODATA, GridEditorFrame::OnStopGeodata)
    EVT_MENU_RANGE(GE_CORNER_1, GE_CORNER_4, GridEditorFrame::OnCorner)
    EVT_MENU(GE_DELETE_BLOCK, GridEditorFrame::OnDeleteBlock)
    EVT_MENU(GE_BLOCK_FROM_KOOSURF, GridEditorFrame::OnBlockFromKoosurf)
    EVT_MENU(GE_NESTED_FROM_KOOSURF, GridEditorFrame::OnAddNestedFromKoosurf)
    EVT_MENU(GE_FIXPOINTS_ALL, GridEditorFrame::OnFixpointsAll)
    EVT_MENU(GE_FIXPOINTS_SIDES, GridEditorFrame::OnFixpointsSides)
    EVT_MENU(GE_DELETE_LAST_FIXPOINT, GridEditorFrame::OnDeleteLastFixpoint)
    EVT_MENU(GE_DELETE_FIXPOINT_MOUSE, GridEditorFrame::OnDeleteFixpointWithMouse)
    EVT_MENU(GE_FIXPOINTS_ON_LINE, GridEditorFrame::OnAddFixpointsOnLine)
    EVT_MENU(GE_CONNECT_MODE, GridEditorFrame::OnConnectMode)
    EVT_MENU(GE_DELETE_CONNECTION, GridEditorFrame::OnDeleteLastConnection)
    EVT_MENU(GE_SIDES, GridEditorFrame::OnGenerateSides)
    EVT_MENU(GE_ELLIPTIC, GridEditorFrame::OnGenerateElliptic)
    EVT_MENU(GE_TRANSFINITE_I, GridEditorFrame::OnTransfiniteI)
    EVT_MENU(GE_TRANSFINITE_J, GridEditorFrame::OnTransfiniteJ)
    EVT_MENU(GE_BED_INTERPOLATION, GridEditorFrame::OnBedInterpolation)
    EVT_MENU(GE_3D_GRID, GridEditorFrame::OnGenerate3DGrid)
    EVT_IDLE(GridEditorFrame::OnIdle)
    EVT_MENU(GE_SHOW_ALL_NUMBERS, GridEditorFrame::OnShowAllNumbers)
    EVT_MENU(GE_SHOW_10TH_NUMBERS, GridEditorFrame::OnShow10thNumbers)
    EVT_MENU(GE_SHOW_100TH_NUMBERS, GridEditorFrame::OnShow100thNumbers)
    EVT_MENU(GE_VIEW_CELLS, GridEditorFrame::OnViewCells)
    EVT_MENU(GE_LINE_THICKNESS, GridEditorFrame::OnLineThickness)
    EVT_MENU(GE_SHOW_GEODATA, GridEditorFrame::OnShowGeodata)
    EVT_MENU(GE_HIDE_GEODATA, GridEditorFrame::OnHideGeodata)
    EVT_MENU(GE_MORE_POINTS, GridEditorFrame::OnMorePoints)
    EVT_MENU(GE_LESS_POINTS, GridEditorFrame::OnLessPoints)
    EVT_MENU(GE_ADD_GEODATA, GridEditorFrame::OnAddGeodata)
    EVT_MENU(GE_NEW_SIZE, GridEditorFrame::OnNewBlockSize)
    EVT_MENU(GE_ADD_NESTED, GridEditorFrame::OnAddNestedBlock)
    EVT_MENU(GE_COORDINATES, GridEditorFrame::OnCoordinates)
    EVT_MENU(GE_NEW_WATER_LEVEL, GridEditorFrame::OnNewWaterLevel)
    EVT_MENU(GE_LEFT, GridEditorFrame::OnLeft)
    EVT_MENU(GE_RIGHT, GridEditorFrame::OnRight)
    EVT_MENU(GE_UP, GridEditorFrame::OnUp)
    EVT_MENU(GE_DOWN, GridEditorFrame::OnDown)
    EVT_MENU(GE_ENLARGE, GridEditorFrame::OnEnlarge)
    EVT_MENU(GE_SHRINK, GridEditorFrame::OnShrink)
    EVT_MENU(GE_SQUARES_ENLARGE, GridEditorFrame::OnSquaresEnlarge)
    EVT_MENU(GE_SQUARES_SHRINK, GridEditorFrame::OnSquaresShrink)
    EVT_MENU(GE_CONTRAST_ENLARGE, GridEditorFrame::OnContrastEnlarge)
    EVT_MENU(GE_CONTRAST_SHRINK, GridEditorFrame::OnContrastShrink)
    EVT_MENU(GE_SCALE_COLOURS, GridEditorFrame::OnScaleGeodataColours)
    EVT_MENU(GE_COLOUR_MODE, GridEditorFrame::OnColourMode)
    EVT_SIZE(GridEditorFrame::OnSize)
    EVT_PAINT(GridEditorFrame::OnPaint)
    EVT_CLOSE(GridEditorFrame::OnClose)
wxEND_EVENT_TABLE()

GridEditorFrame::GridEditorFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxPoint(300, 120), wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL,
              "frame") {
    SetSize(wxSize(600, 500));
    // The editor modes and picks are shared globals that outlive a window, so a new frame resets
    // them: no corner is waiting, no geodata is being added and no point is picked.
    MouseX = 400;
    MouseY = 300;
    AddGeodataMode = 0;
    CornerMode = 0;
    GeodataScaleMode = 0;
    HoverI = HoverJ = 0;
    PickedI = PickedJ = 0;
    // Left at 1, this mark would make DrawGridEditor return at once and the new window would stay
    // empty.
    GridEditorBusy = 0;

    MenuBar = new wxMenuBar();
    FileMenu = makeMenu(FileItems);
    ViewMenu = makeMenu(ViewItems);
    GeodataMenu = makeMenu(GeodataItems);
    AddBlockMenu = makeMenu(AddBlockItems);
    DefineMenu = makeMenu(DefineItems);
    MoveMenu = makeMenu(MoveItems);
    ScaleMenu = makeMenu(ScaleItems);
    GenerateMenu = makeMenu(GenerateItems);
    MenuBar->Append(FileMenu, "File");
    MenuBar->Append(ViewMenu, "View");
    MenuBar->Append(GeodataMenu, "Geodata");
    MenuBar->Append(AddBlockMenu, "Add Block");
    MenuBar->Append(DefineMenu, "Define");
    MenuBar->Append(MoveMenu, "Move");
    MenuBar->Append(ScaleMenu, "Scale");
    MenuBar->Append(GenerateMenu, "Generate");
    // From here the frame owns the menu bar and the bar its menus, so the destructor deletes none
    // of them.
    SetMenuBar(MenuBar);
    keys_.learnMenuKeys();
}

GridEditorFrame::~GridEditorFrame() {
    // Compared first because wxWidgets deletes a closed frame later; by then the pointer may
    // already belong to a newer editor window.
    if (GridEditorWindow == this) GridEditorWindow = nullptr;
}

// A completion needs block NoBlocks to be one the arrays hold (after "Delete"
// left none there is nothing to complete); refused while a computation runs,
// it stays pending and the next drawing tries again.
void GridEditorFrame::completePendingBlock() {
    // The flag from the size dialog and all four corner marks are needed, in whichever order they
    // came.
    if (NewBlockPending != 1) return;
    for (int k = 1; k <= 4; ++k)
        if (CornerPlaced[k] != 1) return;
    const int n = NoBlocks;
    const bool readable = editorBlockReadable(n) && zval && nk >= 1;
    if (readable) {
        // Copied here and captured by value, so that a level or nested choice changed while the
        // job runs does not reach the block being made.
        const int nested = NewBlockNested;
        const double level = GridWaterLevel;
        // Held by both lambdas, so it lives on after this method returns. The job stores its
        // result in it and the completion reads it.
        auto made = std::make_shared<std::atomic<bool>>(true);
        if (!startEditorJob([n, nested, level, made] { *made = completeBlock(n, nested, level); },
                            [n, made] {
                                // The window may have been closed while the job ran. The frame is
                                // reached through this pointer and not through a captured this,
                                // which could be gone.
                                if (!GridEditorWindow) return;
                                GridEditorWindow->ViewBlockID = n;
                                // Refused: the block still waits for its corners.
                                if (!*made) GridEditorWindow->NewBlockPending = 1;
                            }))
            return;
    }
    // Reached when the job has started or there is no block to complete. Clearing the marks and
    // the flag keeps the next drawing from starting the same job again; after a refusal, with the
    // marks at 0, four corners have to be placed anew.
    for (int k = 1; k <= 4; ++k) CornerPlaced[k] = 0;
    NewBlockPending = 0;
}

void GridEditorFrame::DrawGridEditor() {
    // A drawing asked for while one is under way is dropped, not queued.
    if (GridEditorBusy == 1) return;
    GridEditorBusy = 1;
    const wxSize outer = GetSize();
    // The outer size, not that of the client area. applyEditorPoll turns pointer positions into
    // world positions with this height, and the zoom handlers take the window centre from both
    // values.
    WindowWidth = outer.x;
    WindowHeight = outer.y;
    // Done inside the busy mark, so a drawing asked for while the job starts returns at once.
    completePendingBlock();
    {
        // The inner scope destroys the drawing objects before the menu bar is refreshed and the
        // redraw is counted.
        BackingDraw draw(*this, backing_);
        WxCanvas screen(draw.dc());
        // From the sizes alone: while a window manager has not yet placed
        // the window, its screen position is not known.
        const wxPoint origin = frameOriginBySize(*this);
        // Shifts from the frame's outer corner to the client area: with the origin at (8,50), the
        // outer point (100,100) is the client point (92,50). Pointer positions in a poll count
        // from the outer corner too.
        ShiftedCanvas screenOuter(screen, -origin.x, -origin.y);
        // Both branches must draw the same things in the same order, or the recording would differ
        // from the screen.
        if (recorder_) {
            TeeCanvas client(screen, *recorder_);
            TeeCanvas whole(screenOuter, *recorder_);
            drawGridEditorPicture(*this, client, whole);
            notice_.draw(client, 50, NoticeTop);
        } else {
            drawGridEditorPicture(*this, screen, screenOuter);
            notice_.draw(screen, 50, NoticeTop);
        }
    }
    if (ShowGeodata == 1 && MenuBar) MenuBar->Refresh();
    ++redraws_;
    // Must be reached on every way out after the mark was set, or no later drawing would take
    // place.
    GridEditorBusy = 0;
}

// The notice is painted by DrawGridEditor, so the text has to be set before the call; refuse keeps
// the same order.
void GridEditorFrame::confirm(const std::string& text) {
    notice_.confirm(text);
    DrawGridEditor();
}

void GridEditorFrame::refuse(const std::string& text) {
    notice_.refuse(text);
    DrawGridEditor();
}

// The size set while the frame is built comes before it is shown: the first
// drawing is the opener's.
void GridEditorFrame::OnSize(wxSizeEvent&) {
    if (!IsShown()) return;
    // Once fitToClient has run, a resize fits the grid again, until the user moves or zooms the
    // view by hand.
    if (fitsOnResize_)
        fitToClient();
    else
        DrawGridEditor();
}

void GridEditorFrame::fitToClient() {
    // Drawn before the fit so that the window size and the view belong to the present size, and
    // once more at the end to show the result.
    DrawGridEditor();
    // Set before the size test, so a window too small to fit now is fitted when it grows.
    fitsOnResize_ = true;
    const wxSize client = GetClientSize();
    // The margins below take 60 pixels of the width and 110 of the height: a client area of 200 by
    // 200 leaves 140 by 90 for the grid.
    if (client.x < 200 || client.y < 200) return;
    const wxPoint origin = frameOriginBySize(*this);
    // Below the texts at the top, above the scale bar and "Block n".
    fitGridEditorView(*this, {origin.x + 30, origin.y + 40, origin.x + client.x - 30, origin.y + client.y - 70});
    DrawGridEditor();
}

void GridEditorFrame::OnPaint(wxPaintEvent&) {
    // wxWidgets wants a wxPaintDC in a paint handler even if little is drawn; without one Windows
    // goes on sending paint events.
    wxPaintDC dc(this);
    paintTo(dc);
}

// A close request of the window system (the frame has no close box, but a
// desktop shortcut can still send one) ends the editor like "Quit GridEditor".
void GridEditorFrame::OnClose(wxCloseEvent&) {
    // The placement is read while the frame still exists. The pointer is cleared before Destroy,
    // as the deletion itself may come later and a job's completion must not find a closing window.
    rememberClosedFrame(*this, PlaceKey::GridEditor);
    if (GridEditorWindow == this) GridEditorWindow = nullptr;
    Destroy();
}

void GridEditorFrame::OnQuit(wxCommandEvent&) {
    // Close runs OnClose, which does the work. The frame is not yet deleted on return, so
    // comparing this is still allowed.
    Close(true);
    if (GridEditorWindow == this) GridEditorWindow = nullptr;
}

void GridEditorFrame::OnShowAllNumbers(wxCommandEvent&) {
    // Any step other than 0 is switched off first: with every 10th number shown, one choice hides
    // the numbers and a second shows them all.
    GridNumberStep = GridNumberStep == 0 ? 1 : 0;
    DrawGridEditor();
}

void GridEditorFrame::OnShow10thNumbers(wxCommandEvent&) {
    GridNumberStep = 10;
    DrawGridEditor();
}

void GridEditorFrame::OnShow100thNumbers(wxCommandEvent&) {
    GridNumberStep = 100;
    DrawGridEditor();
}

void GridEditorFrame::OnViewCells(wxCommandEvent&) {
    OutlineMode = OutlineMode == 1 ? 0 : 1;
    DrawGridEditor();
}

void GridEditorFrame::OnLineThickness(wxCommandEvent&) {
    LineThickness = LineThickness == 1 ? 2 : 1;
    DrawGridEditor();
}

void GridEditorFrame::OnShowGeodata(wxCommandEvent&) {
    ShowGeodata = 1;
    DrawGridEditor();
}

void GridEditorFrame::OnHideGeodata(wxCommandEvent&) {
    ShowGeodata = 0;
    DrawGridEditor();
}

void GridEditorFrame::OnMorePoints(wxCommandEvent&) {
    // Steps up to 11 and stops there; OnLessPoints stops at 0.
    if (GeodataDensity <= 10) ++GeodataDensity;
    DrawGridEditor();
}

void GridEditorFrame::OnLessPoints(wxCommandEvent&) {
    if (GeodataDensity > 0) --GeodataDensity;
    DrawGridEditor();
}

void GridEditorFrame::OnAddGeodata(wxCommandEvent&) { openGeodataBox(); }

// The new block's record is the next one; the last block so far gets its
// outer-edge mark.
void GridEditorFrame::OnNewBlockSize(wxCommandEvent&) {
    openGridBox();
    NewBlockNested = 0;
    // The flag starts nothing by itself: completePendingBlock also waits for the four corners.
    NewBlockPending = 1;
    if (NoBlocks >= 0 && NoBlocks <= MaxBlocks) BlockTable[NoBlocks].flagC = 1;
}

void GridEditorFrame::OnAddNestedBlock(wxCommandEvent&) {
    openGridBox();
    // The mark ends up in the block's record as nested. Unlike OnNewBlockSize, this leaves flagC
    // of the last block alone.
    NewBlockNested = 1;
    NewBlockPending = 1;
}

void GridEditorFrame::OnCoordinates(wxCommandEvent&) { openCoordinateBox(); }

void GridEditorFrame::OnNewWaterLevel(wxCommandEvent&) {
    openGeodataBox();
    // This flag is all that sets this opening of the box apart from the one in OnAddGeodata.
    NewLevelPending = 1;
}

void GridEditorFrame::OnLeft(wxCommandEvent&) {
    // A move by hand ends the fitting, or the next resize would undo it. The other move and zoom
    // handlers do the same.
    fitsOnResize_ = false;
    OffsetX -= 30;
    DrawGridEditor();
}

void GridEditorFrame::OnRight(wxCommandEvent&) {
    fitsOnResize_ = false;
    OffsetX += 30;
    DrawGridEditor();
}

void GridEditorFrame::OnUp(wxCommandEvent&) {
    fitsOnResize_ = false;
    // OffsetY is measured upward from the bottom of the window, the reverse of window y, so adding
    // to it moves the picture up.
    OffsetY += 30;
    DrawGridEditor();
}

void GridEditorFrame::OnDown(wxCommandEvent&) {
    fitsOnResize_ = false;
    OffsetY -= 30;
    DrawGridEditor();
}

// Both keep the window centre (of the size last drawn) in place.
void GridEditorFrame::OnEnlarge(wxCommandEvent&) {
    fitsOnResize_ = false;
    ViewZoom *= 1.2;
    // Scales the distance between offset and centre by 1.2. With a width of 600 and OffsetX 100
    // the new offset is 100 + 0.2 * (100 - 300) = 60; what lay 200 pixels from the offset, at the
    // centre, now lies 240 from it, still at 300.
    OffsetX = static_cast<int>(std::trunc(OffsetX + 0.2 * (OffsetX - 0.5 * WindowWidth)));
    OffsetY = static_cast<int>(std::trunc(OffsetY + 0.2 * (OffsetY - 0.5 * WindowHeight)));
    DrawGridEditor();
}

void GridEditorFrame::OnShrink(wxCommandEvent&) {
    fitsOnResize_ = false;
    // Not the inverse of OnEnlarge: one step each way leaves 0.96 of the zoom. The factor 0.2
    // below belongs to both 1.2 and 0.8 and must change with them.
    ViewZoom *= 0.8;
    OffsetX = static_cast<int>(std::trunc(OffsetX - 0.2 * (OffsetX - 0.5 * WindowWidth)));
    OffsetY = static_cast<int>(std::trunc(OffsetY - 0.2 * (OffsetY - 0.5 * WindowHeight)));
    DrawGridEditor();
}

void GridEditorFrame::OnSquaresEnlarge(wxCommandEvent&) {
    ++GeodataSquareSize;
    DrawGridEditor();
}

void GridEditorFrame::OnSquaresShrink(wxCommandEvent&) {
    // The size never steps below 1.
    if (GeodataSquareSize > 1) --GeodataSquareSize;
    DrawGridEditor();
}

void GridEditorFrame::OnContrastEnlarge(wxCommandEvent&) {
    // Enlarging lowers the value and shrinking raises it. As both multiply, the value keeps its
    // sign and needs no lower bound here.
    GeodataContrast *= 0.8;
    DrawGridEditor();
}

void GridEditorFrame::OnContrastShrink(wxCommandEvent&) {
    GeodataContrast *= 1.2;
    DrawGridEditor();
}

void GridEditorFrame::OnScaleGeodataColours(wxCommandEvent&) { openGridScaleBox(); }

void GridEditorFrame::OnColourMode(wxCommandEvent&) {
    // Goes round the modes 0, 1, 2 and back to 0.
    GeodataColourMode = (GeodataColourMode + 1) % 3;
    DrawGridEditor();
}
