/*
 * Resets the process-wide case in a fixed order: the arrays are released first, then the data-set
 * defaults return, then the remaining run state is cleared one global at a time.
 */
#include "bench_case.h"

#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/sediment_inflow_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cstring>

void resetBenchCase() {
    releaseCaseArrays();
    setCaseDefaults();
    std::memset(Title, 0, sizeof Title);
    StatusText.set("");
    ActivityText.set("");
    PauseFlag = 0;
    GridInMemory = 0;
    stimet = 0.0;
    Iter = 0;
    SurfaceUpdated = 0;
    resetSedimentInflowState();
}
