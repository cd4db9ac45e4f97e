// The main window's "GridEditor": opens the one grid editor, with or without
// a grid in memory; while it is open the command does nothing. It opens
// where the last one was closed, or beside the windows already open.
#include "gui/main/kobru_frame.h"

#include "core/model/title.h"
#include "gui/common/frame_showing.h"
#include "gui/common/window_placement.h"
#include "gui/common/wx_text.h"
#include "gui/main/grid_editor_frame.h"

#include <cstdio>

void KOBRUFrame::OnGridEditor(wxCommandEvent&) {
    if (GridEditorWindow) return;
    char title[128];
    std::snprintf(title, sizeof title, "KOBRU 2wx Grid Editor case %s", caseTitle().c_str());
    GridEditorFrame* editor = new GridEditorFrame(nullptr, wx8(title));
    GridEditorWindow = editor;
    editor->SetBackgroundColour(wxColour(255, 255, 255));
    placeNewFrame(*editor, PlaceKey::GridEditor);
    showFrame(editor);
    editor->fitToClient();
}
