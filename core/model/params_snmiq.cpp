#include "core/model/case_params.h"

#include <cstring>

double NDistribution[NoNDistributions][MaxNSizes + 1];
int NCount = 0;

void resetSNMIQParams() {
    std::memset(NDistribution, 0, sizeof NDistribution);
    NDistribution[0][1] = 1.0;
    NCount = 0;
}
