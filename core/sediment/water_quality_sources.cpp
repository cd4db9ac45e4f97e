// Sources of one water-quality constituent equation: point sources released
// in the first time step, inflow through the discharge groups (their own
// constituent and the M data sets), the surface, bed and cell codes, the
// processes, and the late codes (bed shear erosion 2030, surface heat budget
// 1060, vertical transfers 123 and 11, surface exchange 1102, rate 122 and the
// bed-exchange model 2149).
//
// The evaporation part of the heat budget is the wind-function form of
// evaporationHeat. The bed-exchange model keeps three values per bed column
// in rows of Cinflowconc from call to call.
#include "core/sediment/water_quality_sources.h"

#include "core/sediment/water_quality_rules.h"

#include "core/grid/cell_walks.h"
#include "core/input/unstructured_allocation.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Codes whose terms are rates per time step: undefined without one.
constexpr int TimeStepCodes[] = {42, 113, 121, 122, 133, 152, 162, 252, 261, 272, 281, 291, 361, 371};
// Codes that take the irradiance without making the reader read it.
constexpr int UnreadIrradianceCodes[] = {81, 133, 291, 1060};
// Codes that need the time-series values.
constexpr int SeriesCodes[] = {42, 51, 81, 132, 133, 151, 152, 161, 162, 272, 281, 282, 291, 1060, 6100};

constexpr int PassLimit = 100;

// Once-per-run log notes, started afresh by checkWaterQualityRecords.
bool NotedOutsideCell = false;
bool NotedNoSeries = false;

template <std::size_t N>
bool listed(const int (&codes)[N], int code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

int recordCount() { return std::min(std::max(QCount, 0), MaxQRecords); }

bool transientCase() { return Freal(17) > 1e-8; }

double topArea(int c) { return isFace(Csurft[c]) ? Fareas[Csurft[c]] : 0.0; }
double bottomArea(int c) { return isFace(Csurfb[c]) ? Fareas[Csurfb[c]] : 0.0; }

// Rows of Cinflowconc as allocated (0 when the table does not exist).
std::size_t inflowConcExtent(int dim) {
    std::size_t e[4] = {};
    if (!Cinflowconc || unstructuredArrayExtents("Cinflowconc", e) < 2) return 0;
    return e[dim];
}

bool badRecord(const QRecord& q) {
    const double* c = q.param;
    switch (q.code) {
    case 6100: return q.iparam[0] > 5;
    case 81: return c[7] == 0.0;
    case 131:
    case 221: return c[1] == 0.0;
    case 51: return c[4] == 0.0;
    case 132:
    case 133: return c[2] == 0.0;
    case 1060: return c[2] < 0.0;  // the air's vapour pressure, under a square root
    case 2149: {
        const std::size_t rows = std::min<std::size_t>(inflowConcExtent(0), static_cast<std::size_t>(std::max(Fint(79, 1), 0)));
        for (int i = 1; i <= 3; ++i)
            if (static_cast<std::size_t>(q.iparam[i]) >= rows) return true;
        return c[3] == 0.0;
    }
    case 2:
    case 113:
    case 1012:
    case 2002: return q.iparam[0] < 0 || q.iparam[0] > Fint(50);
    default: return false;
    }
}

// ------------------------------------------------------------- inflows

void pointSources(int m) {
    if (!transientCase() || std::fabs(stimet - Freal(17)) >= 0.001) return;
    for (int r = 0; r < NoPointSourceRecords; ++r) {
        const PointSourceRecord& p = PointSourceRecords[r];
        if (p.count <= 0 || p.constituent != m) continue;
        const int n = std::min(p.count, MaxPointSourceCells);
        double W = 0.0;
        for (int i = 0; i < n; ++i)
            if (isCell(p.cells[i])) W += topArea(p.cells[i]);
        for (int i = 0; i < n; ++i) {
            const int c = p.cells[i];
            if (!isCell(c)) {
                if (!NotedOutsideCell) logPrintf("Warning: point source no. %d lists cell %d outside the grid, skipped\n", r + 1, c);
                NotedOutsideCell = true;
                continue;
            }
            Csource[c] += p.amount * topArea(c) / (W * Freal(17) + 1e-30);
        }
    }
}

bool inflowGroup(const DischargeGroup& g) { return g.surfno > 0 && g.inflow == 1; }

// Inflow of concentration value into the cells of group g's faces.
void groupInflow(const DischargeGroup& g, double value) {
    const double q = g.discharge / (g.area + 1e-30);
    const int faces = std::min(g.surfno, MaxGroupFaces);
    for (int i = 0; i < faces; ++i) {
        const int f = g.surflist[i];
        const int c = faceCell(f);
        if (c == 0) continue;
        const double inflow = Fareas[f] * q;
        Cap[c] += inflow;
        Csource[c] += value * inflow;
    }
}

// The M data set of group g for constituent m, when the control file gave one.
bool mDataSetFor(int g, int m) { return MCount > 0 && m >= 0 && m < MInflowEntries && MInflow[g].order[m] >= 0; }

// A group's own pair (every group has one; the automatic groups and the
// editor leave it at constituent 0, concentration 0) gives way to an M data
// set for the same group and constituent: the inflow enters once, at the
// concentration the case gives, never diluted by a second inflow term.
void groupOwnConstituents(int m) {
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (inflowGroup(d) && d.auxflag == m && !mDataSetFor(g, m)) groupInflow(d, d.auxvalue);
    }
}

