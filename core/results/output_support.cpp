/*
 * Shared plumbing of the result writers and readers: ending the run on a file that cannot be
 * opened, choosing a free series name with or without a partition, sizing loops by allocated
 * memory, and printing VTK numbers.
 */
#include "core/results/output_support.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/series.h"

#include <cmath>

void cannotWrite(const char* name) {
    StatusText.format("cannot open file '%s' ", name);
    fatalLog(-3, "cannot open file '%s' \n", name);
}

std::string firstFreeName(const std::string& prefix, int digits, int partition, const std::string& suffix) {
    if (partition != 0) return firstFreeSeriesNameMpi(prefix, partition, digits, suffix);
    return firstFreeSeriesName(prefix, digits, suffix);
}

namespace {
int arrayLimit(const char* name) {
    // Element 0 is counted in the extent, so 8 allocated elements give 7 as the highest number; an
    // array that is unknown or empty gives 0.
    std::size_t extents[4] = {};
    if (unstructuredArrayExtents(name, extents) < 1 || extents[0] < 1) return 0;
    return static_cast<int>(extents[0] - 1);
}
}  // namespace

int cellArrayLimit() { return arrayLimit("Cxvel"); }
int faceArrayLimit() { return arrayLimit("Fflux"); }

bool numberedOutput() { return Pint(10) != 0 || Pint(15) != 0; }

int partitionNumber() { return Fint(308); }

void writeVtkValue(std::FILE* f, double v) {
    // A NaN fails this comparison and goes to the %lg branch, so it stays visible in the file.
    if (std::fabs(v) < 1e-14)
        std::fputs(" 0.0", f);
    else
        std::fprintf(f, " %lg", v);
}

void writeVtkValueBefore(std::FILE* f, double v) {
    if (std::fabs(v) < 1e-14)
        std::fputs("0.0 ", f);
    else
        std::fprintf(f, "%lg ", v);
}
