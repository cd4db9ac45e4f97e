// The grid editor window: the blocks of the plan grid, the geodata points, the
// fixpoints and connections, with the menus that change the view, open the
// input frames and run the grid generators. The picture is drawn into the
// window's backing bitmap (grid_editor_view.h); its positions are counted
// from the frame's outer corner, so they are shifted by the client origin.
#pragma once

#include "gui/common/menu_keys.h"
#include "gui/common/backing_store.h"
#include "gui/main/editor_notice.h"
#include "gui/main/grid_editor_view.h"

#include <wx/frame.h>

#include <string>

class Canvas;
class wxMenu;
class wxMenuBar;
class wxCloseEvent;
class wxPaintEvent;
class wxSizeEvent;
class wxKeyEvent;
class wxMenuEvent;
class wxIdleEvent;
class wxDC;

enum GridEditorMenuId {
    GE_QUIT = 10004,
    GE_WRITE_FIXPOINTS = 1235,
    GE_SHOW_ALL_NUMBERS = 1335,
    GE_SHOW_10TH_NUMBERS = 1336,
    GE_SHOW_100TH_NUMBERS = 1337,
    GE_VIEW_CELLS = 1221,
    GE_LINE_THICKNESS = 1200,
    GE_ALL_BLOCKS = 1238,
    GE_BLOCK_1 = 1140,
    GE_BLOCK_2 = 1141,
    GE_BLOCK_3 = 1142,
    GE_BLOCK_4 = 1143,
    GE_BLOCK_5 = 1144,
    GE_READ_GEODATA = 10010,
    GE_WRITE_GEODATA = 10011,
    GE_SHOW_GEODATA = 1217,
    GE_HIDE_GEODATA = 1218,
    GE_MORE_POINTS = 1219,
    GE_LESS_POINTS = 1220,
    GE_ADD_GEODATA = 1215,
    GE_STOP_GEODATA = 1229,
    GE_NEW_SIZE = 1120,
    GE_CORNER_1 = 1225,
    GE_CORNER_2 = 1226,
    GE_CORNER_3 = 1227,
    GE_CORNER_4 = 1228,
    GE_DELETE_BLOCK = 1121,
    GE_BLOCK_FROM_KOOSURF = 1209,
    GE_ADD_NESTED = 1240,
    GE_NESTED_FROM_KOOSURF = 1241,
    GE_COORDINATES = 1134,
    GE_FIXPOINTS_ALL = 1201,
    GE_FIXPOINTS_SIDES = 1234,
    GE_DELETE_LAST_FIXPOINT = 1202,
    GE_DELETE_FIXPOINT_MOUSE = 1222,
    GE_FIXPOINTS_ON_LINE = 1223,
    GE_CONNECT_MODE = 1239,
    GE_DELETE_CONNECTION = 1242,
    GE_NEW_WATER_LEVEL = 1243,
    GE_LEFT = 1130,
    GE_RIGHT = 1131,
    GE_UP = 1132,
    GE_DOWN = 1133,
    GE_ENLARGE = 1100,
    GE_SHRINK = 1101,
    GE_SQUARES_ENLARGE = 1230,
    GE_SQUARES_SHRINK = 1231,
    GE_CONTRAST_ENLARGE = 1232,
    GE_CONTRAST_SHRINK = 1233,
    GE_SCALE_COLOURS = 1236,
    GE_COLOUR_MODE = 1237,
    GE_SIDES = 1203,
    GE_ELLIPTIC = 1204,
    GE_TRANSFINITE_I = 1205,
    GE_TRANSFINITE_J = 1206,
    GE_BED_INTERPOLATION = 1207,
    GE_3D_GRID = 1210,
};

class GridEditorFrame : public wxFrame, public GridEditorView {
public:
    GridEditorFrame(wxWindow* parent, const wxString& title);
    ~GridEditorFrame() override;

    // Completes a block whose four corners are placed, then draws the window.
    void DrawGridEditor();
    // Fits the view so that the blocks and geodata lie inside the client
    // area, then draws; the opener calls it once the window is shown, and
    // size events repeat it until the user zooms or pans.
    void fitToClient();
    // Number of drawings so far.
    long redrawCount() const { return redraws_; }
    // Every later drawing also goes to canvas (null: none); for tests.
    void setRecorder(Canvas* canvas) { recorder_ = canvas; }
    const BackingStore& backing() const { return backing_; }
    // The editor's own notice line under its texts: the last confirmation
    // (black) or refusal (red, also in the main window's notice) of a command
    // given here; the running computation never writes it. Both redraw.
    void confirm(const std::string& text);
    void refuse(const std::string& text);
    const std::string& notice() const { return notice_.text(); }

