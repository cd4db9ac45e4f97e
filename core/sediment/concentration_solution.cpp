// Suspended-sediment concentrations of a step: F 4 (second value) passes of
// the linear solver, each followed or preceded by the exchange with the bed
// at every bottom cell. F 37 1 pins the bottom cell between a deposition-only
// and a supply-limited value; F 37 2 and 3 add a pick-up source bounded by
// what the bed layers can give in one step; F 37 3 also moves the bed in
// every pass. What does not change during the passes (bottom cells, shear,
// layer supply) is gathered once per call; the options that pick a variant
// select a template instance once per call.
//
// Mends: the bottom-cell source of the F 303 2 form holds no extra time term
// (the saved source already carries it); a bed cell without shear transfers
// nothing sideways; F 447 outside 0..9 acts as 0 with a warning; F 447 5 and
// the armour test use fraction 1 alone when there is one fraction.
#include "core/sediment/concentration_solution.h"

#include "core/flow/nested_blocks.h"
#include "core/grid/cell_walks.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/fraction_solvers.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/exit_status.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_snmiq.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/upward_calls.h"
#include "core/sediment/outlet_fluxes.h"
#include "core/sediment/sediment_equations.h"
#include "core/sediment/sediment_helpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double WaterDensity = 1000.0;   // kg/m3: sources are on the kg/s scale
constexpr double ShearPerEnergy = 300.0;  // bed shear per turbulent energy
constexpr double RhoG = 9810.0;
constexpr double Pinned = 1e30;           // central coefficient of a fixed cell
constexpr double Negligible = 1e-30;      // concentrations and pick-ups below it are 0
// Critical shear per metre of diameter at a Shields number of 0.03 and a
// relative density of 2.65: a layer this coarse is an immobile armour.
constexpr double ArmourShear = 485.595;
constexpr double ArmourShare = 0.01;
constexpr int MaxSizes = MaxSedimentFractions + 2;

const ConcentrationSolvers BuiltSolvers = {solveEquation, solveFractionConc, solveFractionConcFull,
                                           solveFractionConcBottom};
const ConcentrationSolvers* Solvers = &BuiltSolvers;

std::atomic<bool> NotedF447{false};
std::atomic<bool> NotedActiveLayerCap{false};

// When bedloadDirection runs: F 78 1 in pass 1, F 78 3 in pass F 4 / 2.
enum SidewaysPasses { NoSideways = 0, FirstCase = 1, SecondCase = 2, BothCases = 3 };

// The case options of one call.
struct Options {
    int nf, passes;
    int f78, f134, f137, f160, f261, f304, f441, f484;
    bool cohesionStop;   // F 385 (1st) 2
    bool fullSolver;     // F 78 5..9
    double dt, solid;    // F 17, F 26
    double critical[MaxSizes];  // F 131 per fraction; -inf where there is none
};

Options readOptions() {
    Options o;
    o.nf = std::max(0, std::min(nfractions, MaxSedimentFractions));
    o.passes = Fint(4, 2);
    o.f78 = Fint(78, 1);
    o.f134 = Fint(134);
    o.f137 = Fint(137);
    o.f160 = Fint(160);
    o.f261 = Fint(261, 1);
    o.f304 = Fint(304);
    o.f441 = Fint(441);
    o.f484 = Fint(484);
    o.cohesionStop = Fint(385, 1) == 2;
    o.fullSolver = o.f78 >= 5 && o.f78 <= 9;
    o.dt = Freal(17);
    o.solid = Freal(26);
    for (int k = 0; k < MaxSizes; ++k) {
        const double t = k >= 1 && k <= o.nf ? criticalStressF131(k) : 0.0;
        o.critical[k] = t > 1e-10 ? t : -std::numeric_limits<double>::infinity();
    }
    return o;
}

bool sidewaysAt(const Options& o, int pass, int cases) {
    if (o.f78 == 1) return (cases & FirstCase) && pass == 1;
    if (o.f78 == 3) return (cases & SecondCase) && pass == o.passes / 2;
    return false;
}

// What stays fixed during the passes for one wet bed cell.
struct BottomCell {
    int b, c;
    double area, az, tau;
};

// Workspace of the calls: grown, never shrunk, so the passes allocate nothing.
std::vector<BottomCell> Bottom;
std::vector<double> Supply;  // [k * Bottom.size() + i]: layer content (m3 x 1000)
// 1 where the layer supply, not the transport capacity, bounded the pick-up
// of some fraction in the current pass.
std::vector<unsigned char> Capped;
// The bottom cells' sources before the pick-up of F 37 2 (one fraction).
std::vector<double> OwnBottomSource;

int firstCell() { return std::max(CellFirst, 1); }
int lastCell() { return std::min(CellLast, NoCells); }
int firstBedCell() { return std::max(BedCellFirst, 1); }
int lastBedCell() { return std::min(BedCellLast, NoBedCells); }

