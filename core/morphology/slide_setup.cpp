// The slides of the slide block: unstable columns are marked, connected
// columns share the smallest bed-cell number among them as their label, the
// labels form the slide list, and each slide gets its height, length, target
// sliding level, centre column and reference plane.
//
// The propagation sweeps stop as soon as one changes no label: every later
// sweep would leave the labels as they are. At most MaxListedSlides slides
// are listed; the columns of further slides are unlabelled and held.
#include "core/morphology/slides.h"

#include "core/flow/discharge_areas.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Held = 1e20;
constexpr double HeldAbove = 1e10;
constexpr int NumberingSweeps = 50;
constexpr int PlanSweeps = 5000;
constexpr double CohesionWeight = 17903.25;  // 1.825 x 9810

// Position in the list of each label, -1 when not listed (work storage).
std::vector<int> ListPosition;

struct Block {
    int first, last;     // bed cells
    int i0, i1, j0, j1;  // index ranges
};

int bedAt(const Block& k, int i, int j) {
    if (i < k.i0 || i > k.i1 || j < k.j0 || j > k.j1) return 0;
    const int b = pointbed[i][j];
    return b >= k.first && b <= k.last ? b : 0;
}

void hold(int l) {
    const int c = Bcellb[l];
    if (!isCell(c)) return;
    Cap[c] = Held;
    Csource[c] = Bwaterlevel[l] * Held;
}

// Marking: a column with erodible soil that is unstable or already slid.
void mark(const Block& k) {
    const double least = 1.5 * Freal(403, 2);
    for (int l = k.first; l <= k.last; ++l) {
        const int i = Bkooi[l], j = Bkooj[l];
        const int c = Bcellb[l];
        bool marked = false;
        if (isCell(c) && i >= 1 && j >= 1 && i <= ni && j <= nj) {
            const double thickness = 0.25 * (zval[i][j][nk] + zval[i - 1][j][nk] + zval[i][j - 1][nk] +
                                             zval[i - 1][j - 1][nk]) -
                                     cornerMean(Surfaces[3], i, j);
            marked = thickness > least && (Cap[c] < HeldAbove || Bslideflag[l] != 0);
        }
        Bslideflag[l] = marked ? l : 0;
    }
}

// Label of bed cell l when it lies in the block, else 0.
int labelAt(const Block& k, int l) { return l >= k.first && l <= k.last ? Bslideflag[l] : 0; }

// Smaller of a and a label b that is set.
int smallerLabel(int a, int b) { return b > 0 && b < a ? b : a; }

// Grouping along the bed-cell numbering and the west neighbour.
void labelAlongNumbering(const Block& k) {
    for (int l = k.first; l <= k.last; ++l)
        if (Bslideflag[l] == 0 && labelAt(k, l - 1) && labelAt(k, l + 1)) Bslideflag[l] = l;
    for (int l = k.first; l <= k.last; ++l)
        if (Bslideflag[l] && !labelAt(k, l - 1) && !labelAt(k, l + 1)) Bslideflag[l] = 0;
    for (int sweep = 0; sweep < NumberingSweeps; ++sweep) {
        bool changed = false;
        for (int l = k.first + 1; l <= k.last; ++l) {
            const int own = Bslideflag[l];
            if (!own) continue;
            int label = smallerLabel(own, Bslideflag[l - 1]);
            const int c = Bcellb[l];
            const int w = isCell(c) ? Ccellw[c] : 0;
            const int wb = isCell(w) ? Cbedcell[w] : 0;
            label = smallerLabel(label, labelAt(k, wb));
            if (label != own) {
                Bslideflag[l] = label;
                changed = true;
            }
        }
        if (!changed) break;
    }
}

// A lone marked column takes its neighbours along the numbering with it.
void extendLoneCells(const Block& k) {
    const int rule = Fint(289, 2);
    for (int l = k.first + 1; l <= k.last; ++l) {
        if (!Bslideflag[l]) continue;
        const int j = Bkooj[l];
        const bool hasNext = l + 1 <= k.last, below = labelAt(k, l - 1) != 0, above = labelAt(k, l + 1) != 0;
        if (j == k.j0 && hasNext && !above) {
            Bslideflag[l + 1] = l + 1;
        } else if (j == k.j1 && !below) {
            Bslideflag[l - 1] = l - 1;
        } else if (!below && !above) {
            // The last bed cell of the block has no next cell to take.
            if (rule == 0) {
                Bslideflag[l - 1] = l - 1;
                if (hasNext) Bslideflag[l + 1] = l + 1;
            } else if (rule == 1) {
                if (hasNext && Bslide2[l - 1] > Bslide2[l + 1])
                    Bslideflag[l + 1] = l + 1;
                else
                    Bslideflag[l - 1] = l - 1;
            }
        }
    }
}

