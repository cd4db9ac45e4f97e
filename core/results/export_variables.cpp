/*
 * Turns a variable letter, with its sub-code, level, size and layer, into the value and the column
 * name that the VTK and Tecplot result files show. A cell or bed cell number is tested first, its
 * counterpart is looked up through Cbedcell or Bcellb, and evaluate() then switches on the letter,
 * reading model arrays or walking the cell column by Ccellb and Ccellt. Values at grid points take
 * a separate path through zval and Surfaces. Names come from a table by letter and file family,
 * except Z, which is named by sub-code. The model arrays are only read, and an unknown letter
 * gives 0 or the name Error.
 */
#include "core/results/export_variables.h"

#include "core/model/arrays.h"
#include "core/model/grain_sizes.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Factor on the acos, asin and atan results below; Bangle3 is shown without it.
constexpr double K = ExportDegrees;
constexpr int StressRows = 13;  // rows of Cstress

// --- what exists: every index is tested against the rows and elements that
// the allocation gave the array ---

int cellCapacity() { return MaxCeller > 0 ? MaxCeller + UnstructuredSlack : 0; }
// The test on ni and nj keeps both factors positive, and the cast makes the product a long before
// it can overflow an int. With ni 10 and nj 5 there are 13 x 8 = 104 elements, so bed cells 1 to
// 103 pass validBed.
long bedCapacity() { return (ni > -3 && nj > -3) ? static_cast<long>(ni + 3) * (nj + 3) : 0; }
// Row 0 counts as well: with F 134 at 2, layers 0, 1 and 2 are valid.
int layerRows() { return Fint(134) + 1; }
// Row 0 comes before the sizes 1 to nfractions; in Cconc it serves as the total over the sizes.
int fractionRows() { return nfractions + 1; }

// Number 0 stands for no cell and no bed cell: a dry column's lowest cell, a
// cell outside the bed-cell columns. Nothing is read at index 0.
bool validCell(int c) { return c >= 1 && c < cellCapacity(); }
bool validBed(int b) { return b >= 1 && b < bedCapacity(); }
bool validLayer(int l) { return l >= 0 && l < layerRows(); }
bool validFraction(int s) { return s >= 0 && s < fractionRows(); }
// Accepts one line beyond the grid on each side, 0 and ni + 1 as well as 0 and nj + 1.
bool validPlan(int i, int j) { return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1; }

// Only the lower end of n is tested here, so the caller must have put n through validCell or
// validBed first. Both 0 and the -1 for "no bed cell" give 0.
double at(const double* a, int n) { return a && n > 0 ? a[n] : 0.0; }
// The caller judges the row, because the row limit differs between arrays: layers, fractions,
// stress rows or F 50. The tests run before a[row] is touched.
double atRow(double* const* a, bool rowOk, int row, int n) { return (a && rowOk && n > 0) ? a[row][n] : 0.0; }

// Surfaces field k at grid column (i, j); fields 5 to 7 exist only with slides.
double surfaceField(int k, int i, int j) {
    // A field number at or beyond NoSurfaceLayers gives 0, so callers may ask for the slide fields
    // in a run without slides.
    if (!Surfaces || k < 0 || k >= NoSurfaceLayers || !validPlan(i, j)) return 0.0;
    return Surfaces[k][i][j];
}

// Bkooi and Bkooj lead from the bed cell to its grid column, which surfaceField tests once more.
double surfaceFieldAtBed(int k, int b) {
    if (!Bkooi || !Bkooj || !validBed(b)) return 0.0;
    return surfaceField(k, Bkooi[b], Bkooj[b]);
}

double layerValue(double** a, int layer, int b) { return validBed(b) ? atRow(a, validLayer(layer), layer, b) : 0.0; }

// BSedDistrib[layer][row][b].
double sedDistrib(int layer, int row, int b) {
    if (!BSedDistrib || !validLayer(layer) || !validFraction(row) || !validBed(b)) return 0.0;
    return BSedDistrib[layer][row][b];
}

// A walk along Ccellb / Ccellt ends at 0, at a number outside the cell
// arrays, or after as many steps as there are cells.
int below(int c) {
    // Testing for 0 before the read lets calls be chained: below(below(c)) stays 0 once the walk
    // has passed the lowest cell.
    if (c == 0) return 0;
    const int n = Ccellb ? Ccellb[c] : 0;
    return validCell(n) ? n : 0;
}
int above(int c) {
    if (c == 0) return 0;
    const int n = Ccellt ? Ccellt[c] : 0;
    return validCell(n) ? n : 0;
}
int bottomOf(int c) {
    if (c == 0) return 0;
    // The step limit ends the walk even if the links form a loop; without it a faulty link would
    // hang the output.
    for (int steps = cellCapacity(); steps > 0; --steps) {
        const int b = below(c);
        if (b == 0) break;
        c = b;
    }
    return c;
}
int topOf(int c) {
    if (c == 0) return 0;
    for (int steps = cellCapacity(); steps > 0; --steps) {
        const int t = above(c);
        if (t == 0) break;
        c = t;
    }
    return c;
}