    // One poll of the pointer (mouse edits).
    void OnIdle(wxIdleEvent& event);
    void pollMouse();

    // "File"
    void OnQuit(wxCommandEvent& event);
    void OnWriteFixpoints(wxCommandEvent& event);
    // "View"
    void OnShowAllNumbers(wxCommandEvent& event);
    void OnShow10thNumbers(wxCommandEvent& event);
    void OnShow100thNumbers(wxCommandEvent& event);
    void OnViewCells(wxCommandEvent& event);
    void OnLineThickness(wxCommandEvent& event);
    void OnAllBlocks(wxCommandEvent& event);
    void OnBlockChoice(wxCommandEvent& event);  // "Block 1" .. "Block 5"
    // "Geodata"
    void OnShowGeodata(wxCommandEvent& event);
    void OnHideGeodata(wxCommandEvent& event);
    void OnMorePoints(wxCommandEvent& event);
    void OnLessPoints(wxCommandEvent& event);
    void OnAddGeodata(wxCommandEvent& event);
    void OnStopGeodata(wxCommandEvent& event);
    void OnReadGeodata(wxCommandEvent& event);
    void OnWriteGeodata(wxCommandEvent& event);
    // "Add Block"
    void OnNewBlockSize(wxCommandEvent& event);
    void OnAddNestedBlock(wxCommandEvent& event);
    void OnCorner(wxCommandEvent& event);  // the four corner items
    void OnDeleteBlock(wxCommandEvent& event);
    void OnBlockFromKoosurf(wxCommandEvent& event);
    void OnAddNestedFromKoosurf(wxCommandEvent& event);
    // "Define"
    void OnCoordinates(wxCommandEvent& event);
    void OnNewWaterLevel(wxCommandEvent& event);
    void OnFixpointsAll(wxCommandEvent& event);
    void OnFixpointsSides(wxCommandEvent& event);
    void OnDeleteLastFixpoint(wxCommandEvent& event);
    void OnDeleteFixpointWithMouse(wxCommandEvent& event);
    void OnAddFixpointsOnLine(wxCommandEvent& event);
    void OnConnectMode(wxCommandEvent& event);
    void OnDeleteLastConnection(wxCommandEvent& event);
    // "Generate": each runs as an editor job.
    void OnGenerateSides(wxCommandEvent& event);
    void OnGenerateElliptic(wxCommandEvent& event);
    void OnTransfiniteI(wxCommandEvent& event);
    void OnTransfiniteJ(wxCommandEvent& event);
    void OnBedInterpolation(wxCommandEvent& event);
    void OnGenerate3DGrid(wxCommandEvent& event);
    // "Move"
    void OnLeft(wxCommandEvent& event);
    void OnRight(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    // "Scale"
    void OnEnlarge(wxCommandEvent& event);
    void OnShrink(wxCommandEvent& event);
    void OnSquaresEnlarge(wxCommandEvent& event);
    void OnSquaresShrink(wxCommandEvent& event);
    void OnContrastEnlarge(wxCommandEvent& event);
    void OnContrastShrink(wxCommandEvent& event);
    void OnScaleGeodataColours(wxCommandEvent& event);
    void OnColourMode(wxCommandEvent& event);

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCloseEvent& event);
    void completePendingBlock();
    void paintTo(wxDC& dc) const { backing_.paintTo(dc); }

    wxMenuBar* MenuBar = nullptr;
    wxMenu* FileMenu = nullptr;
    wxMenu* ViewMenu = nullptr;
    wxMenu* GeodataMenu = nullptr;
    wxMenu* AddBlockMenu = nullptr;
    wxMenu* DefineMenu = nullptr;
    wxMenu* MoveMenu = nullptr;
    wxMenu* ScaleMenu = nullptr;
    wxMenu* GenerateMenu = nullptr;

    BackingStore backing_;
    EditorNotice notice_;
    long redraws_ = 0;
    bool fitsOnResize_ = false;
    Canvas* recorder_ = nullptr;
    MenuKeyRouter keys_{this, {GE_LEFT, GE_RIGHT, GE_UP, GE_DOWN}};  // the menus' keys

    wxDECLARE_EVENT_TABLE();
};
