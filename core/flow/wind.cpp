/*
 * Turns a time into wind values, from the series or from F 52, and these into a drag factor and a
 * shear magnitude; windSurfaceStress chains the other two functions.
 */
#include "core/flow/wind.h"

#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>

WindValues windValues(double t) {
    if (NoTimeiSteps > 0 && TimeiTime && TimeiWind) {
        const TimeiPosition p = timeiPosition(t);
        const double* a = TimeiWind[p.before];
        const double* b = TimeiWind[p.after];
        return {p.w * a[0] + (1.0 - p.w) * b[0], p.w * a[1] + (1.0 - p.w) * b[1], p.w * a[2] + (1.0 - p.w) * b[2]};
    }
    return {Freal(52, 1), Freal(52, 2), Freal(52, 3)};
}

double windDrag(double w) {
    switch (Fint(73)) {
    case 0: {
        // Calm air returns here, before the division by w. Above the limit, w = 10 gives r = 0.44
        // and 100 (1 + 1.9 x 0.1936) = 136.8.
        if (!(w > 5.6)) return w * w;
        const double r = 1.0 - 5.6 / w;
        return w * w * (1.0 + 1.9 * r * r);
    }
    case 1: return 1.1 * w * w;
    case 2:
        if (w < 1.0) return 1.25 * std::pow(w, 1.5);
        if (w < 15.0) return 0.5 * std::pow(w, 2.5);
        return 2.6 * w * w;
    default: return w;
    }
}

double windSurfaceStress(double t) {
    const WindValues wind = windValues(t);
    return AirDragFactor * windDrag(wind.speed) * std::hypot(wind.cx, wind.cy);
}
