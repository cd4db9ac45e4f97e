// Operations on the bed-layer stack of one bed cell: a step's deposit opens a
// new top layer (merging two layers first when the stack is full), an erosion
// removes layers from the top and leaves the rest of what it reached in the
// new top layer, and a size missing in a layer is taken from the layers below
// as F 412 allows. Shares are volume shares of the sediment; removals work on
// solid thicknesses (thickness times solid fraction).
//
// Mends: mergeLayers does nothing on a stack of one layer (the top index
// would become -1); addTopLayer never opens a slot past F 134 - 1, and F 434
// above 2 does not split (a copied layer would create sediment); the solid
// fraction moves with its layer when addTopLayer shifts the stack.
#include "core/morphology/bed_layers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "core/grid/bed_blocks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grain_sizes.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

namespace {

constexpr double EmptyLayer = 1e-10;      // thinner layers are merged away
constexpr double ShareSumTolerance = 1e-6;
constexpr double CheckedThickness = 1e-5;  // thinner layers need no share sum of 1
constexpr double ThinnestInUse = 1e-15;
constexpr double Missing = 1e-15;          // solid thickness still to take

bool validStack(int b) { return BSedDistrib && BlayerTop && b >= 1 && b <= NoBedCells; }

double& thick(int l, int b) { return BSedDistrib[l][0][b]; }
double& share(int l, int k, int b) { return BSedDistrib[l][k][b]; }

// Without the per-layer array (two-layer runs) F 26 stands for every layer.
double solid(int l, int b) { return Bsolidfraction ? Bsolidfraction[l][b] : Freal(26); }
void setSolid(int l, int b, double s) {
    if (Bsolidfraction) Bsolidfraction[l][b] = s;
}

// Lowest layer that may give up a missing size with F 412 2.
int layerLimit(int b) { return BlayerLimit ? BlayerLimit[b] : 0; }

// Takes the solid thickness x (negative) of size k from layer `from` down;
// returns what no layer could give.
double takeFromBelow(int b, int from, int k, double x) {
    const int f412 = Fint(412);
    for (int j = from; j >= 0; --j) {
        x = takeFromLayer(b, j, k, x);
        if (x > -Missing || f412 == 0 || (f412 == 2 && j <= layerLimit(b))) break;
    }
    return x;
}

void deposit(int b) {
    const int nf = nfractions;
    if (BlayerTop[b] >= Fint(134) - 1) mergeLayers(b, chooseMergeLayer(b));
    double sum = 0;
    for (int k = 1; k <= nf; ++k) {
        const double change = Bbedchange[k][b];
        if (change > 0) sum += change;
        if (change < 0) Bvolleft[k][b] = takeFromBelow(b, BlayerTop[b], k, change * Freal(26));
    }
    const int t = ++BlayerTop[b];
    thick(t, b) = sum;
    for (int k = 1; k <= nf; ++k) share(t, k, b) = Bbedchange[k][b] > 0 ? Bbedchange[k][b] / (sum + 1e-80) : 0.0;
    setSolid(t, b, Freal(26));
}

void erode(int b, double m) {
    const int nf = nfractions;
    const int t = BlayerTop[b];
    const double sTop = solid(t, b);
    double reached[MaxSedimentFractions + 2] = {};  // solid thickness per size in the layers reached
    double depth = 0;
    int j = t;
    for (; j >= 0; --j) {
        const double s = solid(j, b), h = thick(j, b);
        for (int k = 1; k <= nf; ++k) reached[k] += h * share(j, k, b) * s;
        depth += h;
        if (depth > -m) break;
        thick(j, b) = 0;
    }
    j = std::max(j, 0);
    BlayerTop[b] = j;

    const bool below = j > 0 && Fint(412) > 0;
    double total = 0;
    for (int k = 1; k <= nf; ++k) {
        double left = reached[k] + Bbedchange[k][b] * sTop;
        if (left < 0 && below) left = takeFromBelow(b, j - 1, k, left);
        if (std::fabs(left) < Missing) left = 0;
        if (left < 0) {
            Bvolleft[k][b] = left;
            left = 0;
        }
        reached[k] = left;
        total += left;
    }
    thick(j, b) = total / solid(j, b);
    for (int k = 1; k <= nf; ++k) share(j, k, b) = reached[k] / (total + 1e-80);
}

[[noreturn]] void layerCheckFailed(int b, int l, double sum, double m, int removed) {
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line,
                  "Error in function ChangeLayers: sum of grain sizes layer %d = %lf for bedcell %d\n", l, sum, b);
    text += line;
    for (int k = 1; k <= nfractions; ++k) {
        std::snprintf(line, sizeof line, "size=%d, fraction=%lg\n", k, share(l, k, b));
        text += line;
    }
    std::snprintf(line, sizeof line, "Thickness of active layer: %lg meters, movement = %lg meters.\n", thick(l, b), m);
    text += line;
    std::snprintf(line, sizeof line, "Number of top layer: %d, removed layers = %d\n", BlayerTop[b], removed);
    text += line;
    // One message for the whole block, so that a failure in a parallel loop
    // ends the process once with the block whole.
    fatalLog(-4, "%s", text.c_str());
}

