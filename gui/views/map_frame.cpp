/*
 * Turns the menu commands of the plan-view window into small state changes, each followed by a
 * redraw. The block choice, MapBlock, is shared by the plan views, while the number mode, level
 * and line thickness belong to the single window. The picture itself is made by drawPlanView,
 * which receives the frame as its source of both view state and options. MapKind describes the
 * window type to the shared view code, including how to create a frame.
 */
#include "gui/views/map_frame.h"

#include "core/model/case_params.h"
#include "core/model/records.h"
#include "gui/views/view_kinds.h"

namespace {
ViewFrame* createMapFrame(const wxString& title, int slot) { return new MapFrame(title, slot); }

// Block b can be shown alone when it exists with more than ten cells.
bool blockShowable(int b) { return b <= NoBlocks && BlockTable[b].cellend > 10; }

// Below the time and block texts, above the velocity legend and the scale bar.
std::vector<FitBox> mapFreeBoxes(int W, int H) { return {{20, 102, W - 20, H - 88}}; }
}  // namespace

// The initialisers are positional, so their order must follow the fields of ViewKindInfo. The
// title format takes a string first and an integer second, the reverse of ProfileKind's. The
// nullptr stands where ProfileKind passes its shared timer, because plan windows have one timer
// each.
const ViewKindInfo MapKind = {ViewKind::Map,
                              "KOBRU 2wx plan view vectors case %s, win %d",
                              false,
                              40,
                              false,
                              false,
                              100,
                              1,
                              nullptr,
                              slotWindowOf<MapFrame, MapWindows>,
                              setSlotOf<MapFrame, MapWindows>,
                              createMapFrame,
                              mapFreeBoxes};

// The ID_VIEW_ items of the menus have no entry here; wxWidgets goes on to ViewFrame's table when
// this one has no match.
wxBEGIN_EVENT_TABLE(MapFrame, ViewFrame)
    EVT_MENU(ID_MAP_BLOCK1, MapFrame::OnBlock1)
    EVT_MENU(ID_MAP_BLOCK2, MapFrame::OnBlock2)
    EVT_MENU(ID_MAP_BLOCK3, MapFrame::OnBlock3)
    EVT_MENU(ID_MAP_ALL_BLOCKS, MapFrame::OnAllBlocks)
    EVT_MENU(ID_MAP_THICK_THIN, MapFrame::OnThickThin)
    EVT_MENU(ID_MAP_NUMBERS_NONE, MapFrame::OnNumbersNone)
    EVT_MENU(ID_MAP_NUMBERS_SLIDE, MapFrame::OnNumbersSlide)
    EVT_MENU(ID_MAP_NUMBERS_CELLS, MapFrame::OnNumbersCells)
    EVT_MENU(ID_MAP_NUMBERS_BED, MapFrame::OnNumbersBed)
    EVT_MENU(ID_MAP_NUMBERS_PRESSURE, MapFrame::OnNumbersPressure)
    EVT_MENU(ID_MAP_NUMBERS_SURFACE_CHANGE, MapFrame::OnNumbersSurfaceChange)
    EVT_MENU(ID_MAP_NUMBERS_RUTE, MapFrame::OnNumbersRute)
    EVT_MENU(ID_MAP_NUMBERS_TRACER, MapFrame::OnNumbersTracer)
    EVT_MENU(ID_MAP_LEVEL_BED, MapFrame::OnLevelBed)
    EVT_MENU(ID_MAP_LEVEL_SURFACE, MapFrame::OnLevelSurface)
    EVT_MENU(ID_MAP_LEVEL_UP, MapFrame::OnLevelUp)
    EVT_MENU(ID_MAP_LEVEL_DOWN, MapFrame::OnLevelDown)
wxEND_EVENT_TABLE()