void gatherBottomCells() {
    Bottom.clear();
    for (int b = firstBedCell(); b <= lastBedCell(); ++b) {
        const int c = Bcellb[b];
        if (!isCell(c)) continue;
        const int f = Csurfb[c];
        Bottom.push_back({b, c, Barea[b], isFace(f) ? Faz[f] : 0.0, ShearPerEnergy * Ckinen[c]});
    }
    Capped.assign(Bottom.size(), 0);
}

void beginPass() { std::fill(Capped.begin(), Capped.end(), 0); }

// The supply of the active layer in one step is a thickness per step: where
// it bounds the erosion the bed erodes by the same depth per step whatever the
// shear, and the erosion rate follows the time step. Said once per run, when
// it holds at more than a tenth of the bed cells in the last pass of a step.
void noteActiveLayerCap() {
    if (Bottom.empty()) return;
    std::size_t capped = 0;
    for (unsigned char m : Capped) capped += m;
    if (10 * capped <= Bottom.size() || NotedActiveLayerCap.exchange(true)) return;
    // Where every wet bed cell gives up all its layer holds, the transport
    // capacity sets no erosion of the step: a sweep of formulas or of their
    // options changes nothing there (a thin cover of sand over a fixed bed is
    // gone in its first step), and the user is told why.
    const char* every = capped == Bottom.size()
                            ? " In every wet bed cell the sand the layer held, not the transport capacity, set the "
                              "erosion of that step: the formula (F 84), the options of its reference "
                              "concentration (F 60, F 83) and the grain's critical shear (F 11) did not change "
                              "it."
                            : "";
    logPrintf("Warning: the sediment of the active layer limited the erosion of %zu of %zu bed cells in the step "
              "at %lf s, so that the erosion there depends on the time step. A thicker active layer (F 106) or "
              "a shorter time step (F 33) lets the bed follow the transport capacity.%s\n\n",
              capped, Bottom.size(), stimet, every);
}

double& supplyOf(int k, std::size_t i) { return Supply[static_cast<std::size_t>(k) * Bottom.size() + i]; }

bool validLayer(int l, const Options& o) { return l >= 0 && l <= o.f134; }
double thick(int l, int b) { return BSedDistrib[l][0][b]; }
double share(int l, int k, int b) { return BSedDistrib[l][k][b]; }
// The layer whose share sets the target: layer 1 in the two-layer model.
int targetLayer(int b, const Options& o) {
    if (o.f134 == 2 || !BlayerTop) return 1;
    const int t = BlayerTop[b];
    return validLayer(t, o) ? t : 1;
}

// Content of fraction k in layer l of bed cell b, m3 x 1000.
double content(int l, int k, int b) { return Barea[b] * share(l, k, b) * thick(l, b) * WaterDensity; }