// A layer in use whose shares do not sum to 1, or an empty layer above the
// bottom; comparisons with NaN pass.
void checkLayers(int b, double m, int removed) {
    const int top = BlayerTop[b];
    for (int l = 0; l <= top; ++l) {
        double sum = 0;
        for (int k = 1; k <= nfractions; ++k) sum += share(l, k, b);
        const double h = thick(l, b);
        if ((std::fabs(sum - 1.0) > ShareSumTolerance && h > CheckedThickness) || (h < ThinnestInUse && top != 0))
            layerCheckFailed(b, l, sum, m, removed);
    }
}

std::atomic<bool> f434Warned{false};

// Walks the stack from the top down, adding each layer's part within the
// top `depth` metres times weight(l) to out; returns nothing.
template <typename Weight>
void topPart(int b, double* out, double depth, Weight weight) {
    double sum = 0;
    for (int l = BlayerTop[b]; l >= 0; --l) {
        const double h = thick(l, b), w = weight(l);
        sum += h;
        const double inside = sum > depth ? h - (sum - depth) : h;
        for (int k = 1; k <= nfractions; ++k) out[k] += share(l, k, b) * inside * w;
        if (sum > depth) break;
    }
}

void eroded(int b, double* out, double x, bool solidVolume) {
    for (int k = 1; k <= nfractions; ++k) out[k] = 0;
    if (x > 0 || !validStack(b)) return;
    if (solidVolume)
        topPart(b, out, -x, [b](int l) { return solid(l, b); });
    else
        topPart(b, out, -x, [](int) { return 1.0; });
    if (Freal(445) < 0.999999)
        for (int k = 1; k <= nfractions; ++k) out[k] *= Freal(445);
}

}  // namespace

void ChangeLayers(int b, double m) {
    if (!validStack(b) || !Bbedchange || !Bvolleft) return;
    if (m > 0)
        deposit(b);
    else if (m < 0)
        erode(b, m);
    const int removed = removeEmptyLayers(b);
    if (Fint(434) > 0 && BlayerTop[b] < Fint(134) - 2) addTopLayer(b);
    checkLayers(b, m, removed);
}

double takeFromLayer(int b, int l, int k, double x) {
    const double s = solid(l, b);
    const double whole = thick(l, b) * s;
    const double size = share(l, k, b) * whole;
    const double left = std::max(whole - std::min(size, -x), 1e-40);
    share(l, k, b) = std::max(0.0, x + size) / left;
    thick(l, b) = left / s;
    const double scale = whole / left;
    for (int n = 1; n <= nfractions; ++n)
        if (n != k) share(l, n, b) *= scale;
    return -std::max(0.0, -x - size);
}