MapFrame::MapFrame(const wxString& title, int slot) : ViewFrame(MapKind, title, slot) {
    MapBlock = 1;
    // Opens with the picture it is named for: the velocity arrows on the cells.
    VectorsShown = 1;
    // Built apart from the other menus because three entries are optional and must land between
    // fixed ones. The parameters are tested once, so a later change of F 236, F 371 or F 433 shows
    // only in a window opened afterwards.
    std::vector<ViewMenuItem> numbers = {{"None\tn", ID_MAP_NUMBERS_NONE}};
    if (Fint(236, 1) > 0) numbers.push_back({"Slide\ts", ID_MAP_NUMBERS_SLIDE});
    numbers.push_back({"Cells", ID_MAP_NUMBERS_CELLS});
    numbers.push_back({"Bed\tb", ID_MAP_NUMBERS_BED});
    numbers.push_back({"Pressure", ID_MAP_NUMBERS_PRESSURE});
    numbers.push_back({"Surface change", ID_MAP_NUMBERS_SURFACE_CHANGE});
    if (Fint(371, 1) > 0) numbers.push_back({"Rute", ID_MAP_NUMBERS_RUTE});
    if (Fint(433, 1) > 0) numbers.push_back({"Tracer", ID_MAP_NUMBERS_TRACER});
    buildMenus({
        {"File", {{"&Save 2D ParaView file", ID_VIEW_SAVE_PARAVIEW2D}, {"&Quit", ID_VIEW_QUIT}}},
        {"Grid",
         {{"Show", ID_VIEW_GRID_SHOW},
          {"Hide", ID_VIEW_GRID_HIDE},
          {"Block1", ID_MAP_BLOCK1},
          {"Block2", ID_MAP_BLOCK2},
          {"Block3", ID_MAP_BLOCK3},
          {"All blocks", ID_MAP_ALL_BLOCKS},
          {"Thick/thin lines", ID_MAP_THICK_THIN}}},
        {"Scale", {{"Enlarge\tPgUp", ID_VIEW_ENLARGE}, {"Shrink\tPgDn", ID_VIEW_SHRINK}}},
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
        {"Numbers", numbers},
        {"Level",
         {{"Bed\tCtrl-B", ID_MAP_LEVEL_BED},
          {"Surface\tCtrl-S", ID_MAP_LEVEL_SURFACE},
          {"Up\t+", ID_MAP_LEVEL_UP},
          {"Down\t-", ID_MAP_LEVEL_DOWN}}},
        {"Timer",
         {{"Update window\tu", ID_VIEW_UPDATE_WINDOW},
          {"Update every 1 second\t1", ID_VIEW_UPDATE_1S},
          {"Update every 10 seconds", ID_VIEW_UPDATE_10S},
          {"Update every 100 seconds", ID_VIEW_UPDATE_100S},
          {"Stop automatic updates\ts", ID_VIEW_STOP_UPDATES}}},
    });
}

// The frame is passed twice, once as the ViewState and once as the PlanViewOptions.
PictureExtent MapFrame::draw(Canvas& canvas, int W, int H) { return drawPlanView(canvas, W, H, *this, *this); }

void MapFrame::OnBlock1(wxCommandEvent&) {
    MapBlock = 1;
    redraw();
}

// A block that cannot be shown leaves MapBlock as it was. With NoBlocks 1 the request is refused
// before the table is read; with two blocks a cellend of 10 is refused and 11 accepted.
void MapFrame::OnBlock2(wxCommandEvent&) {
    if (blockShowable(2)) MapBlock = 2;
    redraw();
}

void MapFrame::OnBlock3(wxCommandEvent&) {
    if (blockShowable(3)) MapBlock = 3;
    redraw();
}

// Zero is no block number: drawBlocks takes it as a match for every block.
void MapFrame::OnAllBlocks(wxCommandEvent&) {
    MapBlock = 0;
    redraw();
}

void MapFrame::OnThickThin(wxCommandEvent&) {
    ThickLines = ThickLines == 0 ? 1 : 0;
    redraw();
}

// The mode must be one that writeNumbers or drawPlanView knows; an unknown one draws no numbers.
void MapFrame::setNumberMode(int mode) {
    NumberMode = mode;
    redraw();
}

void MapFrame::OnNumbersNone(wxCommandEvent&) { setNumberMode(0); }

// Slide flags, then the slide-list indices, and back.
void MapFrame::OnNumbersSlide(wxCommandEvent&) { setNumberMode(NumberMode == 1 ? 4 : 1); }

void MapFrame::OnNumbersCells(wxCommandEvent&) { setNumberMode(3); }

void MapFrame::OnNumbersBed(wxCommandEvent&) { setNumberMode(2); }

void MapFrame::OnNumbersPressure(wxCommandEvent&) { setNumberMode(8); }

// Mode 10 writes Cf of the drawn cell, and nothing while that array is null.
void MapFrame::OnNumbersSurfaceChange(wxCommandEvent&) { setNumberMode(10); }

// Mode 9 is not written cell by cell: drawPlanView handles it in a separate pass over SurfaceList.
void MapFrame::OnNumbersRute(wxCommandEvent&) { setNumberMode(9); }

void MapFrame::OnNumbersTracer(wxCommandEvent&) { setNumberMode(11); }

void MapFrame::OnLevelBed(wxCommandEvent&) {
    PlanLevel = 0;
    redraw();
}

// PlanLevel counts steps up from the bottom cell, so a column with fewer than nk cells above it
// shows its top cell.
void MapFrame::OnLevelSurface(wxCommandEvent&) {
    PlanLevel = nk;
    redraw();
}

void MapFrame::OnLevelUp(wxCommandEvent&) {
    ++PlanLevel;
    redraw();
}

// Stops at the bed: 2 becomes 1, 1 becomes 0, and 0 stays 0.
void MapFrame::OnLevelDown(wxCommandEvent&) {
    PlanLevel = PlanLevel >= 2 ? PlanLevel - 1 : 0;
    redraw();
}
