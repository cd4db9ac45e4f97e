// The discharge-group set-up of the flow subsystem, which the grid build
// calls once it has made new faces: the automatic inflow and outflow groups
// (F 314) and the faces of the groups read from the case. The flow
// subsystem installs them when it is linked (every program that computes
// flow); until then the calls do nothing.
#pragma once

using DischargeSetup = void (*)();

void installDischargeSetup(DischargeSetup defaultGroups, DischargeSetup groupAreas);

// The automatic inflow and outflow groups on the new faces.
void setUpDefaultDischargeGroups();

// The faces of every group on the new grid.
void setUpDischargeAreas();
