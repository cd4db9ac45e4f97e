// OK writes only a point that a grid block holds, and only where its move
// folds no cell: a point outside every block (a lateral line of 99) or a
// move that would fold a cell or put the point onto a corner of one is
// refused in a box that says why, nothing of the point changes, the dialog
// stays open and the grid editor marks the cell. Every field must hold a
// finite number as typed (a whole one for i and j): one that does not
// ("0,02", "", "NA") is refused in a box the same way.
#include "gui/main/coordinate_box.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "gui/common/wx_text.h"
#include "gui/main/grid_editor_edits.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/grid_editor_state.h"
#include "gui/main/kobru_frame.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

const long coordinateBox::ID_BUTTON1 = wxNewId();
const long coordinateBox::ID_BUTTON2 = wxNewId();
const long coordinateBox::ID_BUTTON3 = wxNewId();

wxBEGIN_EVENT_TABLE(coordinateBox, wxFrame)
    EVT_BUTTON(coordinateBox::ID_BUTTON1, coordinateBox::OnOK)
    EVT_BUTTON(coordinateBox::ID_BUTTON2, coordinateBox::OnCancel)
    EVT_BUTTON(coordinateBox::ID_BUTTON3, coordinateBox::OnGet)
wxEND_EVENT_TABLE()

namespace {
bool pointHeld(int i, int j) { return Xgrid && Ygrid && zval && nk >= 1 && i >= 1 && i <= ni + 1 && j >= 1 && j <= nj + 1; }

wxString fieldInt(int v) { return wxString::Format("%d", v); }

}  // namespace

coordinateBox::coordinateBox() : InputFrame("Give coordinates in meters", "Give coordinates", wxSize(307, 400)) {
    const bool picked = PickedI >= 1 && PickedJ >= 1 && pointHeld(PickedI, PickedJ);
    const int i = PickedI, j = PickedJ;
    label("cross-section", 72, 70, "ID_STATICTEXT2");
    I = field(168, 70, picked ? fieldInt(i) : wxString(), "ID_TEXTCTRL5");
    label("lateral line", 72, 110, "ID_STATICTEXT3");
    J = field(168, 110, picked ? fieldInt(j) : wxString(), "ID_TEXTCTRL6");
    label("x-coordinate", 72, 150, "ID_STATICTEXT1");
    X = field(168, 150, picked ? fieldNumberG(Xgrid[i][j]) : wxString(), "ID_TEXTCTRL1");
    label("y-coordinate", 72, 190, "ID_STATICTEXT2");
    Y = field(168, 190, picked ? fieldNumberG(Ygrid[i][j]) : wxString(), "ID_TEXTCTRL2");
    label("z_waterlevel", 72, 230, "ID_STATICTEXT3");
    Top = field(168, 230, picked ? fieldNumberG(zval[i][j][nk]) : wxString(), "ID_TEXTCTRL3");
    label("z_bed", 72, 270, "ID_STATICTEXT1");
    Bed = field(168, 270, picked ? fieldNumberG(zval[i][j][1]) : wxString(), "ID_TEXTCTRL4");
    button(ID_BUTTON3, "Get", 20, 330, "ID_BUTTON3");
    button(ID_BUTTON1, "OK", 120, 330, "ID_BUTTON1");
    button(ID_BUTTON2, "Cancel", 220, 330, "ID_BUTTON2");
    keepLabelsClear(this);
}

void coordinateBox::OnGet(wxCommandEvent&) {
    int i = 0, j = 0;
    if (!readFieldInt(I, "cross-section", i, this) || !readFieldInt(J, "lateral line", j, this)) return;
    const BlockRecord& b = BlockTable[1];
    if (!(i >= 1 && i <= b.iend && j >= 1 && j <= b.jend && pointHeld(i, j))) return;
    X->SetValue(fieldNumberLf(Xgrid[i][j]));
    Y->SetValue(fieldNumberLf(Ygrid[i][j]));
    Top->SetValue(fieldNumberLf(zval[i][j][nk]));
    Bed->SetValue(fieldNumberLf(zval[i][j][1]));
}

void coordinateBox::OnOK(wxCommandEvent&) {
    int i = 0, j = 0;
    double x = 0, y = 0, top = 0, bed = 0;
    if (!readFieldInt(I, "cross-section", i, this) || !readFieldInt(J, "lateral line", j, this) ||
        !readFieldReal(X, "x-coordinate", x, this) || !readFieldReal(Y, "y-coordinate", y, this) ||
        !readFieldReal(Top, "z_waterlevel", top, this) || !readFieldReal(Bed, "z_bed", bed, this))
        return;
    // A point no block holds changes nothing a grid is made of; one whose
    // move folds a cell is refused at once, before the grid takes it.
    std::string why = pointOutsideBlocks(i, j);
    if (why.empty() && !pointHeld(i, j)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "grid point (%d,%d) lies outside the grid arrays (cross-sections 1 to %d, lateral lines 1 to %d "
                      "of G 1); nothing was changed",
                      i, j, ni + 1, nj + 1);
        why = text;
    }
    std::pair<int, int> column;
    if (why.empty()) why = dragFoldRefusal(i, j, x, y, &column);
    if (!why.empty()) {
        if (GridEditorWindow && column.first > 0) {
            GridEditorWindow->FoldMarks = {column};
            GridEditorWindow->DrawGridEditor();
        }
        refuseInDialog(why, this);
        return;
    }
    if (GridEditorWindow) GridEditorWindow->FoldMarks.clear();
    Xgrid[i][j] = x;
    Ygrid[i][j] = y;
    zval[i][j][nk] = top;
    zval[i][j][1] = bed;
    const BlockRecord& b = BlockTable[1];
    const bool outline = i == b.istart - 1 || i == b.iend || j == b.jstart - 1 || j == b.jend;
    int& count = W6Count;
    count = std::clamp(count, 0, MaxFixpoints);
    const bool repeat = count > 0 && FixpointI[count] == i && FixpointJ[count] == j;
    if (outline && !repeat && count < MaxFixpoints) {
        ++count;
        FixpointI[count] = i;
        FixpointJ[count] = j;
    }
    closeFrame();
    redrawGridEditor();
}

void coordinateBox::OnCancel(wxCommandEvent&) { closeFrame(); }

coordinateBox* openCoordinateBox() {
    coordinateBox* box = new coordinateBox();
    box->Show(true);
    return box;
}
