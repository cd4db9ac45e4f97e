// The sediment the discharge groups bring into the concentration equation.
// Each inflow face adds its water flux to the central coefficient of its cell
// and that flux times the inflow concentration to the source; the
// concentrations come from the time series, the M data sets or the inspace
// polynomial, and group 1 may take back what leaves through group 2
// (recirculation, F 174), written to "outconc". The outflow of bed cells
// (F 37 1) takes the water leaving through outflow groups and nested
// interfaces.
//
// Mends: a single time record is used as it stands; G 31 gives factor 1
// beyond its twenty entries and M data sets beyond theirs give 0; a group 2
// without face area keeps the last recirculated concentration (logged once per
// run); a logarithmic profile without a bottom cell or a roughness height
// falls back to the uniform terms; the line that closes the last window of
// F 537 belongs to it, and a window without lines averages to 0; an "outconc"
// that cannot be opened is logged once per run; the even and the inspace
// inflow enter with the water the flow brings in through each face (the
// area share of the discharge only where the flow's own profile is even);
// the recirculation brings back the sand that leaves through group 2 over
// the water group 1 brings in, not the mean concentration leaving, which
// fed more or less sand than left while the flow changed.
#include "core/sediment/sediment_inflow.h"

#include "core/flow/flow_sources.h"
#include "core/flow/log_profile.h"
#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/sediment_inflow_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/outlet_fluxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int LastGroup = NoDischargeGroups - 1;
constexpr const char* OutconcFile = "outconc";
// Ends of the three windows of F 537 1 (s).
constexpr double WindowEnds[OutconcWindowCount] = {252000.0, 504000.0, 755990.0};

// Log lines written once per sediment run.
struct RunNotes {
    bool noArea = false;
    bool outconc = false;
} notes;

// A new run starts its steps at 1; its first call is the one of fraction 1.
void startRunNotes(int n) {
    if (n == 1 && Iter.load() <= 1) notes = RunNotes{};
}

// The face count of every group for this call, read once and clamped, so an
// edit from the discharge editor cannot index past the list.
struct Groups {
    int faces[NoDischargeGroups];
    double conc[NoDischargeGroups];  // c_g of the call's fraction
};

Groups readGroups() {
    Groups g{};
    for (int k = 1; k <= LastGroup; ++k) {
        const int n = __atomic_load_n(&DischargeGroups[k].surfno, __ATOMIC_RELAXED);
        g.faces[k] = std::clamp(n, 0, MaxGroupFaces);
    }
    return g;
}

bool isBedCell(int b) { return b >= 1 && b <= NoBedCells; }

// The bed cell of c when c is a bottom cell with one, else 0.
int bottomBedCell(int c) {
    if (Ccellb[c] != 0) return 0;
    const int b = Cbedcell[c];
    return isBedCell(b) ? b : 0;
}

bool seriesDriven() { return TimeiFlag != 0 && NoTimeiSteps > 0 && TimeiTime && TimeiQ; }

// Where stimet lies in a series, no earlier than its first record.
TimeiPosition limitedPosition(TimeiPosition p) {
    p.w = std::min(1.0, p.w);
    return p;
}

double seriesDischarge(const TimeiPosition& p, int g) {
    return 1000.0 * (p.w * TimeiQ[p.before][g] + (1.0 - p.w) * TimeiQ[p.after][g]);
}

// The concentration of fraction n without a time series: the M data set of
// group g, else the first series record.
double fixedConcentration(int g, int n) {
    if (MCount > 0) return g < NoMInflowRecords && n < MInflowEntries ? MInflow[g].value[n] : 0.0;
    return TimeiConc && n < timeiConcWidth() ? TimeiConc[0][n] : 0.0;
}