void mDataSets(int m) {
    if (MCount <= 0 || m >= MInflowEntries) return;
    const bool series = NoTimeiSteps > 0 && TimeiTime && TimeiConc;
    const TimeiPosition p = series ? timeiPosition(stimet) : TimeiPosition{0, 0, 0.0};
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int r = MInflow[g].order[m];
        if (!inflowGroup(d) || r < 0) continue;
        const double value =
            series ? p.w * TimeiConc[p.before][r] + (1.0 - p.w) * TimeiConc[p.after][r] : MInflow[g].value[m];
        groupInflow(d, value);
    }
}

// ------------------------------------------------------- per-cell codes

// Cells of one kind: 0 surface (no cell above), 1 bed (no cell below), 2 every cell.
template <int Kind, class F>
void cellsOfKind(F f) {
    for (int c = 1; c <= NoCells; ++c) {
        if (Kind == 0 && Ccellt[c] != 0) continue;
        if (Kind == 1 && Ccellb[c] != 0) continue;
        f(c);
    }
}

// Growth or decay factor of code 1 over the time steps of a run.
double runFactor(double c1) {
    return std::pow(1.0 - std::fabs(c1), std::max(Fint(33, 2), 1) * Freal(17) - 1.0);
}

void surfaceCode(const QRecord& q, const double* Cm) {
    const double c1 = q.param[0];
    const double* j = q.iparam[0] < Fint(50) ? Cwq[q.iparam[0]] : nullptr;
    const double* k = Cwq[q.iparam[1]];
    switch (q.code) {
    case 1001: cellsOfKind<0>([&](int c) { Csource[c] += c1 * topArea(c) * 1000.0; }); return;
    case 1002: cellsOfKind<0>([&](int c) { Csource[c] -= c1 * topArea(c) * 1000.0 * Cm[c]; }); return;
    case 1003: cellsOfKind<0>([&](int c) { Csource[c] += c1 * j[c] * k[c] * topArea(c) * 1000.0; }); return;
    case 1004:
        cellsOfKind<0>([&](int c) { Csource[c] += std::max(c1 * j[c] * k[c], k[c]) * topArea(c) * 1000.0; });
        return;
    case 1012: cellsOfKind<0>([&](int c) { Csource[c] += c1 * j[c] * topArea(c) * 1000.0; }); return;
    default: return;
    }
}

void bedCode(const QRecord& q) {
    const double c1 = q.param[0];
    const double* j = q.iparam[0] < Fint(50) ? Cwq[q.iparam[0]] : nullptr;
    const double* k = Cwq[q.iparam[1]];
    switch (q.code) {
    case 2001: cellsOfKind<1>([&](int c) { Csource[c] += c1 * Cvol[c] * 1000.0; }); return;
    case 2002: cellsOfKind<1>([&](int c) { Csource[c] += c1 * j[c] * Cvol[c] * 1000.0; }); return;
    case 2003: cellsOfKind<1>([&](int c) { Csource[c] += c1 * j[c] * k[c] * Cvol[c] * 1000.0; }); return;
    case 2004: cellsOfKind<1>([&](int c) { Csource[c] += std::max(c1 * j[c] * k[c], k[c]) * Cvol[c] * 1000.0; }); return;
    default: return;
    }
}

