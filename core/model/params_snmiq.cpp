#include "core/model/case_params.h"

#include <cstring>

double Diameter[MaxSedimentFractions + 2];
double FallVelocity[MaxSedimentFractions + 2];
double NDistribution[NoNDistributions][MaxNSizes + 1];
int NCount = 0;
MInflowRecord MInflow[NoMInflowRecords];
int MCount = 0;
double IList[MaxSedimentFractions + 1];
QRecord QList[MaxQRecords];
int QCount = 0;
int QRecordsChecked = 0;
char ConstituentName[MaxConstituents][ConstituentNameSize];

void resetSNMIQParams() {
    std::memset(Diameter, 0, sizeof Diameter);
    std::memset(FallVelocity, 0, sizeof FallVelocity);
    std::memset(NDistribution, 0, sizeof NDistribution);
    // The bed distribution starts with everything in size 1, so its fractions sum to 1.
    NDistribution[0][1] = 1.0;
    NCount = 0;
    // Set entry by entry because order needs -1, not 0, to mean that no data set gave the value.
    for (MInflowRecord& m : MInflow) {
        for (int s = 0; s < MInflowEntries; ++s) {
            m.order[s] = -1;
            m.value[s] = 0.0;
        }
    }
    MCount = 0;
    std::memset(IList, 0, sizeof IList);
    std::memset(QList, 0, sizeof QList);
    QCount = 0;
    QRecordsChecked = 0;
    std::memset(ConstituentName, 0, sizeof ConstituentName);
}
