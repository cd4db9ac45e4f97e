/*
 * Reads one bed point as three numbers, leaving them in v unscaled, and tests each against its
 * range only after F 225's scale and offset are applied.
 */
#include "core/model/geodata_points.h"

#include "core/model/case_params.h"
#include "core/model/value_ranges.h"

void readGeodataPoint(CaseRecord& record, double* v) {
    record.begin(3);
    for (int k = 0; k < 3; ++k)
        if (!record.real(v[k])) record.refuseMissing();
    // The ranges hold for the point the run takes: scaled by F 225.
    const double scale = Freal(225, 1), offset = Freal(225, 2);
    const bool scaled = scale != 1.0 || offset != 0.0;
    const char* what[3] = {"the x coordinate", "the y coordinate", "the level"};
    for (int k = 0; k < 3; ++k) {
        // With scale 2 and offset 10, a typed 5 is tested as 20 while v keeps 5. The level takes
        // the same scale and offset as x and y.
        const double value = scaled ? v[k] * scale + offset : v[k];
        const ValueRange& range = k < 2 ? ranges::PlanCoordinate : ranges::Level;
        if (range.holds(value)) continue;
        const std::string name =
            scaled ? formatText("%s (%g times F 225's scale %g plus its offset %g)", what[k], v[k], scale, offset)
                   : std::string(what[k]);
        record.requireRange(value, range, name.c_str());
    }
    record.end();
}