// 1. Discharges and the concentrations of fraction n at stimet.
void groupsAtTime(Groups& gr, int n, int nf) {
    if (!seriesDriven()) {
        for (int g = 1; g <= LastGroup; ++g) {
            GroupDischarge[g] = DischargeGroups[g].discharge;
            gr.conc[g] = fixedConcentration(g, n);
        }
        return;
    }
    const TimeiPosition p = limitedPosition(timeiPosition(stimet));
    if (Fint(377) > 0 && p.after >= Fint(377)) {
        RecirculationSwitched = 1;
        Fint(174, 2) = 2;
    }
    const int width = TimeiConc ? timeiConcWidth() : 0;
    int m = 0;
    for (int g = 1; g <= LastGroup; ++g) {
        if (gr.faces[g] <= 0) continue;
        GroupDischarge[g] = seriesDischarge(p, g);
        if (DischargeGroups[g].inflow != 1) continue;
        const int j = n + nf * m++;
        if (j < width) gr.conc[g] = p.w * TimeiConc[p.before][j] + (1.0 - p.w) * TimeiConc[p.after][j];
    }
}

// What leaves through group 2 for fraction n. `mean` is the concentration of
// the water that leaves: each cell weighted by the water that really leaves
// it (its face fluxes). Where no water leaves yet (a group without a flow
// through it) the face areas weigh; without face area the last recirculated
// value stands in. `carried` is the sand that water carries out (kg/s of
// water x concentration; 0 where no water leaves).
struct GroupTwoOutflow {
    double mean = 0.0, carried = 0.0;
    bool flowing = false;
};

GroupTwoOutflow outflowOf(const Groups& gr, int n) {
    GroupTwoOutflow out;
    double water = 0.0;
    for (const OutletCell& o : groupOutletCells(2, gr.faces[2])) {
        if (!(o.water > 0.0)) continue;
        water += o.water;
        out.carried += o.water * Cconc[n][o.cell];
    }
    if (water > 0.0) {
        out.mean = out.carried / water;
        out.flowing = true;
        return out;
    }
    const DischargeGroup& d = DischargeGroups[2];
    double area = 0.0, sum = 0.0;
    for (int q = 0; q < gr.faces[2]; ++q) {
        const int f = d.surflist[q];
        const int c = faceCell(f);
        if (!c) continue;
        area += Fareas[f];
        sum += Fareas[f] * Cconc[n][c];
    }
    if (area > 0.0) {
        out.mean = sum / area;
        return out;
    }
    if (!notes.noArea) {
        logPrintf("Warning: discharge group 2 has no face area, recirculated concentration kept\n");
        notes.noArea = true;
    }
    out.mean = RecirculatedConc[n];
    return out;
}

bool multipleOf(int iter, int k) { return std::fabs(std::fmod(static_cast<double>(iter), k)) < 0.001; }

// 4. The window averages of F 537 1 at a write of fraction n (value N).
void closeWindow(int w, int nf) {
    OutconcWindows& s = OutconcWindow;
    for (int k = 1; k <= nf; ++k) s.sum[w][k] = s.lines > 0 ? s.sum[w][k] / s.lines : 0.0;
    s.lines = 0;
}

void windowAverages(std::FILE* f, int n, int nf, double N) {
    OutconcWindows& s = OutconcWindow;
    for (int w = 0; w < OutconcWindowCount - 1; ++w)
        if (s.open == w && n == 1 && stimet > WindowEnds[w]) {
            closeWindow(w, nf);
            s.open = w + 1;
        }
    const int last = OutconcWindowCount - 1;
    if (s.open == last && n == nf && stimet > WindowEnds[last]) {
        // The closing line belongs to the window, so every fraction is averaged over the same lines.
        s.sum[last][n] += N;
        ++s.lines;
        closeWindow(last, nf);
        s.open = OutconcWindowCount;
        for (int w = 0; f && w < OutconcWindowCount; ++w) {
            std::fprintf(f, "Av%d: ", w);
            for (int k = 1; k <= nf; ++k) std::fprintf(f, "%lf ", s.sum[w][k]);
            std::fprintf(f, "\n");
        }
        return;
    }
    if (s.open >= OutconcWindowCount) return;
    s.sum[s.open][n] += N;
    if (n == nf) ++s.lines;
}