int bedCellOf(int c) {
    if (!isCell(c) || !Cbedcell) return 0;
    const int b = Cbedcell[c];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

// A diagonal neighbour: through the first lateral neighbour, else the second.
int diagonal(int c, const int* first, const int* second) {
    const int a = first[c];
    if (isCell(a) && isCell(second[a])) return second[a];
    const int d = second[c];
    if (isCell(d) && isCell(first[d])) return first[d];
    return 0;
}

// Layer-1 content averaged over the 3 x 3 columns around the bottom cell c
// (weights 4, 2 lateral, 1 diagonal; missing columns drop out).
double neighbourhoodContent(int k, int b, int c) {
    double sum = 4.0 * content(1, k, b), weights = 4.0;
    auto add = [&](int cell, double w) {
        const int nb = bedCellOf(cell);
        if (nb == 0) return;
        sum += w * content(1, k, nb);
        weights += w;
    };
    add(Ccelle[c], 2.0);
    add(Ccelln[c], 2.0);
    add(Ccellw[c], 2.0);
    add(Ccells[c], 2.0);
    add(diagonal(c, Ccelle, Ccells), 1.0);
    add(diagonal(c, Ccelle, Ccelln), 1.0);
    add(diagonal(c, Ccellw, Ccelln), 1.0);
    add(diagonal(c, Ccellw, Ccells), 1.0);
    return sum / weights;
}

// The share of layer 1 that lies above the non-erodible level, from the four
// corners of the column.
double nonErodibleFactor(int b) {
    const double t = thick(1, b);
    const int i = Bkooi[b], j = Bkooj[b];
    double depth = 0.0;
    const int corners[4][2] = {{i, j}, {i - 1, j}, {i, j - 1}, {i - 1, j - 1}};
    for (const auto& p : corners) {
        if (!inPlan(p[0], p[1])) continue;
        const double d = zval[p[0]][p[1]][1] - Surfaces[3][p[0]][p[1]];
        depth += std::min(std::max(d, 0.0), t);
    }
    return depth / (4.0 * t + 1e-20);
}

// Content of layers 2 .. F 134 down to the first immobile armour layer.
double deeperContent(int k, int b, double tau, const Options& o) {
    double sum = 0.0;
    for (int l = 2; l <= o.f134; ++l) {
        if (share(l, 1, b) > ArmourShare && tau < ArmourShear * Diameter[1]) break;
        if (o.nf >= 2 && share(l, 2, b) > ArmourShare && tau < ArmourShear * Diameter[2]) break;
        sum += content(l, k, b);
    }
    return sum;
}

enum class SupplyForm { Layer, Average, NonErodible };

// The layer supply of every bottom cell and fraction.
void gatherSupply(const Options& o, SupplyForm form) {
    const std::size_t n = Bottom.size();
    Supply.assign(static_cast<std::size_t>(o.nf + 1) * n, 0.0);
    const bool wholeLayer = nfractions == 1 && Fint(37) <= 2;  // one fraction: no shares
    for (std::size_t i = 0; i < n; ++i) {
        const BottomCell& bc = Bottom[i];
        if (wholeLayer) {
            supplyOf(1, i) = bc.area * thick(1, bc.b) * WaterDensity;
            continue;
        }
        const double factor = form == SupplyForm::NonErodible ? nonErodibleFactor(bc.b) : 1.0;
        for (int k = 1; k <= o.nf; ++k) {
            double e = form == SupplyForm::Average ? neighbourhoodContent(k, bc.b, bc.c) : content(1, k, bc.b) * factor;
            if (o.f134 > 2) e += deeperContent(k, bc.b, bc.tau, o);
            supplyOf(k, i) = e;
        }
    }
}

void clampFraction(double* conc) {
    for (int c = firstCell(), last = lastCell(); c <= last; ++c)
        if (conc[c] < Negligible) conc[c] = 0.0;
}

void solveOne() {
    Cf = Cconc[1];
    Solvers->equation();
    clampFraction(Cconc[1]);
}

void solveFraction(int k, void (*solver)(int)) {
    Cf = Cconc[k];
    solver(k);
    clampFraction(Cconc[k]);
}

// Sum over the non-conformal sides of cell c of their coefficients times the
// concentrations of their listed neighbours.
double nonConformalTerms(int c, const double* conc) {
    if (!CnoEast || !CnbEast || !CaEast) return 0.0;
    int* const counts[] = {CnoEast, CnoWest, CnoNorth, CnoSouth};
    int** const lists[] = {CnbEast, CnbWest, CnbNorth, CnbSouth};
    double** const coefficients[] = {CaEast, CaWest, CaNorth, CaSouth};
    double s = 0.0;
    for (int side = 0; side < 4; ++side) {
        const int count = counts[side][c];
        if (count <= 0) continue;
        const int f = lists[side][c][0];
        for (int i = 0; i < count; ++i)
            if (isCell(f + i)) s += coefficients[side][c][i] * conc[f + i];
    }
    return s;
}

// F 37 1: fixes every bottom cell of fraction k between the deposition-only
// and the supply-limited value, at most the equilibrium value.
template <bool SecondNeighbours>
void pinBottomCells(int k, const Options& o, double* cap, double* source, const double* top, bool ownShare) {
    double* conc = Cconc[k];
    conc[0] = 0.0;
    const double ws = FallVelocity[k];
    for (std::size_t i = 0; i < Bottom.size(); ++i) {
        const BottomCell& bc = Bottom[i];
        const int b = bc.b, c = bc.c;
        double s = Can[c] * conc[Ccelln[c]] + Cas[c] * conc[Ccells[c]] + Caw[c] * conc[Ccellw[c]] +
                   Cae[c] * conc[Ccelle[c]] + top[c] * conc[Ccellt[c]] + Bsource[k][b];
        if (o.f137 > 0) s += nonConformalTerms(c, conc);
        if (SecondNeighbours) s += secondNeighbourInflow(c, conc);
        const double w = Bfrac1[k][b];
        const double deposition = s / (ws * bc.az * WaterDensity + w + 1e-20);
        const double supplied = bc.tau < o.critical[k] ? s / (w + 1e-20)
                                                       : (supplyOf(k, i) * o.solid / o.dt + s) / (w + 1e-20);
        const double equilibrium = Bconc[k][b] * share(ownShare ? targetLayer(b, o) : 1, k, b);
        double value = std::max(deposition, std::min(supplied, equilibrium));
        if (!(bc.tau < o.critical[k]) && supplied < equilibrium && supplied > deposition) Capped[i] = 1;
        if (!(value >= Negligible)) value = 0.0;
        conc[c] = value;
        cap[c] = Pinned;
        source[c] = value * Pinned;
    }
}

double pickUp(double available, double settling, double target) {
    const double p = std::min(available, settling * target);
    return p >= Negligible ? p : 0.0;
}

// F 304: 1 the larger of target and C, 2 and more then at most H.
template <int Clip>
double clipTarget(double target, double c, double h) {
    if (Clip >= 1) target = std::max(target, c);
    if (Clip >= 2) target = std::min(target, h);
    return target;
}

int clipIndex(int f304) { return f304 <= 0 ? 0 : (f304 == 1 ? 1 : 2); }

// F 37 2, one fraction: the pick-up source of every bottom cell.
template <int Clip>
void pickUpOne(const Options& o, bool last) {
    const double* conc = Cconc[1];
    const double ws = FallVelocity[1];
    for (std::size_t i = 0; i < Bottom.size(); ++i) {
        const BottomCell& bc = Bottom[i];
        const double c = conc[bc.c], settling = ws * bc.az * WaterDensity;
        const double available = bc.tau < o.critical[1] ? 0.0 : supplyOf(1, i) * o.solid / o.dt + c * settling;
        const double h = Bconc[1][bc.b];
        const double target = clipTarget<Clip>(h, c, h);
        if (available > 0.0 && available < settling * target) Capped[i] = 1;
        const double p = pickUp(available, settling, target);
        Csource[bc.c] = Bsource[1][bc.b] + p;
        if (last) Bsource[1][bc.b] = p;
    }
}

// F 37 2, several fractions: the pick-up of every fraction and bottom cell;
// Target is F 484.
template <int Target, int Clip>
void pickUpFractions(const Options& o, bool last) {
    for (std::size_t i = 0; i < Bottom.size(); ++i) {
        const BottomCell& bc = Bottom[i];
        const int b = bc.b, c = bc.c;
        const int l = targetLayer(b, o);
        double saturation = 1.0, total = 0.0;
        if (Target == 1) saturation = saturationFactor(b);
        if (Target == 2) {
            total = 1e-30;
            for (int k = 1; k <= o.nf; ++k) total += Cconc[k][c];
            Cconc[0][c] = total;
        }
        for (int k = 1; k <= o.nf; ++k) {
            const double conc = Cconc[k][c], settling = FallVelocity[k] * bc.az * WaterDensity;
            const double available = bc.tau < o.critical[k] ? 0.0 : supplyOf(k, i) * o.solid / o.dt + conc * settling;
            const double h = Bconc[k][b];
            double target = share(l, k, b) * h;
            if (Target == 1) target *= saturation;
            if (Target == 2) target = std::max(target, conc / total * h);
            if (Target == 3) target = h;
            target = clipTarget<Clip>(target, conc, h);
            if (available > 0.0 && available < settling * target) Capped[i] = 1;
            const double p = pickUp(available, settling, target);
            Csourcem[k][c] = Bsource[k][b] + p;
            if (last) Bsource[k][b] = p;
        }
    }
}

using PickUpPass = void (*)(const Options&, bool);

PickUpPass pickUpFractionsPass(int f484, int f304) {
    static const PickUpPass table[4][3] = {
        {pickUpFractions<0, 0>, pickUpFractions<0, 1>, pickUpFractions<0, 2>},
        {pickUpFractions<1, 0>, pickUpFractions<1, 1>, pickUpFractions<1, 2>},
        {pickUpFractions<2, 0>, pickUpFractions<2, 1>, pickUpFractions<2, 2>},
        {pickUpFractions<3, 0>, pickUpFractions<3, 1>, pickUpFractions<3, 2>},
    };
    return table[f484 >= 1 && f484 <= 3 ? f484 : 0][clipIndex(f304)];
}

// F 447 as used: outside 0..9 it acts as 0, with a warning once per run.
int limitVariant() {
    const int v = Fint(447);
    if (v >= 0 && v <= 9) return v;
    if (!NotedF447.exchange(true)) logPrintf("Warning: F 447 %d is not defined, option 0 is used\n", v);
    return 0;
}

double bedChangeOf(int k, int b) { return Bbedchange ? Bbedchange[k][b] : 0.0; }

// The top layer of bed cell b, kept inside the layers that exist.
int topLayer(int b) { return BlayerTop ? std::min(std::max(BlayerTop[b], 0), std::max(Fint(134), 0)) : 0; }

// The depth a pass may erode, measured from the bed at the step's start:
// every pass computes the step's whole pick-up again, so the bed change of
// the pass before does not widen it. Measured from the level that change
// reached (a - Bedmove, d1 - Bedmove), an eroding column gained what it had
// eroded at every pass and a depositing one lost what it had laid down: the
// step's erosion grew with F 4's passes to 25 times the active layer, and
// side by side columns parted, eroding and filling by turns, until a 0.24 m
// flume stood 0.6 m below and 0.7 m above its bed in an hour.
double limitBy(int variant, int b, double a) {
    const double d1 = Diameter[1], move = Bedmove[b];
    const int t = topLayer(b);
    switch (variant) {
    case 1: return d1;
    case 2: return std::max(d1, -move);
    case 3: return std::max(a, -move);
    case 4: return (d1 - bedChangeOf(1, b)) / 2.0;
    case 5: {
        const double first = (d1 - bedChangeOf(1, b)) * 0.5 / (share(t, 1, b) + 0.05);
        if (nfractions < 2) return first;
        return std::min(first, (Diameter[2] - bedChangeOf(2, b)) * 0.5 / (share(t, 2, b) + 0.05));
    }
    case 6: return d1;
    case 7: return a;
    case 8: return thick(t, b);
    case 9: return thick(t, b) + (t > 0 ? thick(t - 1, b) : 0.0);
    default: return a;
    }
}

double limitWith(int variant, int b, double a) {
    const double limit = std::max(limitBy(variant, b, a), 0.0);
    if (BlayerLimit) {
        const int t = topLayer(b);
        int at = 0;
        double sum = 0.0;
        for (int l = t; l >= 1; --l) {
            sum += thick(l, b);
            if (sum > limit) {
                at = l;
                break;
            }
        }
        BlayerLimit[b] = at;
    }
    return -limit;
}

// F 37 3: the pick-up of every bottom cell and fraction from the sediment of
// the top layers that may erode in this pass. SumRates is F 441 1.
template <bool SumRates, int Clip, bool CohesionStop>
void pickUpLayers(const Options& o, int variant, double active) {
    double out[MaxSizes];
    for (std::size_t i = 0; i < Bottom.size(); ++i) {
        const BottomCell& bc = Bottom[i];
        const int b = bc.b, c = bc.c;
        const int top = BlayerTop[b];
        double total = 0.0;
        for (int l = std::min(top, o.f134); l >= 0; --l) total += thick(l, b);
        double e = variant != 0 ? limitWith(variant, b, active) : -active;  // F 447 0: the active layer
        e = std::max(e, -total);
        upper::erodedSolidComposition(b, out, e);
        double sum = 1e-30;
        for (int k = 1; k <= o.nf; ++k) sum += out[k];
        const bool eroding = Bedmove[b] < 0.0;
        const bool bound = CohesionStop && eroding && Bcohesion && validLayer(top, o) && bc.tau < Bcohesion[top][b];
        for (int k = 1; k <= o.nf; ++k) {
            const double conc = Cconc[k][c], settling = FallVelocity[k] * bc.az * WaterDensity;
            const double d = conc * settling;
            const double r = out[k] * bc.area * WaterDensity / o.dt;
            double available = SumRates ? d + r : std::max(r, d);
            if ((eroding && bc.tau < o.critical[k]) || bound) available = 0.0;
            const double h = Bconc[k][b];
            const double target = clipTarget<Clip>(out[k] / sum * h, conc, h);
            if (available > 0.0 && available < settling * target) Capped[i] = 1;
            const double p = pickUp(available, settling, target);
            Csourcem[k][c] = Bsource[k][b] + p;
            Bupflux[k][b] = p;
        }
    }
}

using LayerPass = void (*)(const Options&, int, double);

LayerPass pickUpLayersPass(bool sum, int f304, bool cohesion) {
    static const LayerPass table[2][3][2] = {
        {{pickUpLayers<false, 0, false>, pickUpLayers<false, 0, true>},
         {pickUpLayers<false, 1, false>, pickUpLayers<false, 1, true>},
         {pickUpLayers<false, 2, false>, pickUpLayers<false, 2, true>}},
        {{pickUpLayers<true, 0, false>, pickUpLayers<true, 0, true>},
         {pickUpLayers<true, 1, false>, pickUpLayers<true, 1, true>},
         {pickUpLayers<true, 2, false>, pickUpLayers<true, 2, true>}},
    };
    return table[sum ? 1 : 0][clipIndex(f304)][cohesion ? 1 : 0];
}

bool fractionArrays() { return Capm && Csourcem && Cfrac1 && Cfrac2; }

void averageNestedFractions(const Options& o) {
    if (o.f261 != 2) return;
    for (int k = 1; k <= o.nf; ++k) {
        Cf = Cconc[k];
        nestedBlockAverage();
    }
}

// ---------------------------------------------------------------- closing passes

// A step whose passes leave more than OpenShare of the sand it moved
// unbalanced takes more passes, until the books' own criterion holds
// (StepBooksTolerance), at most ClosingPassesFactor times F 4's passes in
// all; a step left open by less keeps the passes F 4 gives it.
constexpr double OpenShare = 1e-3;
constexpr int ClosingPassesFactor = 10;

// The sand (kg) the equations of one fraction leave unbalanced after a pass,
// and the most the step moves in or out of the water. Every cell that is not
// pinned holds its concentration's equation; what the signed sum of their
// residuals makes or loses the step's books would find open. The equation
// of a pinned bottom cell is the bed's exchange, which closes by itself.
struct StepSand {
    double open = 0.0, moved = 0.0;
    bool within(double share) const { return !(open > share * moved); }
};

// Closing passes apply to one fraction on the six- or twelve-point stencil
// of the cells themselves (no side lists, no nested coupling of the passes).
bool closingPassesApply(const Options& o) {
    return o.passes > 0 && o.f137 <= 0 && o.f261 != 12 && Cconc_old && Cae && Caw && Can && Cas && Cat && Cab;
}

StepSand stepSand(const Options& o) {
    const double* conc = Cconc[1];
    const double* old = Cconc_old ? Cconc_old[1] : nullptr;
    const bool second = sedimentSecondOrder();
    const double toMass = o.dt * Freal(11);  // kg/s of water x concentration to kg of sand
    double unbalanced = 0.0, stored = 0.0;
    for (int c = firstCell(), last = lastCell(); c <= last; ++c) {
        if (old) stored += (conc[c] - old[c]) * Cvol[c] * WaterDensity;
        if (Cap[c] >= 1e15) continue;
        double r = Cae[c] * conc[Ccelle[c]] + Caw[c] * conc[Ccellw[c]] + Can[c] * conc[Ccelln[c]] +
                   Cas[c] * conc[Ccells[c]] + Cat[c] * conc[Ccellt[c]] + Cab[c] * conc[Ccellb[c]] + Csource[c] -
                   Cap[c] * conc[c];
        if (second) r += Caee[c] * conc[Ccelle[Ccelle[c]]] + Caww[c] * conc[Ccellw[Ccellw[c]]] +
                         Cann[c] * conc[Ccelln[Ccelln[c]]] + Cass[c] * conc[Ccells[Ccells[c]]] +
                         Catt[c] * conc[Ccellt[Ccellt[c]]] + Cabb[c] * conc[Ccellb[Ccellb[c]]];
        unbalanced += r;
    }
    double out = 0.0;
    for (const OutletCell& cell : allOutletCells()) out += cell.water * conc[cell.cell];
    const StepBooks& books = RunStepBooks;
    const double in = FractionInflowMass[1] + FractionDumpedMass[1] - books.in[1];
    StepSand sand;
    sand.open = std::fabs(unbalanced) * toMass;
    out *= toMass;
    stored *= Freal(11);
    sand.moved = std::max({std::fabs(in), std::fabs(out), std::fabs(stored), std::fabs(in - out - stored)});
    return sand;
}

// Runs pass(n) after the F 4 passes while the step stays open.
template <class Pass>
void closingPasses(const Options& o, Pass&& pass) {
    if (!closingPassesApply(o) || stepSand(o).within(OpenShare)) return;
    for (int n = o.passes; n < ClosingPassesFactor * o.passes && !stepSand(o).within(StepBooksTolerance); ++n)
        pass(n);
}

}  // namespace