void mergeLayers(int b, int l) {
    const int top = BlayerTop[b];
    const int upper = std::max(l, 1);
    if (top < 1 || upper > top) return;
    const int lower = upper - 1;
    const double hl = thick(lower, b), hu = thick(upper, b);
    for (int k = 1; k <= nfractions; ++k)
        share(lower, k, b) = (share(lower, k, b) * hl + share(upper, k, b) * hu) / (hl + hu + 1e-80);
    setSolid(lower, b,
             ((hl + 1e-100) * solid(lower, b) + (hu + 1e-100) * solid(upper, b)) / (hl + hu + 2e-100));
    thick(lower, b) = hl + hu;
    for (int n = upper; n < top; ++n) {
        for (int k = 0; k <= nfractions; ++k) share(n, k, b) = share(n + 1, k, b);
        setSolid(n, b, solid(n + 1, b));
    }
    for (int k = 0; k <= nfractions; ++k) share(top, k, b) = 0;
    BlayerTop[b] = top - 1;
}

int chooseMergeLayer(int b) {
    const int t = BlayerTop[b];
    if (t < 1) return t;
    if (1.5 * activeLayerThickness(nfractions) > thick(t - 1, b)) return t;
    for (int i = 1; i <= t; ++i)
        if (thick(i, b) + thick(i - 1, b) < 1e-7) return i;
    double best = 1e7;
    int chosen = t;
    for (int i = 1; i <= t; ++i) {
        double difference = 0;
        for (int k = 1; k <= nfractions; ++k) difference += std::fabs(share(i, k, b) - share(i - 1, k, b));
        if (difference < best) {
            best = difference;
            chosen = i;
        }
    }
    return chosen;
}

int removeEmptyLayers(int b) {
    if (!validStack(b) || BlayerTop[b] <= 0) return 0;
    int merges = 0;
    int i = 1;
    const int passes = 2 * Fint(134) + 1;
    for (int pass = 0; pass < passes && i <= BlayerTop[b]; ++pass) {
        if (thick(i, b) < EmptyLayer) {
            mergeLayers(b, i);
            ++merges;
        } else {
            ++i;
        }
    }
    if (thick(0, b) < EmptyLayer && BlayerTop[b] > 0) mergeLayers(b, 1);
    return merges;
}

void addTopLayer(int b) {
    const int mode = Fint(434);
    if (mode > 2) {
        if (!f434Warned.exchange(true)) logPrintf("Warning: F 434 %d is not defined, bed layers are not split\n", mode);
        return;
    }
    if (mode < 1) return;
    const int t = BlayerTop[b];
    // The stack holds at most F 134 layers: a full stack is not split.
    if (t >= Fint(134) - 1) return;
    const double a = activeLayerThickness(nfractions);
    int j = t;
    while (j >= 0 && !(thick(j, b) > 3 * a)) --j;
    if (j < 0) return;
    BlayerTop[b] = t + 1;
    for (int n = t; n >= j; --n) {
        for (int k = 0; k <= nfractions; ++k) share(n + 1, k, b) = share(n, k, b);
        setSolid(n + 1, b, solid(n, b));
    }
    if (mode == 1) {
        thick(j + 1, b) = a;
        thick(j, b) -= a;
    } else {
        thick(j, b) *= 0.5;
        thick(j + 1, b) = thick(j, b);
    }
}

double mixLayer(double x, int f, int t, int b) {
    const double sf = solid(f, b), st = solid(t, b), c = thick(t, b);
    const double d = (x * sf + c * st) / (x + c);
    for (int k = 1; k <= nfractions; ++k)
        share(t, k, b) = (share(t, k, b) * c * st + share(f, k, b) * x * sf) / (d * (x + c) + 1e-20);
    setSolid(t, b, d);
    thick(f, b) -= x;
    thick(t, b) = x + c;
    return x + c;
}

