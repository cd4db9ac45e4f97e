// Placeholder: the bed forms and roughness keep their values.
#include "core/sediment/bed_forms.h"
#include "core/model/pending_calls.h"

void bedFormsReference(int, const BedFormInputs&) { pendingCall("bedFormsReference"); }