void concSolve1() {
    const Options o = readOptions();
    gatherBottomCells();
    gatherSupply(o, SupplyForm::Layer);
    const auto pin = sedimentSecondOrder() ? &pinBottomCells<true> : &pinBottomCells<false>;
    auto pass = [&](int n) {
        beginPass();
        StatusText.format("Iter, %d   ", n);
        solveOne();
        pin(1, o, Cap, Csource, Cat, false);
    };
    for (int n = 0; n < o.passes; ++n) pass(n);
    closingPasses(o, pass);
}

void concSolve2() {
    const Options o = readOptions();
    gatherBottomCells();
    gatherSupply(o, SupplyForm::Layer);
    static const PickUpPass clips[3] = {pickUpOne<0>, pickUpOne<1>, pickUpOne<2>};
    const PickUpPass pickUpPass = clips[clipIndex(o.f304)];
    // The bottom cells' own sources: the last pass puts its pick-up in their
    // place, and a closing pass starts from them again.
    std::vector<double>& own = OwnBottomSource;
    own.resize(Bottom.size());
    for (std::size_t i = 0; i < Bottom.size(); ++i) own[i] = Bsource[1][Bottom[i].b];
    auto pass = [&](int n, bool last) {
        beginPass();
        pickUpPass(o, last);
        StatusText.format("Iter, %d   ", n);
        if (sidewaysAt(o, n, SecondCase)) bedloadDirection(1);
        Cf = Cconc[1];
        if (o.f261 == 12) nestedBlockAverage();
        solveOne();
    };
    for (int n = 0; n < o.passes; ++n) pass(n, n == o.passes - 1);
    closingPasses(o, [&](int n) {
        for (std::size_t i = 0; i < Bottom.size(); ++i) Bsource[1][Bottom[i].b] = own[i];
        pass(n, true);
    });
    if (o.f261 == 2) {
        Cf = Cconc[1];
        nestedBlockAverage();
    }
}

