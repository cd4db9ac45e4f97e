/*
 * Defines the shared limits as constants and words them for messages, with outOfRangeText putting
 * the name and value before the text a range gives of itself.
 */
#include "core/model/value_ranges.h"

#include "core/model/case_number.h"

namespace ranges {
const ValueRange PlanCoordinate{-1e8, 1e8, false, false, "m"};
const ValueRange Level{-1e5, 1e5, false, false, "m"};
const ValueRange Velocity{-100, 100, false, false, "m/s"};
const ValueRange TurbulentEnergy{0, 1e4, false, false, "m2/s2"};
const ValueRange Dissipation{0, 1e10, false, false, "m2/s3"};
const ValueRange Discharge{-1e7, 1e7, false, false, "m3/s"};
const ValueRange Time{0, 1e12, false, false, "s"};
const ValueRange TimeStep{0, 1e9, false, false, "s"};
// The only range here with an open end: 0 is refused, 100 still passes.
const ValueRange Roughness{0, 100, true, false, "m"};
const ValueRange GrainSize{1e-7, 1, false, false, "m"};
const ValueRange Thickness{-1e4, 1e4, false, false, "m"};
const ValueRange Magnitude{-1e15, 1e15, false, false, ""};
}  // namespace ranges

std::string ValueRange::text() const {
    // The unit must not be null, since its first character is read; an empty one adds no trailing
    // space.
    const std::string unit_ = *unit ? std::string(" ") + unit : std::string();
    if (loOpen && !hiOpen) return formatText("above %g up to %g", lo, hi) + unit_;
    if (loOpen && hiOpen) return formatText("between %g and %g (not either)", lo, hi) + unit_;
    if (hiOpen) return formatText("%g up to below %g", lo, hi) + unit_;
    return formatText("%g to %g", lo, hi) + unit_;
}

// Never tests the value: it says "outside" even for one in range, so call holds first.
std::string outOfRangeText(const char* what, double value, const ValueRange& range) {
    return formatText("%s %g is outside its range, ", what, value) + range.text();
}
