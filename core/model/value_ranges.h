// The ranges a value of a case file may take, from the physics it stands for.
//
// A finite number can still be none a flow can have: a bed level of 1e300 in
// "koosurf" gave a cell of zero volume, a velocity of 1e300 in "inflow" NaN in
// every result file. The readers refuse a value outside its range at reading,
// with the file, the line, the value and the range, before anything is
// computed on it. The bounds are wide: they hold every case on Earth in SI
// units with room to spare (plan coordinates of any map projection, levels of
// any datum), and keep a run's arithmetic clear of overflow.
#pragma once

#include <string>

struct ValueRange {
    double lo, hi;
    bool loOpen = false;  // lo itself is outside
    bool hiOpen = false;  // hi itself is outside
    const char* unit = "";

    bool holds(double v) const { return (loOpen ? v > lo : v >= lo) && (hiOpen ? v < hi : v <= hi); }
    // "-1e+08 to 1e+08 m", "above 0 up to 100 m".
    std::string text() const;
};

namespace ranges {
// Plan coordinates x, y (every map projection's numbers fit).
extern const ValueRange PlanCoordinate;
// Levels of the bed, the water surface and the lowest bed.
extern const ValueRange Level;
// Flow velocities, fall velocities.
extern const ValueRange Velocity;
// Turbulent kinetic energy k (at most that of 100 m/s) and its dissipation.
extern const ValueRange TurbulentEnergy;
extern const ValueRange Dissipation;
// Discharges of an inflow or outflow (negative where a file lets it flow out).
extern const ValueRange Discharge;
// Times of a series (seconds from the run's start; never before it).
extern const ValueRange Time;
// A time step of a series.
extern const ValueRange TimeStep;
// A bed roughness height ks.
extern const ValueRange Roughness;
// A grain diameter.
extern const ValueRange GrainSize;
// A thickness of sediment fed or taken.
extern const ValueRange Thickness;
// A value the file gives without a physical bound of its own (coefficients,
// water-quality values, times of an own axis): finite and within 1e15, so
// that no sum or square of it overflows.
extern const ValueRange Magnitude;
}  // namespace ranges

// "the bed level 1e+300 is outside its range, -100000 to 100000 m", for a
// refusal after "Error in <file>, line <n>: <text>: ".
std::string outOfRangeText(const char* what, double value, const ValueRange& range);
