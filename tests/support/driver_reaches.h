// Sediment runs under the three flow drivers of F 68 (0 the 3D flow, 1 the
// hydrostatic flow, 3 the depth-averaged flow) on two reaches of our own,
// each driver on its own flow stage as the sediment guide says: a sand river
// 320 m x 20 m, 2 m deep at 1 m/s (slope 0.0005, Strickler 32), whose
// sediment runs move their water surface (the pressure rule of the flow
// stage, due every 30 steps), and a gravel reach 200 m x 12 m, 1 m deep at
// 0.85 m/s (slope 0.0008, Strickler 30), where 8 mm gravel lies near its
// threshold of motion, under a rigid lid (no update due). A row of the table is
// a reach, a driver, a bed roughness (F 90), a sand, an exchange with the bed
// (F 37) and the recirculation of the load (F 174 0 1) on or off; what it
// measures is what an engineer choosing the faster driver compares with the
// 3D flow: the surface updates due and made, the sand out, the books, the
// sections' discharge through every step, the bed at the outlet and the
// recirculated feed.
//
// The runs go through the program's start-up in the current folder (this
// process, one thread), the flow stage's files kept per driver. Shared by
// the table test (tests/morphology) and bench/sediment/kobru_drivers, which
// runs the whole product.
#pragma once

#include <string>
#include <vector>

struct DriverReach {
    const char* name;
    double length, width;
    int columnsX, columnsY, layers;
    double slope, depth, discharge, strickler;
    // The sediment run's surface update (the pressure rule, F 36 0 with G 6)
    // is due every this many steps (K 1's second value); 0: never.
    int surfaceEvery;
};
DriverReach sandRiver();
DriverReach gravelReach();

struct DriverSand {
    const char* name;
    double diameter, fall;
    bool bedLoad;  // Meyer-Peter and Mueller's bed load (F 84 5)
};
// 0.1 mm and 2 mm sand (van Rijn's reference concentration) and 8 mm gravel
// as bed load.
const std::vector<DriverSand>& driverSands();

struct DriverRow {
    int f68;
    int f90;  // 0; 1 with a bedrough file; 2 to 6 (3 to 6 with F 103 2)
    const DriverSand* sand;
    int f37;
    bool recirculated;
};
std::string rowName(const DriverReach& reach, const DriverRow& row);

struct DriverOutcome {
    bool ran = false;
    int status = 0;  // the run's exit status (3: not converged)
    // The surface updates of the log's summary ("updated in M of the N
    // steps an update was due"; N 0 where it says none was due, -1 where it
    // says neither), the count the row's K 1 makes due, and whether the log
    // says the surface never moved, or that the flow of the steps did not
    // settle otherwise (it did not come back below the update's limit after
    // the last update, or most steps moved their sand on a flow far above
    // F 54).
    int surfaceMade = -1, surfaceDue = -1, surfaceExpected = 0;
    bool neverMovedSaid = false, notSettledSaid = false;
    double out = 0;       // kg of sand out
    double moved = 0;     // the larger of the sand in and out (kg)
    double books = 0;     // the continuity Defect at the end over `moved`
    double sectionLow = 1, sectionHigh = 1;  // share of the discharge, over every step's flow
    double outlet[2] = {0, 0};               // bed change of the last two grid lines (m)
    double inlet = 0;                        // and of the first
    double feedGap = 0;  // largest |fed - what the step before let out| over the latter, steps 2 on
    // The log says the active layer bounded the erosion of a step: the
    // erosion there follows the time step, not the transport capacity.
    bool layerBound = false;
    std::string log;
};

// Writes the flow stage of the driver into the current folder and runs it
// (letters Y W M H; with a bedrough file, F 90 1, which letter Y reads),
// keeping its result and surface as "result.f68_N[r]" and "koosurf.f68_N[r]".
// False when the flow did not converge.
bool runDriverFlowStage(const DriverReach& reach, int f68, bool bedrough, std::string* log);

// The sediment stage of the row on its driver's flow stage and surface:
// `steps` steps of `dt` seconds, the reach's surface updates due as its
// surfaceEvery says.
DriverOutcome runDriverRow(const DriverReach& reach, const DriverRow& row, int steps, double dt,
                           const std::string& extraLines = "");

// The measures the table asks of a row, against the 3D flow's row with the
// same reach, roughness, sand, exchange and feed. Empty when it holds.
struct DriverBands {
    // The books at the end, of the larger of the sand in and out, in a run
    // that moves a measurable load (below it the bed changes of less than
    // 1e-9 m that the bed layers leave out show: grams).
    double booksShare = 1e-3;
    double sectionLow = 0.96, sectionHigh = 1.04;  // every step's, as the run's warning
    double outletMillimetres = 5, outletShare = 0.3;
    double feedShare = 1e-6;  // of what the step before let out
    // The sand out over the 3D flow's by F 68 (rows 1 and 3), for the sand
    // in suspension and for the gravel near its threshold, where the 3D flow
    // moves a measurable load.
    double loadLow[4][2] = {}, loadHigh[4][2] = {};
    double measurableLoad = 10;  // kg
};
DriverBands driverBands();
std::vector<std::string> rowFailures(const DriverBands& bands, const DriverRow& row, const DriverOutcome& outcome,
                                     const DriverOutcome& mainLoop);
