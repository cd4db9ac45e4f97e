// The export variables of the G 24 list: what each letter means at a cell, at
// a bed cell or at a structured grid point, the percentile diameter, the bed
// layer a record selects, and the name each writer family gives it.
//
// Every evaluation reads only what exists: a letter whose array was not
// allocated for this case, or whose layer, size, constituent or stress row
// lies outside the stored rows, evaluates to 0. Cell 0 and bed cell 0 stand
// for no cell: a cell of no bed cell, or a dry bed cell (Bcellb 0), gives 0
// for the letters that need it (m of a dry column is 0, not 300 k of cell 0).
#pragma once

#include "core/model/case_params.h"

#include <cstdio>
#include <string>

// Radians to degrees as the angle letters have always been scaled.
constexpr double ExportDegrees = 57.29746936176985;

// The layer and size (or constituent) the selection-dependent letters read.
struct ExportSelection {
    int size;
    int layer;
};

// DisplaySize and DisplayLayer as they stand now.
ExportSelection currentExportSelection();

// Value of the letter at cell c (Z takes the sub-code), with the current
// DisplaySize and DisplayLayer; unknown letters and the grid letters
// M, s, t, v, y, z give 0.
double exportCellValue(char letter, int subcode, int cell);
// The same with an explicit selection (writers evaluate a whole field with
// their record's selection, whatever a view stores meanwhile).
double exportCellValueWith(const ExportSelection& sel, char letter, int subcode, int cell);

// Value of a bed-cell letter taken from bed cell b: as at a cell of its
// column, except D over the column from Bcellb[b], m 0 on a dry bed cell, r
// without the cell roughness fallback, and Z by sub-code 104-107 only.
double exportBedValue(char letter, int subcode, int bedcell);
double exportBedValueWith(const ExportSelection& sel, char letter, int subcode, int bedcell);

// Value of the grid letters y, z, v, s, t, M, X at structured grid point
// (i, j); 0 for any other letter or a point outside the arrays.
double exportGridValue(char letter, int i, int j);

// Grain diameter at percentile p of the fractions f[1..n] (size 1 the
// coarsest), interpolated between the mid-points of the cumulative
// distribution counted from the finest size.
double percentileDiameter(const double* f, int n, double p);

// Bed layer of a record's level in the 2D and 3D VTK files: the level itself
// with two bed layers (F 134 = 2), else level - 1, but 0 below level 2.
int vtkLayerOfLevel(int level);
// The cross-section file's form: always level - 1, 0 below level 2.
int sectionLayerOfLevel(int level);

// The letters the 3D file takes at a grid point rather than averaging cells.
bool isPointGridLetter(char letter);

// Writer families, each with its own names.
enum class ExportFamily { Vtk2D, Vtk3D, VtkSection, TecplotPlan, TecplotFE };

// The name of a record in a family; the layer arguments come from layer
// (the record's DisplayLayer), the percentile from F 265. "Error" for the
// letters the family does not name.
std::string exportVariableName(ExportFamily family, const ExportVariable& record, int layer);
// The same with the current DisplayLayer.
std::string exportVariableName(ExportFamily family, const ExportVariable& record);

// A Tecplot variable entry: a comma and the name in double quotes.
std::string tecplotVariableEntry(ExportFamily family, const ExportVariable& record);

// Number of records of the G 24 list, bounded by the table.
int exportVariableCount();