// Horizontal speed only; the vertical component Czvel is left out.
double speed(int c) {
    const double u = at(Cxvel, c), v = at(Cyvel, c);
    return std::sqrt(u * u + v * v);
}

// Sums over the column that starts at `bottom` (every cell through Ccellt).
struct ColumnSums {
    int n = 0;
    double depth = 0;      // sum of 2 Ckdist
    double speedSum = 0;   // sum of the horizontal speeds
    double weighted = 0;   // sum of speed x Ckdist
    double halfSum = 0;    // sum of Ckdist
};

ColumnSums columnFrom(int bottom) {
    ColumnSums s;
    if (bottom == 0) return s;
    int c = bottom;
    for (int steps = cellCapacity(); steps > 0; --steps) {
        const double kd = at(Ckdist, c), sp = speed(c);
        ++s.n;
        s.depth += 2 * kd;
        s.speedSum += sp;
        s.weighted += sp * kd;
        s.halfSum += kd;
        c = above(c);
        if (c == 0) break;
    }
    return s;
}

// The letters whose value belongs to the bed cell rather than to one cell.
constexpr const char* BedLetters = "DGLNOQSUXYZabfjlmor";

// Rounding can carry a cosine or sine slightly past 1, for which acos and asin return NaN; the
// clamp prevents that.
double clampUnit(double v) { return std::max(-1.0, std::min(1.0, v)); }

// Cwq[0] along the column of c for the temperature gradient.
double temperature(int c) { return (Cwq && Fint(50) > 0 && c > 0) ? Cwq[0][c] : 0.0; }

// Weighted sum of the temperatures near the surface, with one set of weights for nk 12 and one for
// nk 20; another nk gives 0.
double temperatureGradient(int c) {
    const int top = topOf(c);
    // The four weights add up to 0, so a column of uniform temperature gives 0. Temperatures 4, 3,
    // 2, 1 from the top down give -0.888 - 1.917 + 0.888 + 0.417 = -1.5: warmer water at the
    // surface makes the value negative.
    if (nk == 12) {
        const int t1 = below(top), t2 = below(t1), t3 = below(t2);
        return -0.222 * temperature(top) - 0.639 * temperature(t1) + 0.444 * temperature(t2) +
               0.417 * temperature(t3);
    }
    if (nk == 20) {
        // These weights add up to 0 too. w[0] is a filler, since the loop steps down before it
        // reads: w[1] belongs to the cell below the top one, and the top cell itself is not used.
        static const double w[8] = {0, -0.1667, -0.5, -0.3333, 0.4167, 0.0833, 0.4167, 0.0833};
        double sum = 0;
        int t = top;
        for (int k = 1; k <= 7; ++k) {
            t = below(t);
            sum += w[k] * temperature(t);
        }
        return sum;
    }
    return 0.0;
}

double percentileOfLayer(int layer, int b) {
    if (!BSedDistrib || !validLayer(layer) || !validBed(b)) return 0.0;
    // The local array has MaxSedimentFractions + 1 elements, so n must be capped before the loop
    // fills it.
    const int n = std::min(nfractions, MaxSedimentFractions);
    double f[MaxSedimentFractions + 1] = {};
    for (int s = 1; s <= n; ++s) f[s] = BSedDistrib[layer][s][b];
    return percentileDiameter(f, n, Freal(265));
}

double percentileOfConcentration(int c) {
    if (!Cconc || c == 0) return 0.0;
    const int n = std::min(nfractions, MaxSedimentFractions);
    // Row 0 turns the concentrations into shares: 0.2 and 0.6 with a total of 0.8 become 0.25 and
    // 0.75. The 1e-20 avoids a division by zero in clear water, where the shares stay 0.
    const double total = Cconc[0][c] + 1e-20;
    double f[MaxSedimentFractions + 1] = {};
    for (int s = 1; s <= n; ++s) f[s] = Cconc[s][c] / total;
    return percentileDiameter(f, n, Freal(265));
}

