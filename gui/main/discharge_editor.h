// The discharge editor window: the plan of the grid blocks with the faces of
// the nine discharge groups, the group and add-mode menus, zoom and pan, and
// the pick polled from the mouse state at idle time. At most one exists; the
// main window keeps it in DischargeEditorWindow.
#pragma once

#include <string>

#include "gui/common/menu_keys.h"
#include "gui/common/backing_store.h"
#include "gui/main/discharge_editor_state.h"
#include "gui/main/editor_notice.h"

#include <wx/frame.h>

class Canvas;
class wxCloseEvent;
class wxDC;
class wxIdleEvent;
class wxMenu;
class wxMenuBar;
class wxPaintEvent;
class wxSizeEvent;

enum DischargeEditorMenuId {
    ID_DE_QUIT = 10004,
    ID_DE_NUMBERS = 1334,
    ID_DE_GROUP1 = 1304,  // groups 1..9: 1304..1312
    ID_DE_SET_VALUES = 1300,
    ID_DE_ADD_ONE = 1301,
    ID_DE_ADD_TEN = 1302,
    ID_DE_ADD_SIDE = 1303,
    ID_DE_REMOVE_ALL = 1333,
    ID_DE_LEFT = 1130,
    ID_DE_RIGHT = 1131,
    ID_DE_UP = 1132,
    ID_DE_DOWN = 1133,
    ID_DE_ENLARGE = 1100,
    ID_DE_SHRINK = 1101,
};

class DischargeEditorFrame : public wxFrame, public DischargeEditorState {
public:
    DischargeEditorFrame(wxWindow* parent, const wxString& title);
    ~DischargeEditorFrame() override;

    // Draws the whole window from scratch into its picture and shows it.
    void DrawDischargeEditor();
    // Fits the plan to the client area below the texts, then draws; the
    // opener calls it once the window is shown.
    void fitToClient();
    // The paint path: copies the last picture to dc.
    void paintTo(wxDC& dc) const { backing_.paintTo(dc); }
    const wxBitmap& picture() const { return backing_.bitmap(); }
    long redrawCount() const { return redraws_; }
    // The editor's own notice line beside "Add Discharges": the last refusal
    // of an edit made here (red, also in the main window's notice), which
    // the running computation never writes. Redraws.
    void refuse(const std::string& text);
    const std::string& notice() const { return notice_.text(); }
    // Every later drawing is also made on canvas (null: none); for tests.
    void setRecorder(Canvas* canvas) { recorder_ = canvas; }

    void OnQuit(wxCommandEvent& event);
    void OnNumbers(wxCommandEvent& event);
    void OnGroup1(wxCommandEvent& event);
    void OnGroup2(wxCommandEvent& event);
    void OnGroup3(wxCommandEvent& event);
    void OnGroup4(wxCommandEvent& event);
    void OnGroup5(wxCommandEvent& event);
    void OnGroup6(wxCommandEvent& event);
    void OnGroup7(wxCommandEvent& event);
    void OnGroup8(wxCommandEvent& event);
    void OnGroup9(wxCommandEvent& event);
    void OnSetDischargeValues(wxCommandEvent& event);
    void OnAddOneCell(wxCommandEvent& event);
    void OnAddTenCells(wxCommandEvent& event);
    void OnAddSide(wxCommandEvent& event);
    void OnRemoveAllInGroup(wxCommandEvent& event);
    void OnMoveLeft(wxCommandEvent& event);
    void OnMoveRight(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnEnlarge(wxCommandEvent& event);
    void OnShrink(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnIdle(wxIdleEvent& event);

private:
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCloseEvent& event);
    void selectGroup(int g);

    wxMenuBar* MenuBar = nullptr;
    wxMenu* CloseMenu = nullptr;
    wxMenu* ShowMenu = nullptr;
    wxMenu* GroupMenu = nullptr;
    wxMenu* DefineMenu = nullptr;
    wxMenu* MoveMenu = nullptr;
    wxMenu* ScaleMenu = nullptr;

    BackingStore backing_;
    long redraws_ = 0;
    EditorNotice notice_;
    bool refusedThisPress_ = false;  // one notice for a refused pick, however long the button is held
    std::string drawnTexts_;  // the group line and the balance of the last drawing
    Canvas* recorder_ = nullptr;
    bool fitsOnResize_ = false;
    MenuKeyRouter keys_{this, {ID_DE_LEFT, ID_DE_RIGHT, ID_DE_UP, ID_DE_DOWN}};  // the menus' keys

    wxDECLARE_EVENT_TABLE();
};
