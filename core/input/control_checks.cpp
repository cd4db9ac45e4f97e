#include "core/input/control_checks.h"

void checkControlFirstGroup() {}
void checkControlSecondGroup() {}