// Returns the number of the size, not its diameter, with the largest share in layer 1. The strict
// comparison keeps the first of equal shares: 0.3, 0.4, 0.4 gives 2. Without a positive share the
// result is 0.
double dominantSize(int b) {
    if (!BSedDistrib || !validLayer(1) || !validBed(b)) return 0.0;
    int best = 0;
    double largest = 0;
    for (int s = 1; s <= nfractions; ++s) {
        const double v = BSedDistrib[1][s][b];
        if (v > largest) {
            largest = v;
            best = s;
        }
    }
    return best;
}

// The arrays hold different things: modes 1 and 2 take the reciprocal before atan, so a stored 2
// becomes atan(0.5), mode 4 takes atan of the value itself, and mode 3 shows the value as stored.
// Modes 1, 2 and 4 index with b untested, so the caller must have checked the bed cell.
double bedAngle(int b) {
    switch (SlopeDisplayMode) {
    case 1: return Bangle1 ? std::atan(1.0 / Bangle1[b]) * K : 0.0;
    case 2: return Bangle2 ? std::atan(1.0 / Bangle2[b]) * K : 0.0;
    case 3: return at(Bangle3, b);
    case 4: return Bangle4 ? std::atan(Bangle4[b]) * K : 0.0;
    default: return 0.0;
    }
}

double plastic(const ExportSelection& sel, int b) {
    // Bplastic is read only when F 417 is above 0. The row is the selected size, tested against
    // the sediment fractions.
    if (Fint(417) <= 0) return 0.0;
    return atRow(Bplastic, validFraction(sel.size), sel.size, b);
}

// Z for a cell. Sub-codes 104 and 105 are worked out differently in subcodeAtBed, and 100, 102 and
// 103 exist only here along with 101, so the two functions cannot simply be merged.
double subcodeAtCell(const ExportSelection& sel, int subcode, int c, int b, bool bedOk) {
    switch (subcode) {
    case 100: return bedOk ? surfaceFieldAtBed(6, b) : 0.0;
    case 101: return bedOk ? surfaceFieldAtBed(7, b) : 0.0;
    case 102:
        if (!Cconc || !validFraction(sel.size) || c == 0) return 0.0;
        // Share of the selected size in the total concentration of the cell; clear water gives 0
        // instead of a division by zero.
        return Cconc[sel.size][c] / (Cconc[0][c] + 1e-20);
    case 103: return percentileOfConcentration(c);
    case 104: return bedOk ? at(Btracer, b) : 0.0;
    case 105: {
        if (!bedOk || !Cconc || !Bcellb) return 0.0;
        // The sum is taken in the lowest cell above the bed cell, not in c, so each cell over one
        // bed cell shows the same value.
        const int lowest = Bcellb[b];
        if (!validCell(lowest)) return 0.0;
        double sum = 0;
        for (int s = 1; s <= nfractions; ++s) sum += Cconc[s][lowest];
        return sum;
    }
    case 106: return bedOk ? plastic(sel, b) : 0.0;
    case 107: return bedOk ? at(Bminwaterlevel, b) : 0.0;
    default: return 0.0;
    }
}

// Z for a bed cell. Here 104 also needs F 433 to be 1 or more, and 105 reads the total in row 0
// instead of adding up the sizes.
double subcodeAtBed(const ExportSelection& sel, int subcode, int b) {
    switch (subcode) {
    case 104: return Fint(433, 1) >= 1 ? at(Btracer, b) : 0.0;
    case 105: {
        const int lowest = Bcellb ? Bcellb[b] : 0;
        return (Cconc && validCell(lowest)) ? Cconc[0][lowest] : 0.0;
    }
    case 106: return plastic(sel, b);
    case 107: return at(Bminwaterlevel, b);
    default: return 0.0;
    }
}