void erodedComposition(int b, double* out, double x) { eroded(b, out, x, false); }
void erodedSolidComposition(int b, double* out, double x) { eroded(b, out, x, true); }

void topLayerComposition(double* out, int b, double x) {
    for (int k = 1; k <= nfractions; ++k) out[k] = 0;
    if (!validStack(b) || !(x > 0)) return;
    topPart(b, out, x, [](int) { return 1.0; });
    for (int k = 1; k <= nfractions; ++k) out[k] /= x + 1e-50;
}

double solidFractionFromMix(int b, int l) {
    double mean = 0;
    for (int k = 1; k <= nfractions; ++k) mean += share(l, k, b) * std::log2(Diameter[k]);
    double variance = 0;
    for (int k = 1; k <= nfractions; ++k) {
        const double g = std::log2(Diameter[k]) - mean;
        variance += share(l, k, b) * g * g;
    }
    const double s = 0.64 + 0.06 * variance;
    if (!(s > LowestSolidFraction)) return LowestSolidFraction;  // also a mix that is not a number
    return std::min(s, HighestSolidFraction);
}

int wetColumnBedCell(int i, int j) {
    if (!inPlan(i, j)) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells && Bcellb[b] > 0 ? b : 0;
}

double layerLevel(int b, int i, int j) {
    double level = cornerMean(Surfaces[3], i, j);
    for (int l = 0; l <= BlayerTop[b]; ++l) level += thick(l, b);
    return level;
}

// ---------------------------------------------------------------------------
// The starting stack of a sediment run.

