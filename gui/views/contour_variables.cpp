/*
 * Turns a variable letter into numbers at the nodes of one grid block, and into the range, unit
 * and caption that go with them. The Letters table drives this: findLetter picks the row, its
 * exists test guards the arrays, and its source decides whether evaluateVariable reads node data
 * directly or averages four cells through evaluateCorners. The results land in the shared
 * NodeValues, so contourRange belongs after evaluateVariable for the same block; it in turn stores
 * ContourMin and ContourMax for later calls with another mode. A level-one letter also changes the
 * shared DisplayLevel, which stays changed afterwards.
 */
#include "gui/views/contour_variables.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/views/contour_range.h"
#include "gui/views/view_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// 0 matches no row of Letters, so until a letter is stored here a lookup with it fails and the
// caption is NoVariableCaption. evaluateVariable does not write it.
char DisplayLetter = 0;
const char* const NoVariableCaption = "Choose a variable from the menu";

namespace {

// 180 / 3.1415: the angle factor the secondary-current display has always used.
constexpr double DegreesPerRadian = 57.29746936176985;
// Weight of a missing corner (face 0): as a top face of 1e20 m2.
constexpr double MissingCornerWeight = 1e-10;
// Bed shear stress from the bed cell's turbulent kinetic energy: 0.3 rho k.
constexpr double ShearPerKinen = 300.0;
constexpr double Gravity = 9.81;

// Node rows are read at the grid nodes, the other three through the cell corners. LevelOne also
// makes evaluateVariable set DisplayLevel to 1 first, while Cell and Bed are treated alike there.
enum class Source { Node, Cell, LevelOne, Bed };
// Which numbers fill a caption besides the range.
enum class CaptionArgs { Range, SizeRange, LayerSizeRange, DefectRange };

// The caption serves as a printf format, so its conversions must match args in number, type and
// order: Range takes two doubles, SizeRange and DefectRange one int before them, LayerSizeRange
// two. A mismatch is undefined behaviour, and the format is no literal at the call that a compiler
// could check.
struct LetterRow {
    char letter;
    int subcode;  // 'Z' only
    Source source;
    CaptionArgs args;
    const char* caption;
    bool (*exists)();
    const char* unit;  // of the legend's values ("" for a number without one)
};

// Layers count from 0, so a letter that reads Surfaces[k] asks for layers(k + 1): 's' reads
// Surfaces[1] and asks for 2, 'X' reads Surfaces[5] and asks for 6.
bool layers(int n) { return Surfaces && NoSurfaceLayers >= n; }
bool horizontal() { return Cxvel && Cyvel; }

// A new letter needs a row here and a case in evaluateNodeLetter or evaluateCellLetter, whichever
// its source leads to; with the row alone it is offered, but the switch ends in false. The cases
// do not test for null themselves and count on exists having been asked first.
const LetterRow Letters[] = {
    {'z', 0, Source::Node, CaptionArgs::Range, "Bed level, min: %lf m, max %lf m", [] { return true; }, "m"},
    {'v', 0, Source::Node, CaptionArgs::Range, "Water elevation, min: %lf m, max %lf m", [] { return true; }, "m"},
    {'y', 0, Source::Node, CaptionArgs::Range, "Water depth, min: %lf m, max %lf m", [] { return true; }, "m"},
    {'s', 0, Source::Node, CaptionArgs::Range, "Bed movements, min: %lf m, max %lf m", [] { return layers(2); }, "m"},
    {'t', 0, Source::Node, CaptionArgs::Range, "Sediment thickness, min: %lf m, max %lf m (Surfaces[LB])",
     [] { return layers(4); }, "m"},
    {'M', 0, Source::Node, CaptionArgs::Range, "Slide movements, min: %lf m, max %lf m", [] { return layers(7); }, "m"},
    {'u', 0, Source::Cell, CaptionArgs::Range, "Water velocity, min: %lf m/s, max %lf m/s", horizontal, "m/s"},
    {'w', 0, Source::Cell, CaptionArgs::Range, "Vertical water velocity, min: %lf m/s, max %lf m/s",
     [] { return Czvel != nullptr; }, "m/s"},
    {'p', 0, Source::Cell, CaptionArgs::Range, "Pressure, min: %lf Pa, max %lf Pa", [] { return Cpres != nullptr; }, "Pa"},
    {'k', 0, Source::Cell, CaptionArgs::Range, "Turbulent kinetic energy, min: %lf m2/s2, max %lf m2/s2",
     [] { return Ckinen != nullptr; }, "m2/s2"},
    {'e', 0, Source::Cell, CaptionArgs::Range, "Epsilon, min: %lf m2/s3, max %lf m2/s3",
     [] { return Cepsilon != nullptr; }, "m2/s3"},
    {'d', 0, Source::Cell, CaptionArgs::Range, "Horizontal turbulent diffusion, min: %lf Pa.s, max %lf Pa.s",
     [] { return Cgamma != nullptr; }, "Pa.s"},
    {'I', 0, Source::Cell, CaptionArgs::Range, "Vertical turbulent diffusion, min: %lf Pa.s, max %lf Pa.s",
     [] { return Cgammaz != nullptr; }, "Pa.s"},
    {'R', 0, Source::Cell, CaptionArgs::Range, "Pressure residual, min: %lf m3/s, max %lf m3/s",
     [] { return Cpres_res && Fint(153) == 1; }, "m3/s"},
    {'P', 0, Source::Cell, CaptionArgs::Range, "Porosity, min: %lf, max %lf", [] { return Cporosity && Fint(115) > 0; }, ""},
    {'c', 0, Source::Cell, CaptionArgs::SizeRange,
     "Sediment concentration, size %d, min: %lf, max %lf (volume fraction)", [] { return Cconc != nullptr && caseHasSediment(); }, "(volume fraction)"},
    {'C', 0, Source::Cell, CaptionArgs::Range, "Secondary current, min: %lf, max %lf degrees", horizontal, "degrees"},
    {'F', 0, Source::LevelOne, CaptionArgs::Range, "Froude number, min: %lf, max %lf ", horizontal, ""},
    {'h', 0, Source::LevelOne, CaptionArgs::Range, "Roughness to depth ratio, min: %lf m, max %lf m",
     [] { return Broughness != nullptr; }, "m"},
    {'r', 0, Source::LevelOne, CaptionArgs::Range, "Bed roughness, min: %lf m, max %lf m",
     [] { return Broughness && Croughness; }, "m"},
    {'m', 0, Source::LevelOne, CaptionArgs::Range, "Bed shear stress, min: %lf Pa, max %lf Pa",
     [] { return Ckinen && Bcellb; }, "Pa"},
    {'b', 0, Source::LevelOne, CaptionArgs::Range, "Bed form height, min: %lf m, max %lf m",
     [] { return Bformheight != nullptr; }, "m"},
    {'j', 0, Source::LevelOne, CaptionArgs::Range, "Bed cohesion, min: %lf Pa, max %lf Pa",
     [] { return Bcohesion != nullptr; }, "Pa"},
    {'f', 0, Source::LevelOne, CaptionArgs::LayerSizeRange, "Bed sediment fraction level %d, size %d, min: %lf, max %lf",
     [] { return BSedDistrib != nullptr; }, ""},
    {'G', 0, Source::Bed, CaptionArgs::Range, "Groundwater level, min: %lf m, max %lf m",
     [] { return Bgroundwater && Fint(262, 1) > 0; }, "m"},
    {'U', 0, Source::Bed, CaptionArgs::Range, "Bedchange this time step, min: %lf, max %lf m",
     [] { return Bedmove != nullptr; }, "m"},
    {'Q', 0, Source::Bed, CaptionArgs::DefectRange, "Bed change defect %d, min: %lf m, max %lf m",
     [] { return Bdefect != nullptr; }, "m"},
    {'X', 0, Source::Bed, CaptionArgs::Range, "Bedchange history (F 404), min: %lf m, max %lf m",
     [] { return layers(6); }, "m"},
    {'Z', 104, Source::Bed, CaptionArgs::Range, "Bed tracer, min: %lf, max %lf", [] { return Btracer != nullptr; }, ""},
    {'Z', 100, Source::Bed, CaptionArgs::Range, "Secondary current history (F 404), min: %lf degrees, max %lf degrees",
     [] { return layers(7); }, "degrees"},
    {'Z', 101, Source::Bed, CaptionArgs::Range, "Safety factor, min: %lf, max %lf", [] { return layers(8); }, ""},
};

// The subcode matters for 'Z' alone, which has three rows; any other letter matches whatever
// subcode is passed. An unknown letter, or 'Z' with another subcode, gives null, which the callers
// test for.
const LetterRow* findLetter(char letter, int subcode) {
    for (const LetterRow& r : Letters)
        if (r.letter == letter && (letter != 'Z' || r.subcode == subcode)) return &r;
    return nullptr;
}

// Arrays every evaluation of a cell letter walks.
bool cellGridReady() {
    return Ccellw && Ccelle && Ccells && Ccelln && Ccellt && Ccellb && Csurft && Fareas && Cbedcell && Bkooi &&
           Bkooj;
}

// --- bounded cell and bed-cell numbers (a grid rebuild in another thread may
// leave stale links; nothing outside the arrays is read) ---

inline int cellOrNone(int c) { return cellInCapacity(c) ? c : 0; }
// Cell 0 stands for no cell, and a link from 0 leads to 0 again, so lookups can be chained without
// testing each step.
inline int linked(const int* link, int c) { return c ? cellOrNone(link[c]) : 0; }
// Follows a vertical link at most `steps` times, stopping where it ends.
inline int walk(const int* link, int c, int steps) {
    // Ends on the last real cell, not on 0: asked for 5 steps in a column with 2 cells left, it
    // returns the second of them. The step limit also ends the loop if stale links form a ring.
    for (int s = 0; s < steps && c; ++s) {
        const int next = linked(link, c);
        if (!next) break;
        c = next;
    }
    return c;
}

// Settings of one evaluation, bounded once in evaluateVariable so that the code run for each cell
// can index with them directly.
struct Context {
    int nk;
    int down;          // steps below the top cell
    int layer, size;   // clamped bed layer and sediment size
};

inline int bedOf(int c) {
    const int b = Cbedcell[c];
    return bedCellInCapacity(b) ? b : 0;
}

// Surfaces layer value at the column of bed cell b.
inline double surfaceAtBed(int layer, int b) {
    // Plan indices outside 0 .. ni + 1 by 0 .. nj + 1 give 0 instead of a read beyond the layer.
    const int i = Bkooi[b], j = Bkooj[b];
    return i >= 0 && j >= 0 && i <= ni + 1 && j <= nj + 1 ? Surfaces[layer][i][j] : 0.0;
}

inline double weightOf(int c) {
    // Inverse square root of the top face's area: 1 m2 weighs 1, 4 m2 weighs 0.5. The 1e-20 keeps
    // a zero area finite, and because a missing corner weighs a little instead of nothing, the sum
    // of the weights is not zero even when all four corners are missing.
    const int f = c ? Csurft[c] : 0;
    if (!faceInCapacity(f)) return MissingCornerWeight;
    return 1.0 / std::sqrt(Fareas[f] + 1e-20);
}

// Every node of record r from its four corner cells at the displayed level;
// value(c) is the letter's value in cell c (0 for a missing corner).
template <class Value>
void evaluateCorners(const BlockRecord& r, const Context& x, Value value) {
    for (int i = r.istart - 1; i <= r.iend; ++i) {
        double* out = NodeValues[i];
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            // Around node (i, j), a is the south-west column, b the north-west, c the south-east
            // and d the north-east.
            int a = columnBottomCell(i, j), b = columnBottomCell(i, j + 1);
            int c = columnBottomCell(i + 1, j), d = columnBottomCell(i + 1, j + 1);
            // Missing columns are looked up from their neighbours, in an order that lets a corner
            // just found help the next. With only b present, a is found south of b, then c east of
            // a, then d north of c, as far as the links exist.
            if (!a) a = linked(Ccellw, c);
            if (!a) a = linked(Ccells, b);
            if (!b) b = linked(Ccelln, a);
            if (!b) b = linked(Ccellw, d);
            if (!c) c = linked(Ccells, d);
            if (!c) c = linked(Ccelle, a);
            if (!d) d = linked(Ccelln, c);
            if (!d) d = linked(Ccelle, b);
            // The columns are brought to their top cells first because x.down counts from there;
            // the sideways links below are then followed at the surface.
            a = walk(Ccellt, a, x.nk);
            b = walk(Ccellt, b, x.nk);
            c = walk(Ccellt, c, x.nk);
            d = walk(Ccellt, d, x.nk);
            // Border nodes take their outer corners across the block's border.
            if (i == r.istart - 1) {
                a = linked(Ccellw, c);
                b = linked(Ccellw, d);
            }
            if (i == r.iend) {
                c = linked(Ccelle, a);
                d = linked(Ccelle, b);
            }
            // The j borders come after the i borders and build on them at a block's corner node:
            // in the south-west, b is already the west neighbour of d, so a becomes the cell south
            // of that one.
            if (j == r.jstart - 1) {
                a = linked(Ccells, b);
                c = linked(Ccells, d);
            }
            if (j == r.jend) {
                b = linked(Ccelln, a);
                d = linked(Ccelln, c);
            }
            // A column with fewer cells than x.down asks for gives its lowest cell, so
            // neighbouring columns of unequal depth still contribute.
            a = walk(Ccellb, a, x.down);
            b = walk(Ccellb, b, x.down);
            c = walk(Ccellb, c, x.down);
            d = walk(Ccellb, d, x.down);
            const double wa = weightOf(a), wb = weightOf(b), wc = weightOf(c), wd = weightOf(d);
            // Weights 1, 1, 0.5, 0.5 with values 2, 2, 5, 5 give (2 + 2 + 2.5 + 2.5) / 3 = 3.
            // value is called for cell 0 as well, so each letter's function has to accept it.
            out[j] = (wa * value(a) + wb * value(b) + wd * value(d) + wc * value(c)) / (wa + wb + wd + wc);
        }
    }
}