// The evaluation at cell c with bed cell b; bedMode gives the bed-cell
// variants of D, m, r and Z.
double evaluate(const ExportSelection& sel, char letter, int subcode, int c, int b, bool bedMode) {
    // From here on c is either a valid cell or 0. The next test names the zero letter separately
    // because strchr also finds the terminating zero of BedLetters, which would let an empty
    // letter through as a bed letter.
    if (!validCell(c)) c = 0;
    // Without a cell (a dry bed cell) only the letters of the bed cell have a value.
    if (c == 0 && (letter == '\0' || !std::strchr(BedLetters, letter))) return 0.0;
    // exportCellValueWith passes -1 for a cell without a bed cell; the bed terms then give 0 while
    // the cell terms keep their value.
    const bool bedOk = validBed(b);
    switch (letter) {
    case 'A': {
        // The walk starts at the lowest cell whichever cell was asked for, so the whole column
        // shows one value. The same holds for F, and for D outside bed mode.
        const ColumnSums s = columnFrom(bottomOf(c));
        return 1e6 * s.speedSum / (s.n + 1e-20) * s.depth;
    }
    case 'B': {
        const int bottom = bottomOf(c);
        const int f = Csurfb ? Csurfb[bottom] : 0;
        // The face number is tested against the face arrays, whose limit differs from that of the
        // cells, before Fvecz is read. A component of 1 gives the angle 0.
        if (!Fvecz || f < 0 || f >= MaxFlater + UnstructuredSlack) return 0.0;
        return std::acos(clampUnit(Fvecz[f])) * K;
    }
    case 'C': {
        const int bottom = bottomOf(c), top = topOf(c);
        const double ub = at(Cxvel, bottom), vb = at(Cyvel, bottom);
        const double ut = at(Cxvel, top), vt = at(Cyvel, top);
        // The sine is the cross product of the lowest and the top velocity over the product of
        // their lengths. Lowest (1, 0) and top (0, 1) give +1, a positive quarter turn. The 1e-20
        // inside the root keeps norm at 1e-10 or more in still water, which then shows 0.
        const double norm = std::sqrt((ub * ub + vb * vb) * (ut * ut + vt * vt) + 1e-20);
        return std::asin(clampUnit((ub * vt - ut * vb) / norm)) * K;
    }
    case 'D': {
        int start = bottomOf(c);
        if (bedMode) {
            // In bed mode the column starts at the cell that Bcellb names; a dry bed cell starts
            // at 0, and its empty sums give 0.
            start = (bedOk && Bcellb) ? Bcellb[b] : 0;
            if (!validCell(start)) start = 0;
        }
        const ColumnSums s = columnFrom(start);
        // Each speed counts by the half height of its cell, so thin cells do not dominate; the
        // factor 2 of the full height would cancel out.
        return s.weighted / (s.halfSum + 1e-20);
    }
    case 'E': return at(Cres_eps, c);
    case 'F': {
        const ColumnSums s = columnFrom(bottomOf(c));
        return s.speedSum / (s.n * std::sqrt(9.81 * s.depth) + 1e-20);
    }
    case 'G': return bedOk ? at(Bgroundwater, b) : 0.0;
    case 'H': {
        const double u = at(Cres_u, c), v = at(Cres_v, c);
        return std::sqrt(u * u + v * v);
    }
    case 'I': return at(Cgammaz, c);
    case 'J': {
        double largest = 0;
        // Looks from c upwards only. In bed mode c comes from Bcellb; for a cell higher up, the
        // cells under it are not considered.
        for (int t = c, steps = cellCapacity(); steps > 0; --steps) {
            largest = std::max(largest, at(Ckinen, t));
            t = above(t);
            if (t == 0) break;
        }
        return largest;
    }
    case 'K': return at(Cres_k, c);
    case 'L': return sedDistrib(sel.layer, 0, b);
    case 'N': return layerValue(Bsolidfraction, sel.layer, b);
    case 'O': return bedOk ? atRow(Bconc, validFraction(sel.size), sel.size, b) : 0.0;
    case 'P': return at(Cporosity, c);
    case 'Q': return bedOk ? at(Bdefect, b) : 0.0;
    case 'R': return at(Cpres_res, c);
    case 'S': return bedOk ? bedAngle(b) : 0.0;
    case 'T': {
        // One local copy makes sure that the tested row is also the row that is read.
        const int row = StressComponent;
        return atRow(Cstress, row >= 0 && row < StressRows, row, c);
    }
    case 'U': return bedOk ? at(Bedmove, b) : 0.0;
    case 'V':
    case 'u': return speed(c);
    case 'W': return at(Cres_w, c);
    case 'X': return bedOk ? surfaceFieldAtBed(5, b) : 0.0;
    // The sign of the slope is dropped, so rising and falling beds look alike.
    case 'Y': return bedOk ? std::fabs(at(Bslope, b)) : 0.0;
    case 'Z':
        if (bedMode) return bedOk ? subcodeAtBed(sel, subcode, b) : 0.0;
        return subcodeAtCell(sel, subcode, c, b, bedOk);
    case 'a': return percentileOfLayer(sel.layer, b);
    case 'b': return bedOk ? at(Bformheight, b) : 0.0;
    case 'c': return atRow(Cconc, validFraction(sel.size), sel.size, c);
    case 'd': return at(Cgamma, c);
    case 'e': return at(Cepsilon, c);
    case 'f': return sedDistrib(sel.layer, sel.size, b);
    case 'h': {
        double depth = 0;
        // Depth from c up to the surface, so for a cell above the lowest one the ratio uses only
        // the water over the bottom of that cell.
        for (int t = c, steps = cellCapacity(); steps > 0; --steps) {
            depth += 2 * at(Ckdist, t);
            t = above(t);
            if (t == 0) break;
        }
        return (bedOk ? at(Broughness, b) : 0.0) / (depth + 1e-20);
    }
    case 'i': {
        // Starts at 1 for c itself and adds the cells above it.
        int count = 1;
        for (int t = above(c), steps = cellCapacity(); t != 0 && steps > 0; t = above(t), --steps) ++count;
        return count;
    }
    case 'j': return layerValue(Bcohesion, sel.layer, b);
    case 'k': return at(Ckinen, c);
    case 'l': {
        double sum = 0;
        // Adds row 0 of layers 0 to F 134 - 1; with F 134 at 2 these are layers 0 and 1.
        for (int l = 0; l <= Fint(134) - 1; ++l) sum += sedDistrib(l, 0, b);
        return sum;
    }
    case 'm': {
        if (!bedOk || !Bcellb) return 0.0;
        const int lowest = Bcellb[b];
        // The same 300 k as in the braiding index; the two must stay equal for the files to agree.
        // A k of 0.01 in the lowest cell gives 3 Pa.
        return validCell(lowest) ? 300 * at(Ckinen, lowest) : 0.0;
    }
    case 'o': return dominantSize(b);
    case 'p': return at(Cpres, c);
    // The selected size doubles as the row of Cwq here, so its limit is F 50 and not the number of
    // fractions.
    case 'q': return atRow(Cwq, sel.size >= 0 && sel.size < Fint(50), sel.size, c);
    case 'r': {
        const double r = bedOk ? at(Broughness, b) : 0.0;
        // A cell whose bed roughness is practically zero, or that has no bed cell, falls back on
        // its own Croughness; bed mode returns the bed value even when it is 0.
        if (bedMode || r >= 1e-15) return r;
        return at(Croughness, c);
    }
    case 'w': return at(Czvel, c);
    case 'x': return temperatureGradient(c);
    default: return 0.0;
    }
}

