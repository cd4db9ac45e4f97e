// Placeholder. Stops the run: the triangle-cell report of F 235 with F 1 D.
#include "core/flow/bugtrap.h"
#include "core/model/pending_calls.h"

void bugtrapTrekant(int, int) { notAvailable("bugtrapTrekant", 0, "triangle-cell report F 235 with F 1 D"); }
