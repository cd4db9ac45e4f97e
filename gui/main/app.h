// The application object and the start-up of the windowed program.
#pragma once

#include <wx/app.h>

class KOBRUFrame;

class KOBRU3Main : public wxApp {
public:
    // Start-up: title, computation thread, main window. Always true. The base
    // class's command-line parsing is not run: the program reads no options.
    bool OnInit() override;
};

// The steps of start-up after the locale: reads the provisional title from
// "control", calls startComputation, opens the main window with the caption
// made from the title word, draws its status panel once and follows the
// start-up run to its verdict (KOBRUFrame::followStartupRun).
KOBRUFrame* openMainWindow(int (*startComputation)());
