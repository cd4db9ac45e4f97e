#include "core/model/case_params.h"

void resetF2Params() {}