namespace {

// Bed and non-erodible levels at the four corners of column (i, j).
struct ColumnSediment {
    double depth;  // mean sediment thickness over the corners
    double top;    // mean of min(maxgrain, sediment thickness) over the corners
    double bed;    // mean bed level
};

ColumnSediment columnSediment(int i, int j, double maxgrain) {
    ColumnSediment c{0, 0, 0};
    for (int p = i - 1; p <= i; ++p)
        for (int q = j - 1; q <= j; ++q) {
            const double z = zval[p][q][1], h = z - Surfaces[3][p][q];
            c.depth += 0.25 * h;
            c.top += 0.25 * std::min(maxgrain, h);
            c.bed += 0.25 * z;
        }
    return c;
}

void setNShares(int l, int b) {
    for (int k = 1; k <= nfractions; ++k) share(l, k, b) = k <= MaxNSizes ? NDistribution[0][k] : 0.0;
}

// Sum of the thicknesses of layers 0..L - 1, whatever the top index.
double stackThickness(int b) {
    double s = 0;
    for (int l = 0; l < Fint(134); ++l) s += thick(l, b);
    return s;
}

void freshStack(int b, const ColumnSediment& c) {
    const int layers = Fint(134);
    thick(1, b) = c.top;
    thick(0, b) = std::max(c.depth - c.top, 0.0);
    setNShares(0, b);
    setNShares(1, b);
    if (Fint(285, 1) == 3) {
        if (f285array1) f285array1[b] = 0;
        if (f285array2) f285array2[b] = 0;
    }
    if (layers <= 2) return;
    // The top layer keeps the active layer; the layers below share the rest.
    const double below = thick(0, b) / (layers - 1);
    thick(layers - 1, b) = c.top;
    setNShares(layers - 1, b);
    for (int k = 0; k <= nfractions; ++k) Bvolleft[k][b] = 0;
    for (int l = 0; l <= layers - 2; ++l) {
        thick(l, b) = below;
        setNShares(l, b);
    }
}

// A restored stack from a full state file ends at its highest layer that is
// not empty (at least layer 1).
void dropEmptyTopLayers(int b) {
    for (int l = Fint(134) - 1; l >= 1; --l) {
        BlayerTop[b] = l;
        if (!(thick(l, b) < 1e-20)) break;
        thick(l, b) = 0;
    }
}

// The thicknesses of a restored stack rebuilt from the grid.
void stackFromGrid(int b, const ColumnSediment& c, double maxgrain) {
    const int layers = Fint(134);
    const double u = std::max(c.depth, 0.0);
    const double top = std::min(maxgrain, u);
    BlayerTop[b] = maxgrain > u ? 0 : layers - 1;
    thick(BlayerTop[b], b) = top;
    if (u > top)
        for (int l = 0; l <= layers - 2; ++l) thick(l, b) = (u - top) / (layers - 1);
}

// Restored layers against the sediment thickness the grid shows: depth, the
// mean over the column's corners, against `restored`, the thickness the
// stacks give the same measure (their own sum, or where the grid is drawn
// from the stacks the corner mean of the points they give).
void checkRestoredStack(int b, int i, int j, double depth, double restored) {
    double sum = stackThickness(b);
    if (!(std::fabs(depth - restored) / (restored + depth + 0.01) > 0.1)) return;
    if (Fint(310) == 0)
        fatalLog(-8,
                 "\nError for cell no. %d, i = %d, j = %d: The sediment thickness computed\n"
                 "from the difference between the grid bed level and the koordina file\n"
                 "is %lf meters. The sum of the thickness of the bed sediment layers is %lf meters\n"
                 "The reason for the error is lack of correspondence between the information\n"
                 "in the files: fracres, bedres, koomin and the unstruc/koordina.\n"
                 "The problem can be solved by using F 310 1 or 2 in the control file\n"
                 "If you are reading an alldata file, a fix in this file was done on the 3rd July 2020\n\n",
                 b, i, j, depth, sum);
    if (Fint(310) != 1) return;
    if (depth > sum) {
        thick(0, b) += depth - sum;
        return;
    }
    // The excess comes off the bottom layers.
    double excess = sum - depth;
    for (int l = 0; l < Fint(134); ++l) {
        if (excess > thick(l, b)) {
            sum -= thick(l, b);
            excess -= thick(l, b);
            thick(l, b) = 0;
            if (sum < 1e-10) break;
        } else {
            thick(l, b) -= excess;
            break;
        }
    }
}

bool stacksDrawTheGrid() { return Fint(37) == 3 && Fint(255) == 5; }

void startBedCell(int b, int i, int j, double maxgrain, bool restart) {
    const int layers = Fint(134);
    const bool multiLayer = Fint(37) == 3;
    const ColumnSediment c = columnSediment(i, j, maxgrain);

    Bedmove[b] = 0;
    if (multiLayer && BlayerLimit) BlayerLimit[b] = 0;
    if (Fint(277) > 0 && Bdefect) Bdefect[b] = 0;
    BlayerTop[b] = layers - 1;
    if (Fint(385, 1) > 4 && Bcohesion4)
        Bcohesion4[b] = cornerMean(Surfaces[columnBottom(i, j) > 0 ? 3 : 0], i, j);
    if (!restart) freshStack(b, c);
    // Every slot, in every variant: the removals divide by it.
    if (Bsolidfraction)
        for (int l = 0; l <= layers; ++l) Bsolidfraction[l][b] = Freal(26);
    if ((Fint(255) == 3 || multiLayer) && Bbedlevel4) Bbedlevel4[b] = c.bed;
    if (multiLayer && AlldataRead) dropEmptyTopLayers(b);
    if (multiLayer && Fint(443) == 1 && CompresRead == 1) stackFromGrid(b, c, maxgrain);
    if (layers > 2 && Fint(458) > 0)
        for (int l = BlayerTop[b]; l >= 0; --l) setNShares(l, b);
    if (multiLayer && Fint(264) == -1 && Bsolidfraction)
        for (int l = layers - 1; l >= 0; --l) Bsolidfraction[l][b] = solidFractionFromMix(b, l);
    if (CompresRead == 1 && Fletter(1) == 'D' && thick(layers - 1, b) > maxgrain) {
        LogScope log;
        log.printf("Warning in reading fracres file. Top layer larger then coarsest\n");
        log.printf("grain size at i,j=%d %d\n", i, j);
        log.printf("Top layer size fracres: %lf, maxgrain: %lf\n\n", thick(layers - 1, b), maxgrain);
    }
    if (thick(1, b) < 0) fatalLog(-44, "Error, startup, negative bed layer at i,j=%d %d\n", i, j);
    if (restart && !stacksDrawTheGrid()) checkRestoredStack(b, i, j, c.depth, stackThickness(b));
}

// The grid the layer model draws from its stacks (F 37 3 with F 255 5) shows
// a column by the mean of its corners, each corner the mean of the stacks
// around it: a stack that stands out from its neighbours shows by a fraction
// of its height (a run whose bed scoured metres in patches had stacks 3.2 m
// from their columns' corner means). A restored stack is checked against
// the grid by the same measure, the corner mean of the points the restored
// stacks give, after every stack is restored; a stack from another case
// still differs from the grid there.
void checkStacksAgainstTheirGrid() {
    forEachBedBlock([&](int block) {
        forEachBlockColumn(block, [&](int i, int j) {
            const int b = pointbed[i][j];
            if (b < 1 || b > NoBedCells) return;
            const double depth = columnSediment(i, j, 0.0).depth;
            double restored = 0.0;
            int corners = 0;
            for (int p = i - 1; p <= i; ++p)
                for (int q = j - 1; q <= j; ++q) {
                    double level;
                    // The k-th column around point (p, q) is (p + k % 2, q + k / 2).
                    auto levelOf = [p, q](int cell, int k) { return layerLevel(cell, p + k % 2, q + k / 2); };
                    if (!stackPointLevel(p, q, levelOf, level)) continue;
                    restored += level - Surfaces[3][p][q];
                    ++corners;
                }
            checkRestoredStack(b, i, j, depth, corners == 4 ? 0.25 * restored : stackThickness(b));
        });
    });
}

// F 310 2: the non-erodible level of every grid point moves to its bed level
// minus the mean stack thickness of the columns around it.
void nonErodibleFromStacks() {
    forEachBedBlock([](int block) {
        const BlockRecord& r = BlockTable[block];
        for (int i = std::max(r.istart - 1, 0); i <= r.iend && i <= ni; ++i)
            for (int j = std::max(r.jstart - 1, 0); j <= r.jend && j <= nj; ++j) {
                double sum = 0;
                int n = 0;
                for (int p = i; p <= i + 1; ++p)
                    for (int q = j; q <= j + 1; ++q) {
                        const int b = pointbed[p][q];
                        if (b < 1 || b > NoBedCells) continue;
                        sum += stackThickness(b);
                        ++n;
                    }
                Surfaces[3][i][j] = zval[i][j][1] - sum / (n + 1e-10);
            }
    });
}

}  // namespace

void initialBedLayers(double maxgrain) {
    if (!BSedDistrib || !BlayerTop || !pointbed || !Bedmove || !Bvolleft || Fint(134) < 2) return;
    f434Warned = false;
    const bool restart = CompresRead != 0 || Fint(306) != 0 || AlldataRead != 0;
    forEachBedBlock([&](int block) {
        forEachBlockColumn(block, [&](int i, int j) {
            const int b = pointbed[i][j];
            if (b >= 1 && b <= NoBedCells) startBedCell(b, i, j, maxgrain, restart);
        });
    });
    if (restart && stacksDrawTheGrid()) checkStacksAgainstTheirGrid();
    if (Fint(417) > 0 && Bplastic)
        for (int k = 0; k <= nfractions; ++k)
            for (int m = 0; m <= NoBedCells; ++m) Bplastic[k][m] = 0;
    if (Fint(310) == 2 && restart) nonErodibleFromStacks();
}
