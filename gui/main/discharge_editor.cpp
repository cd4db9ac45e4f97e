#include "gui/main/discharge_editor.h"

#include "core/model/records.h"
#include "core/model/title.h"
#include "gui/common/frame_showing.h"
#include "gui/common/canvas.h"
#include "gui/common/window_geometry.h"
#include "gui/common/window_placement.h"
#include "gui/common/wx_canvas.h"
#include "gui/common/wx_text.h"
#include "gui/main/discharge_box.h"
#include "gui/main/editor_state.h"
#include "gui/main/kobru_frame.h"

#include <wx/dcclient.h>
#include <wx/menu.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {
struct MenuItemDef {
    const char* label;
    int id;
};

const MenuItemDef CloseItems[] = {{"Quit DischargeEditor", ID_DE_QUIT}};
const MenuItemDef ShowItems[] = {{"Numbers", ID_DE_NUMBERS}};
const MenuItemDef GroupItems[] = {
    {"1", ID_DE_GROUP1},     {"2", ID_DE_GROUP1 + 1}, {"3", ID_DE_GROUP1 + 2},
    {"4", ID_DE_GROUP1 + 3}, {"5", ID_DE_GROUP1 + 4}, {"6", ID_DE_GROUP1 + 5},
    {"7", ID_DE_GROUP1 + 6}, {"8", ID_DE_GROUP1 + 7}, {"9", ID_DE_GROUP1 + 8},
};
const MenuItemDef DefineItems[] = {
    {"Set Discharge Values", ID_DE_SET_VALUES},
    {"Give Discharge Boundary 1 cell", ID_DE_ADD_ONE},
    {"Give Discharge Boundary 10 cells", ID_DE_ADD_TEN},
    {"Give Discharge Boundary Side", ID_DE_ADD_SIDE},
    {"Remove all in group", ID_DE_REMOVE_ALL},
};
const MenuItemDef MoveItems[] = {
    {"Left\tLeft", ID_DE_LEFT},
    {"Right\tRight", ID_DE_RIGHT},
    {"Up\tUp", ID_DE_UP},
    {"Down\tDown", ID_DE_DOWN},
};
const MenuItemDef ScaleItems[] = {
    {"Enlarge\tPgUp", ID_DE_ENLARGE},
    {"Shrink\tPgDn", ID_DE_SHRINK},
};

template <std::size_t N>
wxMenu* makeMenu(const MenuItemDef (&items)[N]) {
    wxMenu* menu = new wxMenu();
    for (const MenuItemDef& item : items) menu->Append(item.id, menuLabel(item.label), wxString(), wxITEM_NORMAL);
    return menu;
}

// Pan step of the Move items, in pixels.
constexpr double PanStep = 30.0;
// The notice line: beside "Add Discharges", under the current group's line.
constexpr double NoticeLeft = 200, NoticeTop = 72;
}  // namespace

wxBEGIN_EVENT_TABLE(DischargeEditorFrame, wxFrame)
    EVT_MENU(ID_DE_QUIT, DischargeEditorFrame::OnQuit)
    EVT_MENU(ID_DE_NUMBERS, DischargeEditorFrame::OnNumbers)
    EVT_MENU(ID_DE_GROUP1, DischargeEditorFrame::OnGroup1)
    EVT_MENU(ID_DE_GROUP1 + 1, DischargeEditorFrame::OnGroup2)
    EVT_MENU(ID_DE_GROUP1 + 2, DischargeEditorFrame::OnGroup3)
    EVT_MENU(ID_DE_GROUP1 + 3, DischargeEditorFrame::OnGroup4)
    EVT_MENU(ID_DE_GROUP1 + 4, DischargeEditorFrame::OnGroup5)
    EVT_MENU(ID_DE_GROUP1 + 5, DischargeEditorFrame::OnGroup6)
    EVT_MENU(ID_DE_GROUP1 + 6, DischargeEditorFrame::OnGroup7)
    EVT_MENU(ID_DE_GROUP1 + 7, DischargeEditorFrame::OnGroup8)
    EVT_MENU(ID_DE_GROUP1 + 8, DischargeEditorFrame::OnGroup9)
    EVT_MENU(ID_DE_SET_VALUES, DischargeEditorFrame::OnSetDischargeValues)
    EVT_MENU(ID_DE_ADD_ONE, DischargeEditorFrame::OnAddOneCell)
    EVT_MENU(ID_DE_ADD_TEN, DischargeEditorFrame::OnAddTenCells)
    EVT_MENU(ID_DE_ADD_SIDE, DischargeEditorFrame::OnAddSide)
    EVT_MENU(ID_DE_REMOVE_ALL, DischargeEditorFrame::OnRemoveAllInGroup)
    EVT_MENU(ID_DE_LEFT, DischargeEditorFrame::OnMoveLeft)
    EVT_MENU(ID_DE_RIGHT, DischargeEditorFrame::OnMoveRight)
    EVT_MENU(ID_DE_UP, DischargeEditorFrame::OnMoveUp)
    EVT_MENU(ID_DE_DOWN, DischargeEditorFrame::OnMoveDown)
    EVT_MENU(ID_DE_ENLARGE, DischargeEditorFrame::OnEnlarge)
    EVT_MENU(ID_DE_SHRINK, DischargeEditorFrame::OnShrink)
    EVT_SIZE(DischargeEditorFrame::OnSize)
    EVT_IDLE(DischargeEditorFrame::OnIdle)
    EVT_PAINT(DischargeEditorFrame::OnPaint)
    EVT_CLOSE(DischargeEditorFrame::OnClose)
