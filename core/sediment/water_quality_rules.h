// Rules shared by the water-quality process codes: the light field, daily
// rates, temperature and Monod factors, vertical transfer between the cells of
// a column, pinning, the viscosity of water and the Stokes velocity, and the
// time-series values (irradiance, air temperature, wind) at the current time.
//
// Sources are on the scale of the water mass fluxes (1000 x m3/s) and go into
// Csource and Cap of the equation being assembled.
#pragma once

#include "core/model/timeseries.h"

// A pinned cell: Cap and Csource this many times its value.
constexpr double PinWeight = 1e30;

// Light depth of every cell 1..NoCells into z: half the height of the top cell
// of its column, plus the full height of each cell between, plus half the
// cell's own height (a top cell: its half height).
void lightDepths(double* z);

// exp(-eps z), limited to 0..1.
double lightFactor(double eps, double z);

// exp(r dt / (86400 inner)) - 1: a rate r per day over one inner iteration.
double dailyRateFactor(double r, double dt, int inner);

// x / (h + x).
inline double monod(double x, double h) { return x / (h + x); }

// Moves a flux F (positive upward, on the scale of Csource) from cell c to the
// cell above (F > 0) or below (F < 0). A flux through the water surface or
// into the bed leaves the cell's source as it is (upward) or is lost from the
// water (downward).
void verticalTransfer(int c, double F);

// The solver returns v for cell c: Cap and Csource are set (pinCell) or added
// to (pinCellByAddition).
void pinCell(int c, double v);
void pinCellByAddition(int c, double v);

// Kinematic viscosity of water at temperature T (deg C), m2/s.
double waterViscosity(double T);

// Settling or rising velocity (positive upward) of a particle of relative
// density rho: ca (ca / cb) (1 - rho) 0.545 / nu.
double stokesVelocity(double ca, double cb, double rho, double nu);

// Value of a series at a position of the time series.
inline double seriesValue(const double* v, const TimeiPosition& p) {
    return p.w * v[p.before] + (1.0 - p.w) * v[p.after];
}

// Heat lost by evaporation at a water surface of temperature T under wind W
// (m/s) with vapour pressure ea (mmHg) in the air, in the units of the
// long-wave terms of the surface heat budget (J/(m2 day)): the wind function
// 9.2 + 0.46 W^2 (W/(m2 mmHg)) times the vapour-pressure deficit
// es(T) - ea, es(T) = 4.596 exp(17.27 T / (237.3 + T)) (Magnus, mmHg).
// Positive: the water cools.
double evaporationHeat(double T, double W, double ea);

// Values of one source assembly: the time-series values at stimet and the
// light depth of every cell.
struct WaterQualityInputs {
    double irradiance = 0.0;      // I0 at the water surface
    double airTemperature = 0.0;  // deg C, code 1060
    double wind = 0.0;            // the first wind value
    const double* lightDepth = nullptr;  // [cell], valid for 1..NoCells
};

// Interpolates the series at stimet and fills the light depths (one work
// array, allocated when the grid first needs it). Series the time-series
// reader did not read, and all of them when there are no time records, are 0.
const WaterQualityInputs& prepareWaterQualityInputs();

// The inputs of the last prepareWaterQualityInputs.
const WaterQualityInputs& waterQualityInputs();

// True when the Q list holds a code whose timei records carry the irradiance.
bool irradianceRead();

struct QRecord;
// True for a record of code 2, 113, 1012 or 2002 whose constituent j is F 50:
// the control file may name it (the count itself), but no such constituent
// exists, so the record's term is left out (checkWaterQualityRecords logs it).
bool namesNoConstituent(const QRecord& q);
