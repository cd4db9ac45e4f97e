// Placeholder. Stops the run: the velocities of blocked slide-block cells (F 289, 4th value).
#include "core/flow/pressure_correction.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void blockedCellVelocities() {
    notAvailable("blockedCellVelocities", 0, "blocked slide-block cells F 289 (4th value %d)", Fint(289, 4));
}