wxEND_EVENT_TABLE()

DischargeEditorFrame::DischargeEditorFrame(wxWindow* parent, const wxString& title) {
    // No close box: the editor is closed by its "Close window" menu or with
    // the main window.
    Create(parent, wxID_ANY, title, wxPoint(300, 120), wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL, "frame");
    MouseX = 400.0;
    CurrentDischargeGroup = 1;
    SetSize(wxSize(600, 500));

    MenuBar = new wxMenuBar();
    CloseMenu = makeMenu(CloseItems);
    ShowMenu = makeMenu(ShowItems);
    GroupMenu = makeMenu(GroupItems);
    DefineMenu = makeMenu(DefineItems);
    MoveMenu = makeMenu(MoveItems);
    ScaleMenu = makeMenu(ScaleItems);
    MenuBar->Append(CloseMenu, "Close window");
    MenuBar->Append(ShowMenu, "Show");
    MenuBar->Append(GroupMenu, "Discharge group");
    MenuBar->Append(DefineMenu, "Define");
    MenuBar->Append(MoveMenu, "Move");
    MenuBar->Append(ScaleMenu, "Scale");
    SetMenuBar(MenuBar);
    keys_.learnMenuKeys();
    // The arrow keys reach the window only through a focused client area.
    SetCanFocus(true);

    DrawDischargeEditor();
}

DischargeEditorFrame::~DischargeEditorFrame() {
    if (DischargeEditorWindow == this) DischargeEditorWindow = nullptr;
}

void DischargeEditorFrame::DrawDischargeEditor() {
    const wxSize outer = GetSize();
    // From the sizes alone: before it is shown, and while a window manager
    // has not yet placed it, the window's screen position is not known.
    const wxPoint origin = frameOriginBySize(*this);
    const wxColour fg = GetForegroundColour();
    const CanvasColour text{fg.Red(), fg.Green(), fg.Blue()};
    {
        BackingDraw draw(*this, backing_);
        WxCanvas canvas(draw.dc());
        drawPlan(canvas, outer.x, outer.y, origin.x, origin.y, text);
        notice_.draw(canvas, NoticeLeft, NoticeTop);
    }
    if (recorder_) {
        drawPlan(*recorder_, outer.x, outer.y, origin.x, origin.y, text);
        notice_.draw(*recorder_, NoticeLeft, NoticeTop);
    }
    drawnTexts_ = currentGroupText() + dischargeImbalanceText();
    ++redraws_;
}

void DischargeEditorFrame::refuse(const std::string& text) {
    notice_.refuse(text);
    DrawDischargeEditor();
}

void DischargeEditorFrame::fitToClient() {
    DrawDischargeEditor();
    const wxPoint origin = frameOriginBySize(*this);
    const wxSize client = GetClientSize();
    // Until the window system has given the window its size, size events
    // fit again; so they do after it, until the user zooms or pans.
    fitsOnResize_ = true;
    if (client.x < 100 || client.y < FitTop + 50) return;
    fitPlan(origin.x, origin.y, client.x, client.y);
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    paintTo(dc);
}

void DischargeEditorFrame::OnQuit(wxCommandEvent&) {
    Close(false);
    DischargeEditorWindow = nullptr;
}

// A close request of the window system ends the editor as its Quit does.
void DischargeEditorFrame::OnClose(wxCloseEvent&) {
    rememberClosedFrame(*this, PlaceKey::DischargeEditor);
    if (DischargeEditorWindow == this) DischargeEditorWindow = nullptr;
    Destroy();
}

void DischargeEditorFrame::OnNumbers(wxCommandEvent&) {
    ShowNumbers = ShowNumbers == 0 ? 1 : 0;
    DrawDischargeEditor();
}

