#include "core/input/stl_conversion.h"
#include "core/model/pending_calls.h"

// Placeholder until the STL conversion is built: the call is recorded.
int convertStlToVegdata() { return pendingCall("convertStlToVegdata"); }
