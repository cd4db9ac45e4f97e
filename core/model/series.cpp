#include "core/model/series.h"

#include <cstdio>

std::string seriesName(const std::string& prefix, int digits, int number, const std::string& suffix) {
    char num[32];
    if (digits > 0)
        std::snprintf(num, sizeof num, "%0*d", digits, number);
    else
        std::snprintf(num, sizeof num, "%d", number);
    return prefix + num + suffix;
}

std::string firstFreeSeriesName(const std::string& prefix, int digits, const std::string& suffix) {
    for (int n = 0; n <= SeriesLastNumber; ++n) {
        std::string name = seriesName(prefix, digits, n, suffix);
        std::FILE* f = std::fopen(name.c_str(), "r");
        if (!f) return name;
        std::fclose(f);
    }
    return seriesName(prefix, digits, SeriesLastNumber, suffix);
}

std::string firstFreeSeriesNameMpi(const std::string& prefix, int partition, int digits,
                                   const std::string& suffix) {
    return firstFreeSeriesName(prefix + "mpi" + std::to_string(partition) + ".", digits, suffix);
}