// One row of the name tables: the format of each family and the arguments
// its placeholders take.
enum Arg : unsigned char { None, Level, Size, LayerPlus1, Layer, Pct };

// The placeholders must be integer conversions and must match a1 and a2 in number and order, as
// the format goes straight to snprintf.
struct FamilyName {
    const char* format;
    Arg a1 = None;
    Arg a2 = None;
};

// The family columns are picked by the numeric value of ExportFamily, so their order must follow
// the enumerators; a new family needs a column in every row.
struct NameRow {
    const char* letters;  // the letters the row names
    FamilyName family[5]; // Vtk2D, Vtk3D, VtkSection, TecplotPlan, TecplotFE
};

// For letters that a family does not offer: the file still gets a column name, and it reads Error.
constexpr FamilyName Err{"Error", None, None};

// The first row whose letters contain the wanted one is used, and a row may serve several, as Vu
// does. Layers count from 0 but LayerPlus1 names them from 1: letter a with F 265 at 0.5 and layer
// 0 gives "D50_level_1" in the 2D VTK file.
const NameRow NameTable[] = {
    {"A", {{"Reynolds_number"}, {"Reynolds_number"}, {"Reynolds_number"}, {"Reynolds number"}, {"Reynolds number"}}},
    {"B", {Err, {"Bed_slope"}, {"Bed_slope"}, {"Bed slope "}, {"Bed slope "}}},
    {"C",
     {{"Secondary_current_angle"}, {"Secondary_current_angle"}, {"Secondary_current_angle"},
      {"Secondary current angle "}, {"Secondary current angle "}}},
    {"D",
     {{"Depth-averaged_velocity"}, {"Depth-averaged_velocity"}, {"Depth-averaged_velocity"},
      {"Depth-averaged velocity"}, {"Depth-averaged velocity"}}},
    {"E",
     {{"Residual_epsilon_%d", Level}, {"Residual_epsilon"}, {"Residual_epsilon"}, {"Residual epsilon %d ", Level},
      {"Residual epsilon %d ", Level}}},
    {"F", {{"Froude_number"}, {"Froude_number"}, {"Froude_number"}, {"Froude number"}, {"Froude number"}}},
    {"G", {{"Groundwater_level_[m]"}, {"Groundwater_level_[m]"}, {"Groundwater_level_[m]"}, Err, Err}},
    {"H",
     {{"Residual_horizontal_velocity_%d", Level}, {"Residual_horizontal velocity"},
      {"Residual_horizontal velocity"}, {"Residual horizontal velocity %d ", Level},
      {"Residual horizontal velocity %d ", Level}}},
    {"I", {Err, Err, Err, {"Eddy-viscosity-vert%d ", Level}, {"Eddy-viscosity-vert %d ", Level}}},
    {"J", {{"Max_kinetic_energy"}, Err, Err, Err, Err}},
    {"K",
     {{"Residual_k_%d", Level}, {"Residual_k"}, {"Residual_k"}, {"Residual k %d ", Level},
      {"Residual k %d ", Level}}},
    {"L",
     {{"Sediment_layer_thickness_level_%d", LayerPlus1}, {"Top_sediment_layer_thickness"},
      {"Top_sediment_layer_thickness"}, {"Sediment layer %d thickness", Level}, {"Top sediment layer thickness"}}},
    {"M",
     {{"Sediment_slide_elevation_changes_[m]"}, {"Sediment_slide_elevation_changes_[m]"},
      {"Sediment_slide_elevation_changes_[m]"}, Err, Err}},
    {"N", {{"Bed_sediment_fraction_layer_%d", Level}, Err, Err, {"Bed solid fraction layer %d ", Level}, Err}},
    {"O",
     {{"Potential_sediment_concentration_%d", Size}, {"Potential bed concentration"},
      {"Potential bed concentration"}, {"Potential bed concentration "}, {"Potential bed concentration "}}},
    {"P", {{"Porosity_%d", Level}, {"Porosity"}, {"Porosity"}, {"Porosity %d ", Level}, {"Porosity %d ", Level}}},
    {"R",
     {{"Residual_pressure_%d", Level}, {"Residual_pressure"}, {"Residual_pressure"},
      {"Residual pressure %d ", Level}, {"Residual pressure %d ", Level}}},
    {"U",
     {{"Bed_movement_in_time_step_[m]"}, {"Bed_movement_in_time_step_[m]"}, {"Bed_movement_in_time_step_[m]"},
      Err, Err}},
    {"Vu", {{"Horiz_velocity"}, {"Horiz_velocity"}, {"Horiz_velocity"}, {"Horiz. velocity"}, {"Horiz. velocity"}}},
    {"W",
     {{"Residual_vertical_velocity_%d", Level}, {"Residual_vertical velocity"}, {"Residual_vertical velocity"},
      {"Residual vertical velocity %d ", Level}, {"Residual vertical velocity %d ", Level}}},
    {"X", {{"Bed_movement_averaged_[m]"}, {"Averaged_bed_movements_[m]"}, {"Averaged_bed_movements_[m]"}, Err, Err}},
    {"a",
     {{"D%2d_level_%d", Pct, LayerPlus1}, {"D%2d_level%d", Pct, LayerPlus1}, {"D%2d_level%d", Pct, LayerPlus1},
      {"D%2d level %d", Pct, Level}, {"D%2d layer %d", Pct, LayerPlus1}}},
    {"b", {{"Bed_form_height"}, {"Bed_form_height"}, {"Bed_form_height"}, {"Bed form height"}, {"Bed form height"}}},
    {"c",
     {{"Sediment_conc_lev_%d_size_%d", Level, Size}, {"Sediment_conc_size_%d", Size},
      {"Sediment_conc_size_%d", Size}, {"Sediment conc. lev %d size %d", Level, Size},
      {"Sediment conc. lev %d size %d", Level, Size}}},
    {"d",
     {{"Eddy-viscosity_%d", Level}, {"Eddy-viscosity"}, {"Eddy-viscosity"}, {"Eddy-viscosity-horiz %d ", Level},
      {"Eddy-viscosity-horiz %d ", Level}}},
    {"e", {{"Epsilon"}, {"Epsilon"}, {"Epsilon"}, {"Epsilon"}, {"Epsilon"}}},
    {"f",
     {{"Bed_sediment_fraction_layer_%d_size_%d", Level, Size}, {"Bed_sediment_fraction_layer_%d_size_%d", Layer, Size},
      {"Bed_sediment_fraction_layer_%d_size_%d", Layer, Size},
      {"Bed sediment fraction, size %d, level %d", Size, Level}, {"Bed sediment fraction, size %d", Size}}},
    {"g", {Err, Err, Err, Err, {"Water_level"}}},
    {"h", {{"Roughness/Depth"}, {"Roughness/Depth"}, {"Roughness/Depth"}, {"Roughness/Depth"}, {"Roughness/Depth"}}},
    {"i",
     {{"No_cells_vertical_direction"}, {"No_cells_vertical_direction"}, {"No_cells_vertical_direction"},
      {"No. cells vertical direction"}, {"No_cells vertical direction"}}},
    {"j", {{"Bed_cohesion_%d", LayerPlus1}, {"Bed_cohesion_%d", LayerPlus1}, Err, Err, Err}},
    {"k",
     {{"Turbulent_k_%d", Level}, {"Turbulent_k"}, {"Turbulent_k"}, {"Turbulent k %d ", Level},
      {"Turbulent k %d ", Level}}},
    {"l",
     {{"Bed_sediment_thickness"}, {"Bed_sediment_thickness"}, {"Bed_sediment_thickness"}, {"Bed sediment thickness"},
      {"Bed sediment thickness"}}},
    {"m", {{"Bed_shear"}, {"Bed_shear"}, {"Bed_shear"}, {"Bed shear"}, {"Bed_shear"}}},
    {"o", {Err, Err, Err, {"Maximum size fraction "}, Err}},
    {"p",
     {{"Pressure_%d", Level}, {"Pressure"}, {"Pressure"}, {"Pressure %d ", Level}, {"Pressure_%d ", Level}}},
    {"q",
     {{"Water_Quality_%d ", Level}, {"Water_Quality_%d ", Size}, {"Water_Quality_%d ", Size},
      {"Water Quality %d ", Level}, {"Water Quality %d ", Level}}},
    {"r", {{"Roughness"}, {"Roughness"}, {"Roughness"}, {"Roughness"}, {"Roughness"}}},
    {"s", {{"Bed_movement"}, {"Bed_movement"}, {"Bed_movement"}, {"Bed movement"}, {"Bed movement"}}},
    {"t",
     {{"Sediment_thickness"}, {"Sediment_thickness"}, {"Sediment_thickness"}, {"Sediment thickness"},
      {"Sediment thickness"}}},
    {"v", {{"Water_level"}, {"Water_level"}, {"Water_level"}, {"Water level"}, {"Water level"}}},
    {"w", {{"Uz_%d", Level}, {"Uz"}, {"Uz"}, {"Uz %d ", Level}, {"Uz %d ", Level}}},
    {"x",
     {{"Temperature_gradient"}, {"Temperature_gradient"}, {"Temperature_gradient"}, {"Temperature gradient"},
      {"Temperature gradient"}}},
    {"y", {{"Depth"}, {"Depth"}, {"Depth"}, {"Depth"}, {"Depth"}}},
    {"z", {{"Bed_level"}, {"Bed_level"}, {"Bed_level"}, {"Bed level"}, {"Bed level"}}},
};