template <class Value>
void evaluateNodes(const BlockRecord& r, Value value) {
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) NodeValues[i][j] = value(i, j);
}

bool evaluateNodeLetter(const BlockRecord& r, char letter) {
    // Level 1 of zval is the bed and level nk the water surface; nk is read once, so the whole
    // block uses the same top level.
    const int top = nk;
    switch (letter) {
    case 'z': evaluateNodes(r, [](int i, int j) { return zval[i][j][1]; }); return true;
    case 'v': evaluateNodes(r, [top](int i, int j) { return zval[i][j][top]; }); return true;
    case 'y': evaluateNodes(r, [top](int i, int j) { return zval[i][j][top] - zval[i][j][1]; }); return true;
    case 's': evaluateNodes(r, [](int i, int j) { return Surfaces[1][i][j]; }); return true;
    case 't': evaluateNodes(r, [](int i, int j) { return zval[i][j][1] - Surfaces[3][i][j]; }); return true;
    case 'M': evaluateNodes(r, [](int i, int j) { return Surfaces[6][i][j]; }); return true;
    }
    return false;
}

bool evaluateCellLetter(const BlockRecord& r, char letter, int subcode, const Context& x) {
    auto speed = [](int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); };
    // Depth of the water from cell c up (sum of cell heights).
    auto depthAbove = [&x](int c) {
        // Each cell adds twice its Ckdist, c included: 0.1 and 0.25 give a depth of 0.7. Cell 0
        // gives 0, and nk bounds the climb.
        double h = 0;
        for (int s = 0; c && s < x.nk; ++s, c = linked(Ccellt, c)) h += 2 * Ckdist[c];
        return h;
    };
    switch (letter) {
    case 'u': evaluateCorners(r, x, speed); return true;
    case 'w': evaluateCorners(r, x, [](int c) { return Czvel[c]; }); return true;
    case 'p': evaluateCorners(r, x, [](int c) { return Cpres[c]; }); return true;
    case 'k': evaluateCorners(r, x, [](int c) { return Ckinen[c]; }); return true;
    case 'e': evaluateCorners(r, x, [](int c) { return Cepsilon[c]; }); return true;
    case 'd': evaluateCorners(r, x, [](int c) { return Cgamma[c]; }); return true;
    case 'I': evaluateCorners(r, x, [](int c) { return Cgammaz[c]; }); return true;
    case 'R': evaluateCorners(r, x, [](int c) { return Cpres_res[c]; }); return true;
    case 'P': evaluateCorners(r, x, [](int c) { return Cporosity[c]; }); return true;
    case 'c': {
        const double* conc = Cconc[x.size];
        evaluateCorners(r, x, [conc](int c) { return conc[c]; });
        return true;
    }
    case 'C':
        evaluateCorners(r, x, [&x](int c) {
            // The cross product over the product of the lengths is the sine of the turn from the
            // bed velocity to the surface velocity. Bed (1, 0) and surface (1, 1) give 1 /
            // sqrt(2), so 45 degrees, positive when counter-clockwise. Both ends are looked up
            // from c, so the displayed level does not matter within a column.
            const int bed = walk(Ccellb, c, x.nk), top = walk(Ccellt, c, x.nk);
            const double ub = Cxvel[bed], vb = Cyvel[bed], ut = Cxvel[top], vt = Cyvel[top];
            const double s = (ub * vt - vb * ut) / std::sqrt((ub * ub + vb * vb) * (ut * ut + vt * vt) + 1e-20);
            // Rounding can push the ratio just past 1, where asin would return NaN, hence the
            // clamp. Results stay within -90 to 90 degrees, and a zero velocity gives 0 through
            // the 1e-20 above.
            return std::asin(std::clamp(s, -1.0, 1.0)) * DegreesPerRadian;
        });
        return true;
    case 'F':
        evaluateCorners(r, x, [&x, speed](int c) {
            if (!c) return 0.0;
            // Mean speed of the n cells over the root of gravity times depth. Two cells with
            // Ckdist 0.25 and speeds 1 and 3 give h = 1, s = 4 and 4 / (3.13 * 2) = 0.64. The sums
            // start at c, so from a higher cell they would cover part of the depth only; that is
            // why the letter is a level-one letter.
            double h = 0, s = 0;
            int n = 0;
            for (; c && n < x.nk; c = linked(Ccellt, c), ++n) {
                h += 2 * Ckdist[c];
                s += speed(c);
            }
            return s / (std::sqrt(Gravity * h) * n + 1e-20);
        });
        return true;
    case 'h':
        evaluateCorners(r, x, [depthAbove](int c) { return Broughness[bedOf(c)] / (1e-20 + depthAbove(c)); });
        return true;
    case 'r':
        evaluateCorners(r, x, [](int c) {
            // A bed roughness below 1e-15 falls back to the roughness stored for the cell.
            const double k = Broughness[bedOf(c)];
            return k < 1e-15 ? Croughness[c] : k;
        });
        return true;
    case 'm':
        // The energy comes from the cell that Bcellb names for the bed cell, not from c itself;
        // 0.01 m2/s2 gives 3 Pa.
        evaluateCorners(r, x, [](int c) { return ShearPerKinen * Ckinen[cellOrNone(Bcellb[bedOf(c)])]; });
        return true;
    case 'b': evaluateCorners(r, x, [](int c) { return Bformheight[bedOf(c)]; }); return true;
    case 'j': {
        const double* cohesion = Bcohesion[x.layer];
        evaluateCorners(r, x, [cohesion](int c) { return cohesion[bedOf(c)]; });
        return true;
    }
    case 'f': {
        const double* fraction = BSedDistrib[x.layer][x.size];
        evaluateCorners(r, x, [fraction](int c) { return fraction[bedOf(c)]; });
        return true;
    }
    case 'G': evaluateCorners(r, x, [](int c) { return Bgroundwater[bedOf(c)]; }); return true;
    case 'U': evaluateCorners(r, x, [](int c) { return Bedmove[bedOf(c)]; }); return true;
    case 'Q': evaluateCorners(r, x, [](int c) { return Bdefect[bedOf(c)]; }); return true;
    case 'X': evaluateCorners(r, x, [](int c) { return surfaceAtBed(5, bedOf(c)); }); return true;
    case 'Z': {
        if (subcode == 104) {
            evaluateCorners(r, x, [](int c) { return Btracer[bedOf(c)]; });
            return true;
        }
        // Only 100 and 101 get here, since findLetter has turned other subcodes away.
        const int layer = subcode == 100 ? 6 : 7;
        evaluateCorners(r, x, [layer](int c) { return surfaceAtBed(layer, bedOf(c)); });
        return true;
    }
    }
    return false;
}

}  // namespace

