// Bed-form height and bed roughness of a bed cell. The dune height follows
// van Rijn, H = 0.11 h (dm / h)^0.3 (1 - e^(-T/2)) (25 - T), T the mean
// transport stage, or (F 476 2, 3) a Froude-number rule of the depth-mean
// speed; the roughness is the grain roughness F 398 x d90 plus the form
// roughness of the dunes where sediment covers the bed. Kept choices: an F 476 without a rule takes rule 0
// (said once per run); the cover counts layer 0 once when it is the top
// layer; a relaxation whose movement is nil keeps the old height. The rules
// tally what the transport stage and the relaxation did, so that a run whose
// F 11 or F 103 2 changed nothing can say so.
#include "core/sediment/bed_forms.h"

#include "core/model/bed_roughness.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

std::atomic<bool> UnknownFormRuleNoted{false};
BedFormTally Tally;

bool bedFormArrays(int b) { return b >= 1 && b <= NoBedCells && Bformheight && Broughness; }

// The roughness options of one call.
struct RoughnessOptions {
    int f90, f103;
    double f16, f398;
};

RoughnessOptions roughnessOptions() { return {Fint(90), Fint(103), Freal(16), Freal(398)}; }

// Thickness of the sediment cover: the top layer plus layer 0 (once, when
// layer 0 is itself the top).
double coverThickness(int b, int top) {
    if (!BSedDistrib) return 0.0;
    top = std::min(std::max(top, 0), Fint(134));
    double t = BSedDistrib[0][0][b];
    if (top > 0) t += BSedDistrib[top][0][b];
    return t;
}

int layerTop(int b) { return BlayerTop ? BlayerTop[b] : 0; }

// Van Rijn's dune height; 0 above stage 25.
double vanRijnHeight(const BedFormInputs& in) {
    const double stage = in.ST / std::max(in.nf, 1);
    if (stage > 25.0 || !(in.h > 0.0)) return 0.0;
    return 0.11 * in.h * std::pow(in.dm / in.h, 0.3) * (1.0 - std::exp(-0.5 * stage)) * (25.0 - stage);
}

// Half the cover or three depths, whichever is less: the most bed forms the
// cover rule lets stand.
double coverCap(const BedFormInputs& in, double cover) { return std::min(0.5 * cover, 3.0 * in.h); }

double coveredHeight(double vanRijn, const BedFormInputs& in, double cover) {
    return std::min(std::min(vanRijn, 0.5 * cover), 3.0 * in.h);
}

// Whether the height a stage rule gave (van Rijn's, at most cap) follows the
// stage: not where the stage is above 25 (no bed forms whatever it is), nor
// where the cap holds the height.
void tallyStage(const BedFormInputs& in, double vanRijn, double cap) {
    ++Tally.stageHeights;
    if (in.ST / std::max(in.nf, 1) > 25.0) ++Tally.stageAbove25;
    else if (!(in.h > 0.0) || !(cap > 0.0) || vanRijn > cap) ++Tally.stageHeld;
}

// Height from the Froude number F = U / sqrt(g h) of the depth-mean speed
// U = r |u_c| and the excess of the shear over its form-drag part, at most
// 2 h. (The speed ratio r alone is no speed: divided by sqrt(g h) it gave a
// Froude number about four times the flow's, and no bed forms.)
double froudeHeight(const BedFormInputs& in, double kappa) {
    if (!(in.h > 0.0)) return 0.0;
    const double froude = in.r * in.uc / std::sqrt(9.81 * in.h);
    const double f2 = froude * froude;
    if (!(f2 > 0.0)) return 0.0;
    const double x = std::max(0.0, in.tau / (9810.0 * in.h) - 0.0168 * std::pow(in.dm / in.h, 0.33) * f2);
    return std::min(std::pow(std::pow(6.28 * f2, 1.2) * x / (kappa * f2), 0.73), 2.0) * in.h;
}

// The height relaxes towards the new one at the rate the bed material moves
// through a dune: R = 2 z_c |u_c| dt c / (7.3 H h / 2). Where R reaches 1 the
// height is the new one exactly: old + (new - old) can round off it, and the
// tally then took a relaxation that changed nothing for one that held a
// height back.
double relaxedHeight(double old, double height, const BedFormInputs& in) {
    const double moved = 2.0 * in.zc * in.uc * Freal(17) * in.bconc;
    const double dune = 7.3 * height * 0.5 * in.h;
    if (moved == 0.0) return old;
    if (!(dune > 1e-20)) return height;
    const double ratio = moved / dune;
    return ratio >= 1.0 ? height : old + (height - old) * ratio;
}

double formRoughness(double height, double h, double grain) {
    return 1.1 * height * (1.0 - std::exp(-25.0 * height / (7.3 * h))) + grain;
}

// A rule's roughness below the least one the flow takes (a small F 398 or
// d90, a thin cover with F 16 at its least) is raised to it.
void setRoughness(int b, double ks) { Broughness[b] = std::max(ks, MinBedRoughness); }

}  // namespace

void resetBedFormNote() { UnknownFormRuleNoted.store(false); }

BedFormTally bedFormTally() { return Tally; }
void setBedFormTally(const BedFormTally& tally) { Tally = tally; }