// Names of Z by sub-code in the two VTK files that name it so.
const char* zName(ExportFamily family, const ExportVariable& r, char* buf, std::size_t n) {
    // Returns a literal or buf, so the result must be copied while buf lives; exportVariableName
    // does so by returning a std::string.
    if (family == ExportFamily::Vtk2D) {
        switch (r.subcode) {
        case 104: return Fint(433, 1) == 1 ? "Tracer_fractions" : "Error";
        case 105: return "Bed_concentration";
        case 106: return Fint(417) > 0 ? "Plastic_deposits" : "Error";
        case 107: return "Bminwaterlevel";
        default: return "Error";
        }
    }
    if (family == ExportFamily::Vtk3D) {
        switch (r.subcode) {
        case 100: return "Averaged_secondary_current[]";
        case 102: std::snprintf(buf, n, "Fraction_size_%d_[]", r.size); return buf;
        case 103: return "D50_of_concentration";
        case 104: return "Tracer_fraction";
        case 105: return "Bed_concentration";
        case 107: return "Bminwaterlevel";
        default: return "Error";
        }
    }
    return "Error";
}

// Integer part of 100 x F 265; the small margin keeps 0.29 at 29 in binary.
int percentileNumber() { return static_cast<int>(std::floor(100.0 * Freal(265) + 1e-9)); }

