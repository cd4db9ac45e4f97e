// How idle OpenMP threads wait between the parallel phases of the flow loop.
//
// An outer iteration forks and joins many short parallel phases; threads that
// spin for long between them burn cores the other threads (and other programs
// on the machine) need, and on a crowded machine every phase waits for a
// descheduled spinner. So threads spin only briefly before they sleep. The
// runtime reads its wait settings once, when it is loaded, before main runs:
// the program therefore starts itself once more with the setting in its
// environment. A setting the user gives (OMP_WAIT_POLICY, GOMP_SPINCOUNT)
// stays as it is.
#pragma once

// Spin iterations before an idle thread sleeps (a few microseconds).
constexpr const char* OpenMPSpinCount = "10000";

// Called first in main. When neither variable is set, sets GOMP_SPINCOUNT to
// OpenMPSpinCount and executes the program anew with the same arguments; when
// that cannot be done the program goes on with the runtime's default.
void chooseOpenMPWait(char** argv);
