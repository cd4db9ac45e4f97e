// The alternative grid generator (F 488 > 0), to which Unstructure hands
// every call.
#pragma once

// Regenerates the unstructured grid. -1 when the unstructured arrays could not
// be allocated, -46 when the nested-block interface list is full; otherwise
// the value carries no meaning.
int Unstructure2();