// 3. The "outconc" line (one fraction: the whole line; several: this
// fraction's part of it).
void outconcLine(int n, int nf, bool multi, double N, int R) {
    const int iter = Iter.load();
    const int f464 = Fint(464);
    if (!((R > 1 && multipleOf(iter, 100)) || (f464 > 0 && multipleOf(iter, f464)))) return;
    OutputFile out(OutconcFile, "a");
    std::FILE* f = out.get();
    if (!f && !notes.outconc) {
        logPrintf("Warning: could not append to 'outconc' file\n");
        notes.outconc = true;
    }
    if (!multi) {
        if (f) std::fprintf(f, "%lf sec, %lg\n", stimet, N);
    } else {
        if (f && n == 1) std::fprintf(f, "%lf sec, ", stimet);
        if (f) std::fprintf(f, "%lg ", N);
        if (f && n == nf) std::fprintf(f, "\n");
        if (Fint(537) == 1) windowAverages(f, n, nf, N);
    }
    out.close();
}

// 2. Recirculation: group 1 takes what leaves through group 2.
void recirculate(Groups& gr, int n, int nf, bool multi) {
    const int R = recirculationOption();
    if (!(R > 0 || Fint(464) > 0)) return;
    if (DischargeGroups[2].inflow != 0 || DischargeGroups[1].inflow != 1) return;
    if (!Cconc || !Cconc[n]) return;
    const GroupTwoOutflow out = outflowOf(gr, n);
    const double N = out.mean;
    // Group 1 brings in the sand the flow carries out through group 2: that
    // sand over the water group 1 brings. While the flow changes, the water
    // leaving differs from the water coming in, and the mean concentration
    // leaving would feed more or less sand than leaves. After the first step
    // it is the sand the last step let out as booked: this step's flow gives
    // the outlet cells other water than the last step's (after a start on
    // another driver's flow 3 % more or less in the second step), and that
    // water times the last concentrations was not the sand that left.
    // "outconc" keeps the mean concentration leaving.
    const bool booked = RecirculatedSandStep >= 1 && RecirculatedSandStep == Iter.load() - 1 && n < BalanceSlots;
    const double carried = booked ? std::max(0.0, RecirculatedSandCarried[n]) : out.carried;
    const double fed = (booked || out.flowing) && GroupDischarge[1] > 0.0 ? carried / GroupDischarge[1] : N;
    if (R > 0) {
        const double P = RecirculatedConc[n];
        double& c1 = gr.conc[1];
        switch (R) {
        case 1:
        case 2: c1 = fed; break;
        case 3: c1 = 0.99 * P + 0.01 * fed; break;
        case 4: c1 = 0.9 * P + 0.1 * fed; break;
        case 5: {
            const double a = Freal(174, 3);
            c1 = (1.0 - a) * P + a * fed;
            break;
        }
        case 6: c1 = 1.05 * (0.99 * P + 0.01 * fed); break;
        default: break;
        }
        if (multi) c1 *= Freal(457);
        // With the inspace polynomial group 1 has no concentration of its own to keep.
        if (!(InspaceMode != 0 && R > 6)) RecirculatedConc[n] = c1;
    }
    outconcLine(n, nf, multi, N, R);
}

// The water (kg/s) that the inflow terms of this step bring into each cell,
// kept from the call of fraction 1: the central coefficients take it in place
// of the faces' net outflow (sediment_equations.h). Grown once per grid size.
std::vector<double> CellInflowWater;

void clearCellInflowWater() {
    CellInflowWater.assign(static_cast<std::size_t>(std::max(NoCells, 0)) + 1, 0.0);
}

// Where the terms of one call go: the equation of the fraction, the water
// inflow per bed cell and per cell (fraction 1 only) and the inflow mass.
struct Terms {
    double* cap;
    double* source;
    bool inflow;  // Binflow and the water per cell are written
    double mass = 0.0;  // sum of flux x concentration (kg/s x volume fraction)

