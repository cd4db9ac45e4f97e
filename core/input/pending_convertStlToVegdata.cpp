// Placeholder. Stops the run: run letter P and the window's "Convert STL to vegdata".
#include "core/input/stl_conversion.h"
#include "core/model/pending_calls.h"

int convertStlToVegdata() {
    return notAvailable("convertStlToVegdata", -2, "run letter P (convert the STL file to vegdata)");
}
