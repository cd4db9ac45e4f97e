#include "gui/main/geodata_box.h"

#include "gui/common/wx_text.h"
#include "gui/main/grid_editor_state.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

const long geodataBox::ID_BUTTON1 = wxNewId();
const long geodataBox::ID_BUTTON2 = wxNewId();

wxBEGIN_EVENT_TABLE(geodataBox, wxFrame)
    EVT_BUTTON(geodataBox::ID_BUTTON1, geodataBox::OnOK)
    EVT_BUTTON(geodataBox::ID_BUTTON2, geodataBox::OnCancel)
wxEND_EVENT_TABLE()

geodataBox::geodataBox() : InputFrame("Give level in meters", "Give geodatas", wxSize(307, 267)) {
    label("vertical level", 72, 72, "ID_STATICTEXT1");
    Level = field(168, 72, fieldNumberG(GeodataLevel), "ID_TEXTCTRL1");
    button(ID_BUTTON1, "OK", 40, 208, "ID_BUTTON1");
    button(ID_BUTTON2, "Cancel", 184, 208, "ID_BUTTON2");
    keepLabelsClear(this);
}

// A level that is no finite number as typed is refused in a box; the level
// and the mode stay as they were.
void geodataBox::OnOK(wxCommandEvent&) {
    if (!readFieldReal(Level, "vertical level", GeodataLevel, this)) return;
    AddGeodataMode = 1;
    NewWaterLevel = GeodataLevel;
    closeFrame();
}

void geodataBox::OnCancel(wxCommandEvent&) { closeFrame(); }

geodataBox* openGeodataBox() {
    geodataBox* box = new geodataBox();
    box->Show(true);
    return box;
}