void concSolve1_fractions() {
    if (!fractionArrays()) return;
    const Options o = readOptions();
    gatherBottomCells();
    gatherSupply(o, o.f160 != 0 ? SupplyForm::Average : SupplyForm::Layer);
    const int first = firstCell(), last = lastCell();
    for (int pass = 0; pass < o.passes; ++pass) {
        beginPass();
        StatusText.format("Iter, %d   ", pass);
        for (int k = 1; k <= o.nf; ++k) {
            if (sidewaysAt(o, pass, BothCases)) bedloadDirection(k);
            if (last >= first) std::fill(Csource + first, Csource + last + 1, 0.0);
            solveFraction(k, Solvers->fraction);
            pinBottomCells<false>(k, o, Capm[k], Csourcem[k], Cfrac2[k], true);
        }
    }
}

void concSolve2_fractions() {
    if (!fractionArrays()) return;
    const Options o = readOptions();
    gatherBottomCells();
    const SupplyForm form =
        o.f160 == 1 ? SupplyForm::NonErodible : (o.f160 == 2 ? SupplyForm::Average : SupplyForm::Layer);
    gatherSupply(o, form);
    if (Fint(303) == 1)
        for (const BottomCell& bc : Bottom) {
            const int f = Csurfb[bc.c];
            const double flux = isFace(f) ? Fflux[f] : 0.0;
            for (int k = 1; k <= o.nf; ++k) Capm[k][bc.c] += FallVelocity[k] * bc.az * WaterDensity - flux;
        }
    const PickUpPass pickUpPass = pickUpFractionsPass(o.f484, o.f304);
    void (*solver)(int) = o.fullSolver ? Solvers->fractionFull : Solvers->fraction;
    for (int pass = 0; pass < o.passes; ++pass) {
        beginPass();
        StatusText.format(" Sediment iter %d         ", pass);
        pickUpPass(o, pass == o.passes - 1);
        for (int k = 1; k <= o.nf; ++k) {
            if (sidewaysAt(o, pass, BothCases)) bedloadDirection(k);
            solveFraction(k, solver);
        }
    }
    averageNestedFractions(o);
}

