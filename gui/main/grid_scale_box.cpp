// The limits of the geodata colour scale, kept with their decimals: river-bed
// levels often differ by decimetres only. A field that holds no finite number
// as typed is refused in a box, and both limits stay as they were.
#include "gui/main/grid_scale_box.h"

#include "gui/common/wx_text.h"
#include "gui/main/grid_editor_state.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

const long gridScaleBox::ID_BUTTON1 = wxNewId();
const long gridScaleBox::ID_BUTTON2 = wxNewId();

wxBEGIN_EVENT_TABLE(gridScaleBox, wxFrame)
    EVT_BUTTON(gridScaleBox::ID_BUTTON1, gridScaleBox::OnOK)
    EVT_BUTTON(gridScaleBox::ID_BUTTON2, gridScaleBox::OnCancel)
wxEND_EVENT_TABLE()

gridScaleBox::gridScaleBox() : InputFrame("Give grid size (2D)", "Give max and min levels", wxSize(307, 267)) {
    label("Give max and min levels for scaling", 46, 32, "ID_STATICTEXT4", wxSize(120, 13));
    label("Max level", 55, 72, "ID_STATICTEXT1");
    MaxLevel = field(168, 72, fieldNumberG(GeodataScaleMax), "ID_TEXTCTRL1");
    label("Min level", 55, 112, "ID_STATICTEXT2");
    MinLevel = field(168, 112, fieldNumberG(GeodataScaleMin), "ID_TEXTCTRL2");
    button(ID_BUTTON1, "OK", 40, 208, "ID_BUTTON1");
    button(ID_BUTTON2, "Cancel", 184, 208, "ID_BUTTON2");
    keepLabelsClear(this);
}

void gridScaleBox::OnOK(wxCommandEvent&) {
    double high = 0, low = 0;
    if (!readFieldReal(MaxLevel, "Max level", high, this) ||
        !readFieldReal(MinLevel, "Min level", low, this))
        return;
    GeodataScaleMax = high;
    GeodataScaleMin = low;
    GeodataScaleMode = 1;
    redrawGridEditor();
    closeFrame();
}

void gridScaleBox::OnCancel(wxCommandEvent&) {
    GeodataScaleMode = 0;
    closeFrame();
}

gridScaleBox* openGridScaleBox() {
    gridScaleBox* box = new gridScaleBox();
    box->Show(true);
    return box;
}