    void add(int c, double flux, double conc) {
        enter(c, flux);
        source[c] += flux * conc;
        mass += flux * conc;
    }
    // The water of an inflow face enters cell c.
    void enter(int c, double flux) {
        cap[c] += flux;
        if (inflow && c >= 1 && static_cast<std::size_t>(c) < CellInflowWater.size()) CellInflowWater[c] += flux;
    }
    void water(int c, double flux) {
        if (!inflow) return;
        if (const int b = bottomBedCell(c)) Binflow[b] += flux;
    }
};

double unitDischarge(const DischargeGroup& d, int g) { return GroupDischarge[g] / (d.area + 1e-30); }

// The water an inflow face brings into its cell. The flow spreads a group's
// discharge over its faces by its own profile (even, cyclic, the inflow file,
// depth-weighted); the sediment must enter with the same water, or the inflow
// cell takes in more water in its equation than passes through it and the
// sand is not conserved there. So a face carries the water the flow brings
// into its cell (what its face fluxes carry out beyond what they bring in),
// shared among the cell's inflow faces by area, evenly where those have no
// area: under a rising bed the rebuilt grid may give a cell that still passes
// water on an inflow face of zero area, and its water, with its sand, was lost
// to the boundary. The water of all inflow cells is then scaled to the
// discharge the groups give, so that the boundary brings c Q dt per step
// whatever the grid move did to the flow's fluxes. Before the flow has put
// water through the group (no face fluxes yet), the area share of the
// discharge.
class InflowWater {
public:
    void start(const Groups& gr) {
        area_.assign(static_cast<std::size_t>(NoCells) + 1, 0.0);
        faces_.assign(static_cast<std::size_t>(NoCells) + 1, 0);
        double real = 0.0, given = 0.0;
        for (int g = 1; g <= LastGroup; ++g) {
            const DischargeGroup& d = DischargeGroups[g];
            if (gr.faces[g] <= 0 || d.inflow != 1) continue;
            given += std::max(0.0, GroupDischarge[g]);
            for (int k = 0; k < gr.faces[g]; ++k)
                if (const int c = faceCell(d.surflist[k])) {
                    area_[c] += Fareas[d.surflist[k]];
                    ++faces_[c];
                }
        }
        for (int c = 1; c <= NoCells; ++c)
            if (faces_[c] > 0) real += std::max(0.0, -waterLeavingCell(c));
        fromFlow_ = Fflux && given > 0.0 && real > 0.5 * given;
        scale_ = fromFlow_ ? given / real : 1.0;
    }
    double operator()(int f, int c, double q) const {
        if (!fromFlow_ || faces_[c] <= 0) return Fareas[f] * q;
        const double share = area_[c] > 0.0 ? Fareas[f] / area_[c] : 1.0 / faces_[c];
        return scale_ * std::max(0.0, -waterLeavingCell(c)) * share;
    }

private:
    std::vector<double> area_;  // per cell: the area of its faces in inflow groups
    std::vector<int> faces_;    // per cell: the number of those faces
    bool fromFlow_ = false;
    double scale_ = 1.0;        // the groups' discharge over the water of the flow's fluxes
};

InflowWater FaceWater;

// Uniform inflow: every face the water the flow brings in through it.
void uniformTerms(const DischargeGroup& d, int n, int g, double conc, Terms& t) {
    const double q = unitDischarge(d, g);
    for (int k = 0; k < n; ++k) {
        const int f = d.surflist[k];
        const int c = faceCell(f);
        if (!c) continue;
        const double flux = FaceWater(f, c, q);
        t.add(c, flux, conc);
        t.water(c, flux);
    }
}

