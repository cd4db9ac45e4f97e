// The main window's "&Views" commands that open view windows.
#include "gui/main/kobru_frame.h"
#include "gui/views/view_kinds.h"

// Map is the kind described by MapKind, whose factory makes a MapFrame.
void KOBRUFrame::OnPlanView(wxCommandEvent&) { openView(ViewKind::Map); }

void KOBRUFrame::OnContourMap(wxCommandEvent&) { openView(ViewKind::ContourMap); }

void KOBRUFrame::OnContourVectorMap(wxCommandEvent&) { openView(ViewKind::ContourVector); }

void KOBRUFrame::OnLongProfile(wxCommandEvent&) { openView(ViewKind::Long); }

// Profile means the cross-section; the longitudinal profile is ViewKind::Long.
void KOBRUFrame::OnCrossSection(wxCommandEvent&) { openView(ViewKind::Profile); }
