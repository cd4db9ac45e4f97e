// Wind over the water surface: the wind values at a time (the F 52 values, or
// the wind series of "timei" interpolated with timeiPosition) and the drag
// factor D(W) of F 73, shared by the wind-based eddy viscosity and the wind
// stress of the flow equations.
#pragma once

// The three wind values of F 52 or of a TimeiWind record: the speed (m/s)
// and the two direction values.
struct WindValues {
    double speed, cx, cy;
};

// The wind at time t: interpolated from the series when it holds records
// (a single record is used as it is), else the F 52 values.
WindValues windValues(double t);

// Drag factor D of the wind speed w by F 73:
//   0  w^2 (1 + 1.9 (1 - 5.6 / w)^2) above 5.6 m/s, else w^2
//   1  1.1 w^2
//   2  1.25 w^1.5 below 1 m/s, 0.5 w^2.5 below 15 m/s, else 2.6 w^2
//   any other value: w itself
double windDrag(double w);

// Air density times the drag coefficient: the wind's shear on the water
// surface is AirDragFactor D(W) Pa, times the direction values.
constexpr double AirDragFactor = 0.0012;

// The magnitude of the wind's shear on the water surface at time t (Pa):
// AirDragFactor D(W) times the length of the direction vector.
double windSurfaceStress(double t);
