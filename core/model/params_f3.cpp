#include "core/model/case_params.h"

void resetF3Params() {}
