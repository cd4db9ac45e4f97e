#include "core/results/output_support.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/series.h"

#include <clocale>
#include <locale.h>

#if defined(_WIN32)
CNumericScope::CNumericScope() {
    previousMode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    std::snprintf(previousName_, sizeof previousName_, "%s", current ? current : "C");
    std::setlocale(LC_NUMERIC, "C");
}

CNumericScope::~CNumericScope() {
    std::setlocale(LC_NUMERIC, previousName_);
    _configthreadlocale(previousMode_);
}
#else
namespace {
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
}  // namespace

CNumericScope::CNumericScope() {
    if (locale_t c = cLocale()) previous_ = static_cast<void*>(uselocale(c));
}

CNumericScope::~CNumericScope() {
    if (previous_) uselocale(static_cast<locale_t>(previous_));
}
#endif

void cannotWrite(const char* name) {
    StatusText.format("cannot open file '%s' ", name);
    fatalLog(-3, "cannot open file '%s' \n", name);
}

std::FILE* openForWriting(const char* name, const char* mode) {
    std::FILE* f = std::fopen(name, mode);
    if (f) std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
    return f;
}

std::string firstFreeName(const std::string& prefix, int digits, int partition, const std::string& suffix) {
    if (partition != 0) return firstFreeSeriesNameMpi(prefix, partition, digits, suffix);
    return firstFreeSeriesName(prefix, digits, suffix);
}

namespace {
int arrayLimit(const char* name) {
    std::size_t extents[4] = {};
    if (unstructuredArrayExtents(name, extents) < 1 || extents[0] < 1) return 0;
    return static_cast<int>(extents[0] - 1);
}
}  // namespace

int cellArrayLimit() { return arrayLimit("Cxvel"); }
int faceArrayLimit() { return arrayLimit("Fflux"); }

bool numberedOutput() { return Pint(10) != 0 || Pint(15) != 0; }

int partitionNumber() { return Fint(308); }
