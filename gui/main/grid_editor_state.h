// Grid editor state that lives outside the editor window: the modes the menu
// commands and the input frames switch, the levels typed in the input frames,
// the geodata colour scale and the last pick. Read and written in the GUI
// thread only (the window, its mouse polling and its input frames).
#pragma once

extern int PickedI, PickedJ;          // grid point picked with the left button (0 none)
extern int CornerMode;                // 1..4: the next left click places that corner
extern int AddGeodataMode;            // 1: left clicks add geodata points, right clicks delete
extern double GeodataLevel;           // level of new geodata points (m)
extern double NewWaterLevel;          // level that "3D grid" applies when pending (m)
extern double GridWaterLevel;         // top level of a new block (m)
extern int GeodataScaleMode;          // 0 automatic colour scale, 1 the typed limits
extern double GeodataScaleMin, GeodataScaleMax;
extern int HoverI, HoverJ;            // grid point under the cursor, found by the drawing
extern int GridEditorBusy;            // a drawing is under way
extern int NewBlockCrossSections;     // the sizes last typed in a gridBox
extern int NewBlockPoints;
extern int LastGeodataClickX, LastGeodataClickY;  // screen position of the last geodata edit

// Most fixpoints the editor's mouse edits append (the list itself holds more).
constexpr int EditorFixpointLimit = 2000;
