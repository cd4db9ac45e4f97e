#include "core/model/case_params.h"

#include <cstring>

double G3Level[MaxG3Levels + 1];
double G3FirstValue = 0;
int G3Flag = 0;
G13Record G13List[MaxG13 + 1];
int G13Count = 0;

void resetGParams() {
    std::memset(G3Level, 0, sizeof G3Level);
    for (int k = 1; k <= 11; ++k) G3Level[k] = (k - 1) * 0.1;
    G3FirstValue = 0;
    G3Flag = 0;
    std::memset(G13List, 0, sizeof G13List);
    G13Count = 0;
}