void bedFormsReference(int b, const BedFormInputs& in) {
    if (!bedFormArrays(b)) return;
    const int top = in.top >= 0 ? in.top : (Fint(134) == 2 && Fint(37) != 3 ? 1 : layerTop(b));
    const double cover = coverThickness(b, top);

    double height;
    const int rule = Fint(476);
    switch (rule) {
    case 1:
        height = vanRijnHeight(in);
        tallyStage(in, height, std::numeric_limits<double>::infinity());
        break;
    case 2:
    case 3: height = froudeHeight(in, F476Coefficient); break;
    default: {
        if (rule != 0 && !UnknownFormRuleNoted.exchange(true))
            logPrintf("Warning: F 476 %d has no bed-form rule, rule 0 is used\n", rule);
        const double vanRijn = vanRijnHeight(in);
        height = coveredHeight(vanRijn, in, cover);
        tallyStage(in, vanRijn, coverCap(in, cover));
        break;
    }
    }
    const RoughnessOptions o = roughnessOptions();
    if (o.f103 == 2) {
        const double old = Bformheight[b], relaxed = relaxedHeight(old, height, in);
        ++Tally.relaxations;
        if (relaxed != height) ++Tally.relaxedMoved;
        else if (old == height) ++(height == 0.0 ? Tally.relaxedBothZero : Tally.relaxedEqual);
        height = relaxed;
    }
    Bformheight[b] = height;

    if (o.f90 < 2 || o.f90 > 6 || o.f103 < 0 || o.f103 > 3) return;
    const double grain = o.f398 * in.d90;
    if (cover > in.d90) {
        setRoughness(b, o.f90 == 2 ? grain : formRoughness(height, in.h, grain));
        return;
    }
    switch (o.f103) {
    case 0:
    case 2: setRoughness(b, std::max(std::min(in.d90, o.f16), cover * o.f398)); break;
    case 1: setRoughness(b, o.f16); break;
    default: setRoughness(b, std::max(o.f16, cover * o.f398)); break;
    }
}

void bedFormsTotalLoad(int b, const BedFormInputs& in) {
    if (!bedFormArrays(b)) return;
    const int top = in.top >= 0 ? in.top : (Fint(134) == 2 ? 1 : layerTop(b));
    const double cover = coverThickness(b, top);
    const double vanRijn = vanRijnHeight(in);
    const double height = coveredHeight(vanRijn, in, cover);
    tallyStage(in, vanRijn, coverCap(in, cover));
    Bformheight[b] = height;

    const RoughnessOptions o = roughnessOptions();
    if (o.f90 < 2 || o.f90 > 6 || (o.f103 != 0 && o.f103 != 1)) return;
    const double grain = o.f398 * in.d90;
    if (cover > in.d90)
        setRoughness(b, o.f90 == 2 ? grain : formRoughness(height, in.h, grain));
    else
        setRoughness(b, o.f103 == 1 ? o.f16 : std::max(o.f16, cover * o.f398));
}

namespace {

bool isBedCellNumber(int b) { return b >= 1 && b <= NoBedCells; }

// Three-point mean along a one-column-wide block from the values before the
// pass; the end cells keep theirs.
void meanAlongLine(int first, int last) {
    if (last - first < 2) return;
    double before = Broughness[first];
    for (int m = first + 1; m <= last - 1; ++m) {
        const double own = Broughness[m];
        const double mean = (before + own + Broughness[m + 1]) * 0.33333;
        if (mean > 1e-20) Broughness[m] = mean;
        before = own;
    }
}

// Forward and backward passes in place, then the first cell takes the second's.
void sweepAlongLine(int first, int last) {
    if (last <= first) return;
    for (int m = first + 1; m <= last - 1; ++m)
        Broughness[m] = (Broughness[m - 1] + Broughness[m] + Broughness[m + 1]) * 0.33333333;
    for (int m = last - 1; m >= first + 2; --m)
        Broughness[m] = (Broughness[m - 1] + Broughness[m] + Broughness[m + 1]) * 0.33333333;
    Broughness[first] = Broughness[first + 1];
}

// One sweep of the five-point stencil (weights 4 and 1 over 8) at column
// (i, j); a neighbour without a bed cell stands in with the column's value.
void smoothColumn(int i, int j) {
    const int p = pointbed[i][j];
    if (!isBedCellNumber(p)) return;
    const double own = Broughness[p];
    auto at = [own](int q) { return isBedCellNumber(q) ? Broughness[q] : own; };
    Broughness[p] = (4.0 * own + at(pointbed[i + 1][j]) + at(pointbed[i - 1][j]) + at(pointbed[i][j + 1]) +
                     at(pointbed[i][j - 1])) *
                    0.125;
}

void sweepBlock(const BlockRecord& r) {
    // Interior columns only, so every neighbour lies inside the block.
    const int i0 = std::max(r.istart + 1, 1), i1 = std::min(r.iend - 1, ni);
    const int j0 = std::max(r.jstart + 1, 1), j1 = std::min(r.jend - 1, nj);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) smoothColumn(i, j);
    for (int i = i1; i >= i0; --i)
        for (int j = j1; j >= j0; --j) smoothColumn(i, j);
}

// The bed-cell range of a block, clipped to the bed cells that exist.
bool bedRange(const BlockRecord& r, int& first, int& last) {
    first = std::max(r.bedstart, 1);
    last = std::min(r.bedend, NoBedCells);
    return last >= first;
}

}  // namespace

void smoothRoughness() {
    const int option = Fint(460);
    if (Fint(90) <= 1 || (option != 1 && option != 2) || !Broughness) return;
    int first, last;
    if (option == 1) {
        forEachBedBlock([&](int b) {
            const BlockRecord& r = BlockTable[b];
            if (r.jstart == r.jend && bedRange(r, first, last)) meanAlongLine(first, last);
        });
        return;
    }
    forEachBedBlock([&](int b) {
        const BlockRecord& r = BlockTable[b];
        if (r.jstart == r.jend && bedRange(r, first, last)) sweepAlongLine(first, last);
    });
    if (!pointbed) return;
    forEachBedBlock([](int b) {
        const BlockRecord& r = BlockTable[b];
        if (r.jstart < r.jend) sweepBlock(r);
    });
}
