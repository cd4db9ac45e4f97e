/*
 * Supplies the water-quality codes with their light depths, rate factors, velocities and
 * interpolated series, and writes vertical transfers and pins into the equation being assembled.
 * The prepared values live in one shared Inputs, whose depth pointer refers to LightDepth.
 * Preparation must therefore come before waterQualityInputs is read, and again when the time or
 * the grid changes. A pointer kept from an earlier call may be stale once the array has grown.
 */
#include "core/sediment/water_quality_rules.h"

#include "core/grid/cell_walks.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/params_snmiq.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Codes 81, 133, 291 and 1060 use the irradiance too but are not listed, so without one of these
// codes they work with 0.
constexpr int IrradianceCodes[] = {42, 51, 132, 151, 152, 161, 162, 272, 281, 282, 6100};

std::vector<double> LightDepth;
WaterQualityInputs Inputs;

bool hasCode(int code) {
    const int n = std::min(std::max(QCount, 0), MaxQRecords);
    for (int q = 0; q < n; ++q)
        if (QList[q].code == code) return true;
    return false;
}

// A column broken so that the cell above has the lower number: walk it.
double walkedDepth(int c) {
    double z = Ckdist[c];
    int a = Ccellt[c];
    for (int steps = 0; isCell(a) && steps < NoCells; ++steps) {
        z += isCell(Ccellt[a]) ? 2.0 * Ckdist[a] : Ckdist[a];
        a = Ccellt[a];
    }
    return z;
}

}  // namespace

void lightDepths(double* z) {
    // Cells of a column are numbered upward: from the top down, each cell
    // takes the depth of the cell above it.
    for (int c = NoCells; c >= 1; --c) {
        const int a = Ccellt[c];
        if (!isCell(a)) {
            z[c] = Ckdist[c];
        } else if (a > c) {
            // z[a] ends at the centre of a, so the lower half of a is added, except for a top
            // cell. Half heights 0.1, 0.2 and 0.3 from the top down give 0.1, 0.3 and 0.8.
            z[c] = z[a] + Ckdist[c] + (isCell(Ccellt[a]) ? Ckdist[a] : 0.0);
        } else {
            // Here a has the lower number and its depth is not yet filled in this sweep.
            z[c] = walkedDepth(c);
        }
    }
}

double lightFactor(double eps, double z) { return std::clamp(std::exp(-eps * z), 0.0, 1.0); }

// A negative r never gives less than -1, so decay cannot remove more than the content it acts on.
// An inner count below 1 is taken as 1.
double dailyRateFactor(double r, double dt, int inner) { return std::expm1(r * dt / (86400.0 * std::max(inner, 1))); }

void verticalTransfer(int c, double F) {
    if (F > 0.0) {
        const int a = Ccellt[c];
        if (!isCell(a)) return;
        Csource[c] -= F;
        Csource[a] += F;
    } else if (F < 0.0) {
        Csource[c] += F;
        const int b = Ccellb[c];
        if (isCell(b)) Csource[b] -= F;
    }
}

void pinCell(int c, double v) {
    Cap[c] = PinWeight;
    Csource[c] = v * PinWeight;
}

// Unlike pinCell this keeps earlier pins, so the solver returns their mean.
void pinCellByAddition(int c, double v) {
    Cap[c] += PinWeight;
    Csource[c] += v * PinWeight;
}

double waterViscosity(double T) { return 1e-6 * std::exp(0.55234 - 0.026668 * T); }

double stokesVelocity(double ca, double cb, double rho, double nu) { return ca * (ca / cb) * (1.0 - rho) * 0.545 / nu; }

double evaporationHeat(double T, double W, double ea) {
    const double es = 4.596 * std::exp(17.27 * T / (237.3 + T));
    return 86400.0 * (9.2 + 0.46 * W * W) * (es - ea);
}

bool irradianceRead() {
    for (int code : IrradianceCodes)
        if (hasCode(code)) return true;
    return false;
}

const WaterQualityInputs& prepareWaterQualityInputs() {
    const std::size_t cells = static_cast<std::size_t>(std::max(NoCells, std::max(MaxCeller, 0))) + 1;
    if (LightDepth.size() < cells) LightDepth.assign(cells, 0.0);
    lightDepths(LightDepth.data());
    Inputs.lightDepth = LightDepth.data();
    // Cleared first, so a series that is skipped below leaves 0 and not the value of an earlier
    // call.
    Inputs.irradiance = Inputs.airTemperature = Inputs.wind = 0.0;

    // Only the series the reader read for this case hold values.
    if (NoTimeiSteps < 1 || !TimeiTime) return Inputs;
    const TimeiPosition p = timeiPosition(stimet);
    if (TimeiIrradiance && irradianceRead()) Inputs.irradiance = seriesValue(TimeiIrradiance, p);
    if (TimeiQ1060 && hasCode(1060)) Inputs.airTemperature = seriesValue(TimeiQ1060, p);
    if (TimeiWind && Freal(17) > 1e-8 && Freal(52) > 1e-10)
        Inputs.wind = p.w * TimeiWind[p.before][0] + (1.0 - p.w) * TimeiWind[p.after][0];
    return Inputs;
}

const WaterQualityInputs& waterQualityInputs() { return Inputs; }

bool namesNoConstituent(const QRecord& q) {
    switch (q.code) {
    case 2:
    case 113:
    case 1012:
    case 2002: return q.iparam[0] >= Fint(50);
    default: return false;
    }
}