void cellCode(const QRecord& q, const double* Cm) {
    const double c1 = q.param[0], c2 = q.param[1], c3 = q.param[2], c4 = q.param[3];
    const double* j = q.iparam[0] < Fint(50) ? Cwq[q.iparam[0]] : nullptr;
    const double* k = Cwq[q.iparam[1]];
    const double* l = Cwq[q.iparam[2]];
    switch (q.code) {
    case 1: {
        const double f = c1 * runFactor(c1);
        cellsOfKind<2>([&](int c) { Csource[c] += f * Cvol[c] * 1000.0; });
        return;
    }
    case 2:
        // First order at the rate c1 (1/s), whatever the time step and the
        // inner iterations: a decay of the constituent itself is taken
        // implicitly, so it cannot overshoot below 0 and its steady state is
        // that of the transient run.
        if (q.iparam[0] == q.constituent && c1 < 0.0)
            cellsOfKind<2>([&](int c) { Cap[c] -= c1 * Cvol[c] * 1000.0; });
        else
            cellsOfKind<2>([&](int c) { Csource[c] += c1 * j[c] * Cvol[c] * 1000.0; });
        return;
    case 3: cellsOfKind<2>([&](int c) { Csource[c] += c1 * j[c] * k[c] * Cvol[c] * 1000.0; }); return;
    case 4: cellsOfKind<2>([&](int c) { Csource[c] += std::max(c1 * j[c] * k[c], k[c]) * Cvol[c] * 1000.0; }); return;
    case 120: cellsOfKind<2>([&](int c) { Csource[c] += c1 * Cm[c] * monod(j[c], c2) * Cvol[c] * 1000.0; }); return;
    case 230:
        cellsOfKind<2>([&](int c) {
            Csource[c] += c1 * Cm[c] * std::min(monod(j[c], c2), monod(k[c], c3)) * Cvol[c] * 1000.0;
        });
        return;
    case 340:
        cellsOfKind<2>([&](int c) {
            Csource[c] += c1 * Cm[c] * std::min({monod(j[c], c2), monod(k[c], c3), monod(l[c], c4)}) * Cvol[c] * 1000.0;
        });
        return;
    default: return;  // 5: no term
    }
}

// The records of constituent m that act (a record naming constituent F 50
// has no term).
template <class F>
void eachRecordOf(int m, F f) {
    for (int r = 0; r < recordCount(); ++r)
        if (QList[r].constituent == m && !namesNoConstituent(QList[r])) f(QList[r]);
}

// ---------------------------------------------------------- late codes

// Surface heat budget of the temperature (constituent 0) through the surface cells.
void heatBudget(const QRecord& q, const WaterQualityInputs& in) {
    const double* c = q.param;
    const double Ta = in.airTemperature, W = in.wind;
    const double incoming =
        c[0] * in.irradiance + 0.0049 * std::pow(Ta + 273.0, 4) * (c[1] + 0.031 * std::sqrt(c[2])) * (1.0 - c[3]);
    const double* T = Cwq[0];
    cellsOfKind<0>([&](int n) {
        const double H = incoming - c[4] * 0.0049 * std::pow(T[n] + 273.0, 4) - c[5] * W * (T[n] - Ta) -
                         evaporationHeat(T[n], W, c[2]);
        Csource[n] += H * topArea(n) * 1000.0;
    });
}

// Bed exchange between the water and a bed store: per bed column the store P
// (row k), G (row l) and the exchange rate R (row n) of Cinflowconc, iterated
// until the rate changes by less than 1 %. P1 and G1 run on from one column
// to the next within a call.
struct BedExchangeCarry {
    double P1 = 0.0, G1 = 0.0;
};

void bedExchange(const QRecord& q, const double* Cm, BedExchangeCarry& carry) {
    const double* c = q.param;
    const double* Cj = Cwq[q.iparam[0]];
    double* P = Cinflowconc[q.iparam[1]];
    double* G = Cinflowconc[q.iparam[2]];
    double* Rrow = Cinflowconc[q.iparam[3]];
    if (!Bcellb) return;
    const double s = 0.5 * c[4] / c[3];
    const int columns = static_cast<int>(std::min<std::size_t>(inflowConcExtent(1), static_cast<std::size_t>(NoBedCells) + 1));
    for (int b = 1; b < columns; ++b) {
        const int n = Bcellb[b];
        if (!isCell(n)) continue;
        double R = Rrow[b], R1 = R, D = 0.0;
        for (int pass = 1; pass <= PassLimit; ++pass) {
            // s / (0.5 c5 / R + s + c2 R), written so that R = 0 gives 0.
            const double d = s * R / (0.5 * c[4] + s * R + c[1] * R * R);
            const double P1 = Cj[n] * c[6] / c[3] + P[b] - c[0] * carry.P1;
            const double G1 = c[2] * c[0] * Cj[n] + G[b] + carry.G1 * (d - 1.0) * s / c[3];
            carry.P1 = P1;
            carry.G1 = G1;
            D = c[8] * R * d * P1 + c[2] * c[7] * R * d * G1;
            R1 = c[4] * Cm[n] / (D + 1e-30);
            if ((R1 - R) / (R + R1 + 1e-30) < 0.01) break;
            R = R1;
        }
        P[b] = carry.P1;
        G[b] = carry.G1;
        Rrow[b] = R1;
        Csource[n] -= c[1] * bottomArea(n) * 1000.0 * D;
    }
}