// Grouping over the four plan neighbours; then columns with no labelled
// neighbour column lose their label.
void labelInPlan(const Block& k) {
    for (int sweep = 0; sweep < PlanSweeps; ++sweep) {
        bool changed = false;
        for (int l = k.first + 1; l <= k.last; ++l) {
            const int own = Bslideflag[l];
            if (!own) continue;
            const int i = Bkooi[l], j = Bkooj[l];
            int label = own;
            if (j > k.j0) label = smallerLabel(label, Bslideflag[l - 1]);
            if (j < k.j1) label = smallerLabel(label, labelAt(k, l + 1));
            label = smallerLabel(label, Bslideflag[bedAt(k, i + 1, j)]);
            label = smallerLabel(label, Bslideflag[bedAt(k, i - 1, j)]);
            if (label != own) {
                Bslideflag[l] = label;
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (int l = k.first + 1; l <= k.last; ++l) {
        if (!Bslideflag[l]) continue;
        const int i = Bkooi[l], j = Bkooj[l];
        if (!Bslideflag[bedAt(k, i, j - 1)] && !Bslideflag[bedAt(k, i, j + 1)] && !Bslideflag[bedAt(k, i - 1, j)] &&
            !Bslideflag[bedAt(k, i + 1, j)])
            Bslideflag[l] = 0;
    }
}

// The list in order of first appearance; labels beyond its capacity are
// dropped and their columns held.
void buildList(const Block& k) {
    std::fill(BVal, BVal + MaxSlideMarkers, 0);
    ListPosition.assign(static_cast<std::size_t>(std::max(NoBedCells, k.last)) + 1, -1);
    int listed = 0;
    bool warned = false;
    for (int l = k.first; l <= k.last; ++l) {
        const int v = Bslideflag[l];
        if (v <= 0 || ListPosition[v] >= 0) continue;
        if (listed < MaxListedSlides) {
            ListPosition[v] = listed;
            BVal[listed++] = v;
            continue;
        }
        Bslideflag[l] = 0;
        hold(l);
        if (!warned) logPrintf("Warning: more than %d slides, the further ones are not computed\n", MaxListedSlides);
        warned = true;
    }
}

double depthRatioOfOption(int option) {
    const double c = Freal(236, 3);
    if (option == 2) return std::clamp(Freal(418), 0.01, 0.5);
    if (option == 3) return std::clamp(0.3 * std::log10(std::max(c, 1.0)), 0.01, 0.5);
    return 0.2;
}

struct Extent {
    int cells = 0;
    int w = 0, A = 0;  // first cells with the highest and the lowest column top
    double zTop = 0, zBot = 0;
};

void setGeometry(const Block& k) {
    int listed = 0;
    while (listed < MaxListedSlides && BVal[listed] > 0) ++listed;
    std::vector<Extent> extents(static_cast<std::size_t>(listed));
    for (int l = k.first; l <= k.last; ++l) {
        const int v = Bslideflag[l];
        if (v <= 0) continue;
        Extent& e = extents[ListPosition[v]];
        const double top = columnTopLevel(Bcellb[l]);
        if (e.cells++ == 0) {
            e.w = e.A = l;
            e.zTop = e.zBot = top;
            continue;
        }
        if (top > e.zTop) e.zTop = top, e.w = l;
        if (top < e.zBot) e.zBot = top, e.A = l;
    }

    const int option = Fint(325);
    const double baseRatio = depthRatioOfOption(option);
    const bool numbering = Fint(159) == 0;
    const double tanphi = Freal(236, 4), C = 10.0 * Freal(236, 3) / CohesionWeight;
    for (int s = 0; s < listed; ++s) {
        const Extent& e = extents[s];
        BslideArea[s] = e.cells;
        SlideDeficitMax[s] = 0;
        SlideDepthRatio[s] = baseRatio;
        if (e.w == e.A) {
            SlideHeight[s] = SlideLength[s] = SlideTargetLevel[s] = 0;
            BCen[s] = 0;
            continue;
        }
        SlideHeight[s] = e.zTop - e.zBot;
        const int ca = Bcellb[e.A], cw = Bcellb[e.w];
        double length;
        if (numbering)
            length = std::hypot(Cxcenter[cw] - Cxcenter[ca], Cycenter[cw] - Cycenter[ca]);
        else
            length = std::min(2 * Cidist[ca] * (std::abs(Bkooi[e.w] - Bkooi[e.A]) + 1),
                              2 * Cjdist[ca] * (std::abs(Bkooj[e.w] - Bkooj[e.A]) + 1));
        SlideLength[s] = length;
        double f = baseRatio;
        if (option == 4 || option == 6 || option == 7) f = 0.5 * std::pow(C / (tanphi * length + C), 0.56);
        SlideDepthRatio[s] = f;
        const double mid = 0.5 * (e.zTop + e.zBot);
        SlideTargetLevel[s] = mid - length * f;
        BCen[s] = nearestLevelBedCell(s, mid);
        if (BCen[s] == 0) {
            logPrintf("Error setting BCen[%d] for stimet = %lf ", s, stimet);
            fatalLog(-4, "zTop = %lf, zBot = %lf, BVal[%d] = %d\n", e.zTop, e.zBot, s, BVal[s]);
        }
        const int cc = Bcellb[BCen[s]];
        SlideTargetLevel[s] = std::min(SlideTargetLevel[s], Czcenter[cc] + Ckdist[cc]);
        slidePlaneCoefficients(s, e.w, e.A, e.zTop, e.zBot);
    }
}

}  // namespace

void slideSetup() {
    Bslideflag[0] = 0;
    const int block = lastSlideBlock();
    if (block == 0) return;
    const BlockRecord& r = BlockTable[block];
    const Block k{std::max(r.bedstart, 1), std::min(r.bedend, NoBedCells), r.istart, r.iend, r.jstart, r.jend};
    if (k.last < k.first) return;

    mark(k);
    if (Fint(159) == 0) labelAlongNumbering(k);
    if (Fint(159) > 0 && Fint(401) <= 2) extendLoneCells(k);
    if (Fint(159) != 0) labelInPlan(k);
    for (int l = k.first; l <= k.last; ++l)
        if (!Bslideflag[l]) hold(l);
    buildList(k);
    setGeometry(k);
}

void indexSlideList() {
    ListPosition.assign(static_cast<std::size_t>(std::max(NoBedCells, 0)) + 1, -1);
    for (int k = 0; k < MaxListedSlides && BVal[k] > 0; ++k)
        if (BVal[k] <= NoBedCells) ListPosition[BVal[k]] = k;
}

int slideListPosition(int v) {
    return v >= 1 && v < static_cast<int>(ListPosition.size()) ? ListPosition[v] : -1;
}