void concSolve2_fractions2() {
    if (!fractionArrays()) return;
    const Options o = readOptions();
    gatherBottomCells();
    const double timeTerm = WaterDensity / o.dt;
    for (const BottomCell& bc : Bottom) {
        const int c = bc.c;
        for (int k = 1; k <= o.nf; ++k)
            Capm[k][c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cvol[c] * timeTerm + Bfrac1[k][bc.b];
    }
    for (int pass = 0; pass < o.passes; ++pass) {
        beginPass();
        const bool last = pass == o.passes - 1;
        StatusText.format(" Sediment iter %d         ", pass);
        for (int k = 1; k <= o.nf; ++k)
            for (const BottomCell& bc : Bottom) {
                const int b = bc.b, c = bc.c;
                const double x = Capm[k][c] - Cvol[c] * timeTerm;
                const double d = share(1, k, b) * thick(1, b) * o.solid * x;
                const double q = (Bconc[k][b] * share(targetLayer(b, o), k, b) - Cconc[k][c]) * x;
                Csourcem[k][c] = std::min(d, q) + Bsource[k][b];
                if (last) Bsource[k][b] = 0.0;
            }
        StatusText.format("Iter: %d ", pass);
        for (int k = 1; k <= o.nf; ++k) {
            if (sidewaysAt(o, pass, BothCases)) bedloadDirection(k);
            solveFraction(k, Solvers->fractionBottom);
        }
    }
    averageNestedFractions(o);
}

void concSolve3() {
    if (!fractionArrays() || !Bupflux || !BlayerTop) return;
    const Options o = readOptions();
    double active = Freal(106);
    if (!(active > 0.0)) {
        active = 0.0;
        for (int k = 1; k <= o.nf; ++k) active = std::max(active, Diameter[k]);
    }
    const int firstBed = firstBedCell(), lastBed = lastBedCell();
    for (int b = firstBed; b <= lastBed; ++b) {
        Bedmove[b] = 0.0;
        for (int k = 1; k <= o.nf; ++k) Bupflux[k][b] = 0.0;
    }
    gatherBottomCells();
    const int variant = limitVariant();
    const LayerPass pickUpPass = pickUpLayersPass(o.f441 == 1, o.f304, o.cohesionStop);
    void (*solver)(int) = o.fullSolver ? Solvers->fractionFull : Solvers->fraction;
    for (int pass = 0; pass < o.passes; ++pass) {
        beginPass();
        StatusText.format("Iter, %d   ", pass);
        pickUpPass(o, variant, active);
        for (int k = 1; k <= o.nf; ++k) {
            if (sidewaysAt(o, pass, FirstCase)) bedloadDirection(k);
            solveFraction(k, solver);
        }
        DepositedMass = 0.0;
        for (int b = firstBed; b <= lastBed; ++b) upper::computeBedmove(b);
    }
    if (o.passes > 0) BedChangeMass += DepositedMass;
}

namespace {

void solveVariant() {
    const int f37 = Fint(37);
    if (f37 == 3) {
        concSolve3();
        return;
    }
    if (nfractions == 1) {
        if (f37 == 1) concSolve1();
        if (f37 == 2) concSolve2();
        return;
    }
    if (f37 == 1) {
        concSolve1_fractions();
        return;
    }
    if (f37 != 2) return;
    switch (Fint(303)) {
    case 0:
    case 1: concSolve2_fractions(); break;
    case 2: concSolve2_fractions2(); break;
    default:
        // No solution exists for this settling form; going on would move the
        // bed under concentrations nobody solved and report success.
        fatalLog(InputErrorExit,
                 "Error in control file: F 303 %d has no concentration solution with F 37 2 and several "
                 "size fractions. Use F 303 0, 1 or 2\n\n",
                 Fint(303));
    }
}

}  // namespace

void solveConcentrations() {
    Equation = 7;
    Bottom.clear();
    solveVariant();
    noteActiveLayerCap();
}

void bedloadDirection(int k) {
    if (k < 1 || k > nfractions) return;
    const bool oneFraction = nfractions == 1 && Fint(37) <= 2;
    double* source = oneFraction ? Csource : (Csourcem ? Csourcem[k] : nullptr);
    if (!source) return;
    const double* conc = Cconc[k];
    const double d = Diameter[k];
    const double lateral = Freal(78, 2);
    const double criticalShear = std::fabs(Freal(11, 2)) * d * (Freal(11, 1) - 1.0) * RhoG + 1e-30;
    struct Side {
        const int* face;
        const int* cell;
        bool outward;  // the area vector points out of the cell
    };
    const Side sides[] = {{Csurfe, Ccelle, true}, {Csurfn, Ccelln, true}, {Csurfw, Ccellw, false}, {Csurfs, Ccells, false}};
    for (int b = firstBedCell(), last = lastBedCell(); b <= last; ++b) {
        const int c = Bcellb[b];
        if (!isCell(c)) continue;
        if (!(share(0, k, b) * thick(0, b) > d)) continue;
        const double theta = std::max(0.0, ShearPerEnergy * Ckinen[c]) / criticalShear;
        if (!(theta > 1e-20)) continue;  // no shear, no sideways transport
        const int bed = Csurfb[c];
        if (!isFace(bed)) continue;
        const double ex = Fvecx[bed], ey = Fvecy[bed], ez = Fvecz[bed];
        const double u = Cxvel[c], v = Cyvel[c];
        double deflection = lateral / std::sqrt(theta) * std::sqrt(std::max(0.0, 1.0 - ez * ez));
        if (ex * v - ey * u < 0.0) deflection = -deflection;
        const double vx = deflection * v, vy = -deflection * u;
        for (const Side& s : sides) {
            const int f = s.face[c], n = s.cell[c];
            if (!isFace(f) || !isCell(n)) continue;
            const double q = WaterDensity * (Fax[f] * vx + Fay[f] * vy);
            if (s.outward ? !(q > 0.0) : !(q < 0.0)) continue;
            const double m = q * conc[c];
            if (s.outward) {
                source[c] -= m;
                source[n] += m;
            } else {
                source[c] += m;
                source[n] -= m;
            }
        }
    }
}

double saturationFactor(int b) {
    if (b < 1 || b > NoBedCells) return 1.0;
    const int c = Bcellb[b];
    if (!isCell(c)) return 1.0;
    double s = 0.0;
    for (int k = 1; k <= nfractions; ++k)
        if (Bconc[k][b] > 1e-8) s += Cconc[k][c] / Bconc[k][b];
    return s > 0.02 && s < 1.0 ? 1.0 / s : 1.0;
}

double erosionLimit(int b, double a) { return limitWith(limitVariant(), b, a); }

void setConcentrationSolvers(const ConcentrationSolvers* solvers) { Solvers = solvers ? solvers : &BuiltSolvers; }

void resetConcentrationSolutionNotes() {
    NotedF447 = false;
    NotedActiveLayerCap = false;
}