void DischargeEditorFrame::selectGroup(int g) {
    CurrentDischargeGroup = g;
    // A miss on another group's faces is no news for this one.
    PickMissed = false;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnGroup1(wxCommandEvent&) { selectGroup(1); }
void DischargeEditorFrame::OnGroup2(wxCommandEvent&) { selectGroup(2); }
void DischargeEditorFrame::OnGroup3(wxCommandEvent&) { selectGroup(3); }
void DischargeEditorFrame::OnGroup4(wxCommandEvent&) { selectGroup(4); }
void DischargeEditorFrame::OnGroup5(wxCommandEvent&) { selectGroup(5); }
void DischargeEditorFrame::OnGroup6(wxCommandEvent&) { selectGroup(6); }
void DischargeEditorFrame::OnGroup7(wxCommandEvent&) { selectGroup(7); }
void DischargeEditorFrame::OnGroup8(wxCommandEvent&) { selectGroup(8); }
void DischargeEditorFrame::OnGroup9(wxCommandEvent&) { selectGroup(9); }

void DischargeEditorFrame::OnSetDischargeValues(wxCommandEvent&) {
    dischargeBox* box = new dischargeBox(nullptr, 0);
    box->Show(true);
}

void DischargeEditorFrame::OnAddOneCell(wxCommandEvent&) {
    AddMode = AddOneColumn;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnAddTenCells(wxCommandEvent&) {
    AddMode = AddTenColumns;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnAddSide(wxCommandEvent&) {
    AddMode = AddWholeSide;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnRemoveAllInGroup(wxCommandEvent&) {
    removeAllInGroup(CurrentDischargeGroup);
    PickMissed = false;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnMoveLeft(wxCommandEvent&) {
    fitsOnResize_ = false;
    OffsetX -= PanStep;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnMoveRight(wxCommandEvent&) {
    fitsOnResize_ = false;
    OffsetX += PanStep;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnMoveUp(wxCommandEvent&) {
    fitsOnResize_ = false;
    OffsetY += PanStep;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnMoveDown(wxCommandEvent&) {
    fitsOnResize_ = false;
    OffsetY -= PanStep;
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnEnlarge(wxCommandEvent&) {
    fitsOnResize_ = false;
    enlarge();
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnShrink(wxCommandEvent&) {
    fitsOnResize_ = false;
    shrink();
    DrawDischargeEditor();
}

void DischargeEditorFrame::OnSize(wxSizeEvent&) {
    if (fitsOnResize_)
        fitToClient();
    else
        DrawDischargeEditor();
}

// The editor learns of the mouse only here: while the left button is held
// over its client area (and no other window of ours lies over it there),
// every idle time picks the faces under the pointer.
void DischargeEditorFrame::OnIdle(wxIdleEvent&) {
    // The groups changed behind the editor (the flow's grid rebuild, a grid
    // file read): the picture must not go on showing the faces of before.
    // A run rebuilds them: an old miss is stale then. The dialog's OK changes
    // a discharge, which the title line and the balance show.
    if (redraws_ > 0 && groupsStamp() != DrawnGroups) {
        PickMissed = false;
        DrawDischargeEditor();
    } else if (redraws_ > 0 && currentGroupText() + dischargeImbalanceText() != drawnTexts_) {
        DrawDischargeEditor();
    }
    MouseSource& mouse = mouseSource();
    const MouseSample sample = mouse.pointer();
    HitI = 0;
    if (!sample.left) refusedThisPress_ = false;
    if (!sample.left || !mouse.overClientArea(*this)) return;
    const wxPoint at = mouse.inPicture(*this);
    MouseX = at.x;
    MouseY = at.y;
    if (NoBlocks < 1) return;
    const bool missedBefore = PickMissed;
    const bool redraw = pick(MouseX, MouseY) || PickMissed != missedBefore;
    if (!Refused.empty()) {
        std::string why = Refused;
        why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        why = "Discharge editor: refused, " + why;
        Refused.clear();
        if (!refusedThisPress_) {
            refusedThisPress_ = true;
            refuse(why);
            return;
        }
    }
    if (redraw) DrawDischargeEditor();
}

void KOBRUFrame::OnDischargeEditor(wxCommandEvent&) {
    if (DischargeEditorWindow) return;
    const std::string title = "KOBRU 2wx Discharge Editor case " + caseTitle();
    DischargeEditorFrame* editor = new DischargeEditorFrame(nullptr, wx8(title.c_str()));
    DischargeEditorWindow = editor;
    editor->SetBackgroundColour(wxColour(255, 255, 255));
    placeNewFrame(*editor, PlaceKey::DischargeEditor);
    showFrame(editor);
    editor->SetFocus();
    editor->fitToClient();
}