void lateCodes(int m, const double* Cm, const WaterQualityInputs& in) {
    const double dt = Freal(17);
    const int inner = Fint(33, 2);
    const bool thetaOn = Fint(67) == 1;
    BedExchangeCarry carry;
    for (int code : {2030, 1060, 123, 1102, 122, 11, 2149})
        eachRecordOf(m, [&](const QRecord& q) {
            if (q.code != code) return;
            const double c1 = q.param[0], c2 = q.param[1], c3 = q.param[2];
            const double* j = Cwq[q.iparam[0]];
            switch (code) {
            case 2030:
                cellsOfKind<1>([&](int c) {
                    const double tau = 300.0 * Ckinen[c];
                    Csource[c] += std::pow(std::max(0.0, tau - c1), c3) * c2 * bottomArea(c) * 1000.0;
                });
                return;
            case 1060: heatBudget(q, in); return;
            case 123:
                cellsOfKind<2>([&](int c) {
                    verticalTransfer(c, c1 * topArea(c) * 1000.0 * std::max(0.0, j[c] * Cm[c] / (Cm[c] + c1)));
                });
                return;
            case 1102:
                cellsOfKind<0>([&](int c) { Csource[c] += (c1 - Cm[c]) * Cgamma[c] * c2 * topArea(c) * 1000.0; });
                return;
            case 122:
                cellsOfKind<2>([&](int c) {
                    const double theta = thetaOn ? std::pow(c2, Cwq[0][c] - 20.0) : 1.0;
                    Csource[c] += dailyRateFactor(c1 * j[c] * Cm[c] * theta, dt, inner) * Cvol[c] * 1000.0 / dt;
                });
                return;
            case 11:
                cellsOfKind<2>([&](int c) { verticalTransfer(c, c1 * topArea(c) * 1000.0 * std::max(0.0, Cm[c])); });
                return;
            case 2149: bedExchange(q, Cm, carry); return;
            default: return;
            }
        });
}

}  // namespace

void checkWaterQualityRecords() {
    QRecordsChecked = 1;
    NotedOutsideCell = false;
    NotedNoSeries = false;
    const bool steady = !transientCase();
    const bool light = irradianceRead();
    for (int r = 0; r < recordCount(); ++r) {
        const QRecord& q = QList[r];
        if (badRecord(q)) fatalLog(1, "Input error for Q %d %d in control\n", q.code, q.constituent);
        if (steady && listed(TimeStepCodes, q.code))
            fatalLog(1, "Error for Q %d %d in control: this process code needs a time step (F 17)\n", q.code,
                     q.constituent);
    }
    for (int r = 0; r < recordCount(); ++r) {
        const QRecord& q = QList[r];
        if (namesNoConstituent(q))
            logPrintf("Warning: Q %d %d reads constituent %d, but F 50 gives constituents 0 to %d only; the record is "
                      "left out\n",
                      q.code, q.constituent, q.iparam[0], Fint(50) - 1);
        if (!light && listed(UnreadIrradianceCodes, q.code))
            logPrintf("Warning: Q %d %d uses the irradiance of the timei file, which is read only with a light code; "
                      "0 is used\n",
                      q.code, q.constituent);
    }
    if (steady)
        for (const PointSourceRecord& p : PointSourceRecords)
            if (p.count > 0) {
                logPrintf("Point sources are not used in a steady computation\n");
                break;
            }
}

void waterQualitySources() {
    if (!QRecordsChecked) checkWaterQualityRecords();
    const int m = Equation - 8;
    if (m < 0 || m >= Fint(50) || !Cwq || !Cwq[m] || !Cap || !Csource || NoCells < 1) return;
    const double* Cm = Cwq[m];
    const WaterQualityInputs& in = prepareWaterQualityInputs();
    if (!NotedNoSeries && (NoTimeiSteps < 1 || !TimeiTime)) {
        bool needs = false;
        eachRecordOf(m, [&](const QRecord& q) { needs = needs || listed(SeriesCodes, q.code); });
        if (needs) {
            logPrintf("Warning: no time records in the timei file; the irradiance, air temperature and wind of the "
                      "Q data sets are taken as 0\n");
            NotedNoSeries = true;
        }
    }

    pointSources(m);
    if (DischargeGroups) {
        groupOwnConstituents(m);
        mDataSets(m);
    }
    eachRecordOf(m, [&](const QRecord& q) { surfaceCode(q, Cm); });
    eachRecordOf(m, [&](const QRecord& q) { bedCode(q); });
    eachRecordOf(m, [&](const QRecord& q) { cellCode(q, Cm); });
    waterQualityProcesses();
    lateCodes(m, Cm, in);
}