bool contourBlockUsable(int b) {
    // The limits on b must be tested before BlockTable[b] is read below.
    if (b < 1 || b > NoBlocks || b > MaxBlocks || !zval || !NodeValues || !NodeMarks || !Xgrid || !Ygrid) return false;
    const BlockRecord& r = BlockTable[b];
    // Node rows istart - 2 and column rows iend + 1 are read around the block.
    return checkBlockBounds(r) == 0 && r.istart >= 2 && r.jstart >= 2 && r.istart <= r.iend && r.jstart <= r.jend;
}

bool caseHasSediment() {
    // Sizes count from 1, and the cap holds the loop at MaxSedimentFractions + 1 however large
    // nfractions is.
    const int last = std::min(nfractions + 1, MaxSedimentFractions + 1);
    for (int k = 1; k <= last; ++k)
        if (Diameter[k] > 0 || FallVelocity[k] > 0) return true;
    return false;
}

bool variableAvailable(char letter, int subcode) {
    const LetterRow* row = findLetter(letter, subcode);
    return row && row->exists();
}

const char* variableUnit(char letter, int subcode) {
    const LetterRow* row = findLetter(letter, subcode);
    return row ? row->unit : "";
}

bool evaluateVariable(int b, char letter, int subcode, LevelDescent descent) {
    const LetterRow* row = findLetter(letter, subcode);
    if (!row || !row->exists() || !contourBlockUsable(b) || nk < 1) return false;
    const BlockRecord& r = BlockTable[b];
    if (row->source == Source::Node) return evaluateNodeLetter(r, letter);
    if (!cellGridReady()) return false;
    // Node letters have returned above, and DisplayLevel is still untouched here. True means that
    // NodeValues can be drawn, not that they were computed for this letter.
    if (Pint(8) != 0) return true;  // the node values of the last evaluation stay
    // Has to come before descent, which is given DisplayLevel. The old level is not restored, so a
    // cell letter evaluated next is also shown at level 1 until the level is changed.
    if (row->source == Source::LevelOne) DisplayLevel = 1;

    Context x;
    x.nk = nk;
    // A level outside the grid ends at the top or the lowest cell: with nk = 11 and level 12,
    // contourMapDescent gives -1, clamped to 0, the top cell.
    x.down = std::clamp(descent(nk, DisplayLevel), 0, nk);
    // The export writers may leave a layer or size the arrays do not hold.
    x.layer = std::clamp(DisplayLayer.load(std::memory_order_relaxed), 0, std::max(Fint(134), 0));
    // The inner max, here and for the layer, keeps the upper bound from falling below the lower
    // one, which std::clamp does not allow.
    x.size = std::clamp(DisplaySize.load(std::memory_order_relaxed), 0, std::max(nfractions, 0));
    return evaluateCellLetter(r, letter, subcode, x);
}

