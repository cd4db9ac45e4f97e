// The automatic discharge groups of the F 314 data set.
#pragma once

// Sets up default discharge groups along the block sides that F 314 names
// (faces, side points, levels, and a discharge from F 237 where a group has
// none).
void defaultDischargeGroups();

// Until the automatic groups are built the call is only recorded: the number
// of calls so far, and an optional observer called on every call (tests).
int defaultDischargeGroupsCalls();
void setDefaultDischargeGroupsObserver(void (*observer)());
