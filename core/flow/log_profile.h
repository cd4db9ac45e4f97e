// The logarithmic inflow profile of F 202 over the faces of a discharge
// group: a face's cell at centre level z takes the weight ln(30 (z - zb) / ks),
// at least 1e-7 (also at or below the bed level zb). Option 1 measures from
// the lowest bed of the group's bottom cells; option 2 walks the faces from
// the last to the first and measures from the bed of the last bottom cell
// passed, so each column's bottom cell comes before the cells above it.
#pragma once

#include "core/model/records.h"

struct LogProfile {
    double zb = 100000.0;  // bed level the next weight is measured from
    double ks = 0.0;       // roughness height (m)
    bool perColumn = false;

    // The weight of cell c, the next cell of a walk from the last face to the first.
    double next(int c);
};

// Whether a profile has a value; without one the callers spread uniformly.
enum class LogProfileStart {
    Ready,
    NoBedCell,    // no face has a bottom cell: zb would stay 100000
    NoRoughness,  // ks not above 0
};

// The profile of the first n faces of group d at the start of a walk, by the
// F 202 option and roughness height: zb the lowest bed level of the bottom
// cells beside the faces.
LogProfileStart startLogProfile(const DischargeGroup& d, int n, int option, double ks, LogProfile* profile);
