/*
 * Owns the one copy of the case parameters and turns a data-set code into a pointer into it after
 * a range check.
 */
#include "core/model/case_params.h"

CaseParameterTable Params;
char Title[TitleSize];
bool W1Read = false;

DataSetValues* dataSetValues(char letter, int number) {
    // Number 0 passes, as each array has Max + 1 elements: F 551 is found, F 552 gives nullptr.
    if (number < 0) return nullptr;
    switch (letter) {
    case 'F': return number <= MaxFNumber ? &Params.F[number] : nullptr;
    case 'G': return number <= MaxGNumber ? &Params.G[number] : nullptr;
    case 'K': return number <= MaxKNumber ? &Params.K[number] : nullptr;
    case 'P': return number <= MaxPNumber ? &Params.P[number] : nullptr;
    case 'W': return number <= MaxWNumber ? &Params.W[number] : nullptr;
    default: return nullptr;
    }
}
