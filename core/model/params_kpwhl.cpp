#include "core/model/case_params.h"

void resetKPWHLParams() {}
