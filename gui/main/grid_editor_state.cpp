/*
 * Defines the grid editor's shared modes, levels and picks, which start at zero, meaning no mode
 * switched on and no point picked.
 */
#include "gui/main/grid_editor_state.h"

int PickedI = 0, PickedJ = 0;
int CornerMode = 0;
int AddGeodataMode = 0;
double GeodataLevel = 0.0;
double NewWaterLevel = 0.0;
double GridWaterLevel = 0.0;
int GeodataScaleMode = 0;
double GeodataScaleMin = 0.0, GeodataScaleMax = 0.0;
int HoverI = 0, HoverJ = 0;
int GridEditorBusy = 0;
int NewBlockCrossSections = 0;
int NewBlockPoints = 0;
int LastGeodataClickX = 0, LastGeodataClickY = 0;
