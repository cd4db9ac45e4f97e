// Placeholder. Stops the run: the monitoring file timeo of the timei periods.
#include "core/results/timeo_file.h"
#include "core/model/pending_calls.h"

void writeTimeo() { notAvailable("writeTimeo", 0, "monitoring file timeo"); }