// F 202: the logarithmic profile of the flow's inflow, walked from the last
// face to the first.
void logarithmicTerms(const DischargeGroup& d, int n, int g, double conc, Terms& t) {
    LogProfile profile;
    if (startLogProfile(d, n, Fint(202, 1), Freal(202, 2), &profile) != LogProfileStart::Ready)
        return uniformTerms(d, n, g, conc, t);
    double sum = 0.0;
    for (int k = n - 1; k >= 0; --k) {
        const int f = d.surflist[k];
        if (const int c = faceCell(f)) sum += profile.next(c) * Fareas[f];
    }
    // The second walk goes on from the bed level the first one left.
    const double V = GroupDischarge[g] / (sum + 1e-30);
    for (int k = n - 1; k >= 0; --k) {
        const int f = d.surflist[k];
        const int c = faceCell(f);
        if (!c) continue;
        const double flux = Fareas[f] * V * profile.next(c);
        t.add(c, flux, conc);
        t.water(c, flux);
    }
}

int columnCells(int c) {
    int k = 0;
    for (int e = c; isCell(e) && k < NoCells; e = Ccellt[e]) ++k;
    return k;
}

// F 497: the sediment of the group enters through the columns whose bottom
// cell lies below the lowest bottom-cell top plus half a cell, spread over
// all cells of those columns.
void lowColumnTerms(const DischargeGroup& d, int n, int g, double conc, Terms& t) {
    double O = 1e20;
    for (int k = 0; k < n; ++k) {
        const int c = faceCell(d.surflist[k]);
        if (c && Ccellb[c] == 0) O = std::min(O, Czcenter[c] + 2.0 * Ckdist[c]);
    }
    double all = 0.0, low = 0.0;
    for (int k = 0; k < n; ++k) {
        const int f = d.surflist[k];
        const int c = faceCell(f);
        if (!c || Ccellb[c] != 0) continue;
        const double share = Fareas[f] * columnCells(c);
        all += share;
        if (Czcenter[c] < O) low += share;
    }
    const double V = all / (low + 1e-30);
    const double q = unitDischarge(d, g);
    for (int k = 0; k < n; ++k) {
        const int f = d.surflist[k];
        const int c = faceCell(f);
        if (!c) continue;
        const double flux = Fareas[f] * q;
        t.enter(c, flux);
        if (Ccellb[c] != 0) continue;
        t.water(c, flux);
        if (!(Czcenter[c] < O)) continue;
        for (int e = c, steps = 0; isCell(e) && steps < NoCells; e = Ccellt[e], ++steps) {
            t.source[e] += flux * conc * V;
            t.mass += flux * conc * V;
        }
    }
}

// F 455 = H: the sediment enters through the lowest H cells of each column
// (never its top cell), each by its west face; the cells above take only the
// water.
template <class Visit>
void lowestCells(int c, int H, Visit visit) {
    int e = c;
    for (int k = 0; k < H && isCell(e) && isCell(Ccellt[e]); ++k, e = Ccellt[e]) visit(e);
}

double westArea(int e) {
    const int f = Csurfw[e];
    return isFace(f) ? Fareas[f] : 0.0;
}

void lowestCellTerms(const DischargeGroup& d, int n, int g, double conc, int H, Terms& t) {
    double T = 0.0;
    for (int k = 0; k < n; ++k) {
        const int c = faceCell(d.surflist[k]);
        if (c && Ccellb[c] == 0) lowestCells(c, H, [&](int e) { T += westArea(e); });
    }
    const double Q = d.area / (T + 1e-30);
    const double q = unitDischarge(d, g);
    for (int k = 0; k < n; ++k) {
        const int f = d.surflist[k];
        const int c = faceCell(f);
        if (!c || Ccellb[c] != 0) continue;
        double lastArea = Fareas[f];
        int above = c;
        lowestCells(c, H, [&](int e) {
            const double flux = westArea(e) * q;
            t.enter(e, flux);
            t.source[e] += flux * conc * Q;
            t.mass += flux * conc * Q;
            lastArea = westArea(e);
            above = Ccellt[e];
        });
        for (int e = above, steps = 0; isCell(e) && steps < NoCells; e = Ccellt[e], ++steps) {
            t.enter(e, lastArea * q);
            t.water(c, lastArea * q);
        }
    }
}

