/*
 * Finds the next free number of a file series by building each name and trying to open it for
 * reading until that fails. The search starts at a program-wide floor, which a SeriesFloor sets
 * while it lives and then puts back, so nested floors must end in reverse order.
 */
#include "core/model/series.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
std::atomic<int> floorNumber{0};
}  // namespace

// Stores the clamped floor and fetches the previous one in a single step; -5 becomes 0.
SeriesFloor::SeriesFloor(int floor) : before_(floorNumber.exchange(std::clamp(floor, 0, SeriesLastNumber))) {}

SeriesFloor::~SeriesFloor() { floorNumber.store(before_); }

int seriesFloor() { return floorNumber.load(); }

std::string seriesName(const std::string& prefix, int digits, int number, const std::string& suffix) {
    char num[32];
    if (digits > 0)
        std::snprintf(num, sizeof num, "%0*d", digits, number);
    else
        std::snprintf(num, sizeof num, "%d", number);
    return prefix + num + suffix;
}

int firstFreeSeriesNumber(const std::string& prefix, int digits, const std::string& suffix) {
    for (int n = floorNumber.load(); n <= SeriesLastNumber; ++n) {
        std::FILE* f = std::fopen(seriesName(prefix, digits, n, suffix).c_str(), "r");
        // A file that exists but cannot be read also counts as free.
        if (!f) return n;
        std::fclose(f);
    }
    return SeriesLastNumber;
}

std::string firstFreeSeriesName(const std::string& prefix, int digits, const std::string& suffix) {
    return seriesName(prefix, digits, firstFreeSeriesNumber(prefix, digits, suffix), suffix);
}

std::string firstFreeSeriesNameMpi(const std::string& prefix, int partition, int digits,
                                   const std::string& suffix) {
    return firstFreeSeriesName(prefix + "mpi" + std::to_string(partition) + ".", digits, suffix);
}