ContourDataRange contourRange(int b, int mode) {
    if (mode != 0 || !contourBlockUsable(b)) return {ContourMin, ContourMax};
    const BlockRecord& r = BlockTable[b];
    double lo = 1e8, hi = -1e8;
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            // Written as a negated >= so that NaN counts as dry. A NaN node value loses both
            // comparisons below and leaves the range as it was.
            if (!(zval[i][j][0] >= 1)) continue;
            lo = std::min(lo, NodeValues[i][j]);
            hi = std::max(hi, NodeValues[i][j]);
        }
    ContourMin = lo;
    ContourMax = hi;
    return {lo, hi};
}

void contourCaption(char* text, std::size_t textSize, char letter, int subcode, double min, double max, int size,
                    int layer, int f277) {
    const LetterRow* row = findLetter(letter, subcode);
    if (!row) {
        std::snprintf(text, textSize, "%s", NoVariableCaption);
        return;
    }
    switch (row->args) {
    case CaptionArgs::Range: std::snprintf(text, textSize, row->caption, min, max); break;
    case CaptionArgs::SizeRange: std::snprintf(text, textSize, row->caption, size, min, max); break;
    case CaptionArgs::LayerSizeRange: std::snprintf(text, textSize, row->caption, layer, size, min, max); break;
    case CaptionArgs::DefectRange: std::snprintf(text, textSize, row->caption, f277, min, max); break;
    }
}

std::string contourCaption(char letter, int subcode, double min, double max, int size, int layer, int f277) {
    // Ordinary numbers fit; a huge double can print hundreds of digits under %lf, and snprintf
    // then cuts the caption but still terminates it.
    char text[256];
    contourCaption(text, sizeof text, letter, subcode, min, max, size, layer, f277);
    return text;
}