// 7. The inspace polynomial: its ten coefficients for fraction n at stimet.
void inspaceCoefficients(int n, double a[InspaceValues + 1]) {
    std::fill(a, a + InspaceValues + 1, 0.0);
    if (InspaceStep <= 0) {
        if (n <= MaxInspaceFixedSizes) std::copy(InspaceFixed[n], InspaceFixed[n] + InspaceValues + 1, a);
        return;
    }
    if (!InspaceTable || !InspaceTime || n >= InspaceTableSizes) return;
    const TimeiPosition p = limitedPosition(seriesPosition(InspaceTime, InspaceStep, stimet));
    for (int j = 1; j <= InspaceValues; ++j)
        a[j] = p.w * InspaceTable[p.before][n][j] + (1.0 - p.w) * InspaceTable[p.after][n][j];
}

double inspaceFactor(int n) { return n <= MaxG31 ? G31Factor[n] : 1.0; }

[[noreturn]] void inspaceError(int n, double C, int c) {
    {
        LogScope log;
        log.printf("Probable error in inspace file. Concentration for size %d is %lg\n", n, C);
        log.printf("Location xyz coordinates: (%lf,%lf,%lf)", Cxcenter[c], Cycenter[c], Czcenter[c]);
    }
    fatalExit(-1);
}

void inspaceTerms(const DischargeGroup& d, int nfaces, int g, int n, Terms& t) {
    double a[InspaceValues + 1];
    inspaceCoefficients(n, a);
    double top = -100000.0;
    for (int k = 0; k < nfaces; ++k) {
        const int f = d.surflist[k];
        if (!isFace(f)) continue;
        const int p = Fpoint3[f];
        if (p >= 1 && p <= NoPoints) top = std::max(top, Pz[p]);
    }
    const double q = unitDischarge(d, g);
    const double factor = inspaceFactor(n);
    for (int k = 0; k < nfaces; ++k) {
        const int f = d.surflist[k];
        const int c = faceCell(f);
        if (!c) continue;
        const double x = Cxcenter[c], y = Cycenter[c], z = top - Czcenter[c];
        const double C = a[1] + a[2] * x + a[3] * y + a[4] * z + a[5] * x * x + a[6] * y * y + a[7] * z * z +
                         a[8] * x * y + a[9] * x * z + a[10] * y * z;
        if (C > 1.0 || C < -1e-7) inspaceError(n, C, c);
        const double flux = FaceWater(f, c, q);
        t.add(c, flux, C * factor);
        t.water(c, flux);
    }
}

// The inflow terms of every inflow group with faces by one rule.
enum class Rule { None, Uniform, Logarithmic, LowColumns, LowestCells, Inspace };

template <class Apply>
void forInflowGroups(const Groups& gr, Apply apply) {
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (gr.faces[g] > 0 && d.inflow == 1) apply(d, gr.faces[g], g, gr.conc[g]);
    }
}

void addTerms(Rule rule, const Groups& gr, int n, Terms& t) {
    const int H = Fint(455);
    if (rule == Rule::Uniform || rule == Rule::Inspace) FaceWater.start(gr);
    forInflowGroups(gr, [&](const DischargeGroup& d, int faces, int g, double conc) {
        switch (rule) {
        case Rule::Uniform: uniformTerms(d, faces, g, conc, t); break;
        case Rule::Logarithmic: logarithmicTerms(d, faces, g, conc, t); break;
        case Rule::LowColumns: lowColumnTerms(d, faces, g, conc, t); break;
        case Rule::LowestCells: lowestCellTerms(d, faces, g, conc, H, t); break;
        case Rule::Inspace: inspaceTerms(d, faces, g, n, t); break;
        case Rule::None: break;
        }
    });
    const double mass = t.mass * Freal(17) * Freal(11, 1);
    SedInflowMass += mass;
    FractionInflowMass[n] += mass;
}

// 5. The rule of the one-fraction run.
Rule oneFractionRule() {
    if (InspaceMode == 1) return Rule::Inspace;
    if (InspaceMode != 0) return Rule::None;
    const int option = Fint(202, 1);
    return option == 0 ? Rule::Uniform : option > 0 ? Rule::Logarithmic : Rule::None;
}