// Level and size come from the record, the layer from the caller. None gives 0, which a format
// without that placeholder ignores.
int argValue(Arg a, const ExportVariable& r, int layer) {
    switch (a) {
    case Level: return r.level;
    case Size: return r.size;
    case LayerPlus1: return layer + 1;
    case Layer: return layer;
    case Pct: return percentileNumber();
    default: return 0;
    }
}

}  // namespace

// Size and layer are two separate relaxed loads, so a change between them can pair an old size
// with a new layer. Taking the selection once and passing it to the With functions keeps it fixed
// for a whole file.
ExportSelection currentExportSelection() {
    return {DisplaySize.load(std::memory_order_relaxed), DisplayLayer.load(std::memory_order_relaxed)};
}

double exportCellValueWith(const ExportSelection& sel, char letter, int subcode, int cell) {
    if (!validCell(cell)) return 0.0;
    int b = Cbedcell ? Cbedcell[cell] : 0;
    // No early return here: a cell without a bed cell still has its own velocities, pressure and
    // the like.
    if (!validBed(b)) b = -1;
    return evaluate(sel, letter, subcode, cell, b, false);
}

double exportCellValue(char letter, int subcode, int cell) {
    return exportCellValueWith(currentExportSelection(), letter, subcode, cell);
}

double exportBedValueWith(const ExportSelection& sel, char letter, int subcode, int bedcell) {
    if (!validBed(bedcell)) return 0.0;
    int c = Bcellb ? Bcellb[bedcell] : 0;
    // A dry bed cell goes on with cell 0, because its layers, roughness and other bed values still
    // exist.
    if (!validCell(c)) c = 0;
    return evaluate(sel, letter, subcode, c, bedcell, true);
}

