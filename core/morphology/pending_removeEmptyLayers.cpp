// Placeholder. Stops the run when the bed cell has a layer thinner than 1e-10 to merge; silent otherwise.
#include "core/morphology/bed_layers.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

int removeEmptyLayers(int b) {
    bool empty = false;
    if (BSedDistrib && BlayerTop && b >= 1 && b <= NoBedCells)
        for (int l = 0; l <= BlayerTop[b] && l < Fint(134) && !empty; ++l)
            empty = BlayerTop[b] > 0 && BSedDistrib[l] && BSedDistrib[l][0][b] < 1e-10;
    if (empty) return notAvailable("removeEmptyLayers", 0, "merging of empty bed layers (F 134 %d)", Fint(134));
    return pendingCall("removeEmptyLayers");
}