// 6. The rule of the multi-fraction run.
Rule fractionRule() {
    const int H = Fint(455), low = Fint(497);
    if (H == 0 && low == 0) return InspaceMode == 0 ? Rule::Uniform : InspaceMode == 1 ? Rule::Inspace : Rule::None;
    if (InspaceMode != 0) return Rule::None;
    if (H == 0 && low > 0) return Rule::LowColumns;
    if (H > 0 && low == 0) return Rule::LowestCells;
    return Rule::None;
}

bool validFraction(int n) { return n >= 1 && n <= nfractions && n <= MaxSedimentFractions; }

}  // namespace

int recirculationOption() { return RecirculationSwitched ? 2 : Fint(174, 2); }

void inflowConc() {
    if (!Cap || !Csource || !Binflow) return;
    startRunNotes(1);
    Groups gr = readGroups();
    if (InspaceMode == 0) groupsAtTime(gr, 1, 1);
    recirculate(gr, 1, 1, false);
    clearCellInflowWater();
    Terms t{Cap, Csource, true};
    addTerms(oneFractionRule(), gr, 1, t);
}

void inflowConcFractions(int n) {
    if (!validFraction(n) || !Capm || !Csourcem || !Binflow) return;
    startRunNotes(n);
    const int nf = nfractions;
    Groups gr = readGroups();
    if (InspaceMode == 0) groupsAtTime(gr, n, nf);
    recirculate(gr, n, nf, true);
    if (n == 1) clearCellInflowWater();
    Terms t{Capm[n], Csourcem[n], n == 1};
    addTerms(fractionRule(), gr, n, t);
}

double cellInflowWater(int c) {
    return c >= 1 && static_cast<std::size_t>(c) < CellInflowWater.size() ? CellInflowWater[c] : 0.0;
}

void inflowSediment(int n) {
    if (!validFraction(n) || !Bfrac1 || !Binflow) return;
    const Groups gr = readGroups();
    if (seriesDriven()) {
        const TimeiPosition p = limitedPosition(timeiPosition(stimet));
        for (int g = 1; g <= LastGroup; ++g)
            if (gr.faces[g] > 0 || g <= 2) GroupDischarge[g] = seriesDischarge(p, g);
    } else {
        for (int g = 1; g <= LastGroup; ++g) GroupDischarge[g] = DischargeGroups[g].discharge;
    }
    double* bfrac = Bfrac1[n];
    auto leave = [&](int b, double t) {
        bfrac[b] += t;
        if (n == 1) Binflow[b] -= t;
    };
    // Each bottom cell of an outflow group gives up the water that really
    // leaves it (its face fluxes), the outflow the concentration equation
    // carries; an area or velocity share of the group discharge overstates it
    // near the bed. A cell in two groups gives it once.
    std::vector<OutletCell> cells;
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (gr.faces[g] <= 0 || d.inflow != 0) continue;
        if (d.zerogradient != 0 && d.zerogradient != 1) continue;
        const std::vector<OutletCell> group = groupOutletCells(g, gr.faces[g]);
        cells.insert(cells.end(), group.begin(), group.end());
    }
    std::sort(cells.begin(), cells.end(), [](const OutletCell& a, const OutletCell& b) { return a.cell < b.cell; });
    cells.erase(std::unique(cells.begin(), cells.end(),
                            [](const OutletCell& a, const OutletCell& b) { return a.cell == b.cell; }),
                cells.end());
    for (const OutletCell& o : cells)
        if (const int b = bottomBedCell(o.cell)) leave(b, std::max(0.0, o.water));
    const int entries = interfaceEntryCount();
    for (int i = 1; i <= entries; ++i) {
        const int c = InterfaceCell[i];
        if (!isCell(c) || !(InterfaceFlux[i] < 0.0)) continue;
        if (const int b = bottomBedCell(c)) leave(b, -1000.0 * InterfaceFlux[i]);
    }
}