double exportBedValue(char letter, int subcode, int bedcell) {
    return exportBedValueWith(currentExportSelection(), letter, subcode, bedcell);
}

// Values at a grid point, from the levels 1 (bed) and nk (water surface). nk must be at least 1,
// or the read of the surface would fall before level 1.
double exportGridValue(char letter, int i, int j) {
    if (!zval || !validPlan(i, j) || nk < 1) return 0.0;
    const double bed = zval[i][j][1], water = zval[i][j][nk];
    switch (letter) {
    case 'y': return water - bed;
    case 'z': return bed;
    case 'v': return water;
    case 's': return surfaceField(1, i, j);
    // Field 3 must exist: surfaceField would give 0 for a missing one, and a bed at 12.5 would
    // then show as 12.5 of sediment.
    case 't': return Surfaces && NoSurfaceLayers > 3 ? bed - surfaceField(3, i, j) : 0.0;
    case 'M': return surfaceField(6, i, j);
    case 'X': return surfaceField(5, i, j);
    default: return 0.0;
    }
}

double percentileDiameter(const double* f, int n, double p) {
    // f is filled from index 1 by both callers in this file, with f[0] left at 0.
    return midpointDiameter(f, n, p, CoarseEnd::Coarsest);
}

// With F 134 at 2 the level is already the layer number; otherwise the section rule applies.
int vtkLayerOfLevel(int level) {
    if (Fint(134) == 2) return level;
    return sectionLayerOfLevel(level);
}

// Levels 0 and 1 give layer 0, level 2 gives layer 1, level 3 gives layer 2.
int sectionLayerOfLevel(int level) { return level < 2 ? 0 : level - 1; }

// Letters that exportGridValue can serve at grid points. Except for X, evaluate() has no case for
// them and would return 0. M has a grid value too but is not in this set.
bool isPointGridLetter(char letter) {
    switch (letter) {
    case 'z': case 'y': case 'v': case 's': case 't': case 'X': return true;
    default: return false;
    }
}

std::string exportVariableName(ExportFamily family, const ExportVariable& record, int layer) {
    char buf[128];
    if (record.letter == 'Z') return zName(family, record, buf, sizeof buf);
    for (const NameRow& row : NameTable) {
        // A zero letter must be skipped, since strchr would match it with the end of every row's
        // letters and so pick the first row.
        if (record.letter == '\0' || !std::strchr(row.letters, record.letter)) continue;
        const FamilyName& name = row.family[static_cast<int>(family)];
        // Both arguments are always passed; snprintf ignores those beyond the placeholders, and a
        // name longer than buf is cut off.
        std::snprintf(buf, sizeof buf, name.format, argValue(name.a1, record, layer), argValue(name.a2, record, layer));
        return buf;
    }
    return "Error";
}

std::string exportVariableName(ExportFamily family, const ExportVariable& record) {
    return exportVariableName(family, record, DisplayLayer.load(std::memory_order_relaxed));
}

// Begins with a comma, so it has to follow an earlier entry of the variable list.
std::string tecplotVariableEntry(ExportFamily family, const ExportVariable& record) {
    return ",\"" + exportVariableName(family, record) + "\"";
}

// Limits the count to 0 up to MaxExportVariables, so a negative entry means no variables and a
// loop over the records stays within that maximum.
int exportVariableCount() { return std::max(0, std::min(Gint(24), MaxExportVariables)); }
