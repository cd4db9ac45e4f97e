// Dredging and dumping (F 386): the operations of the "bagger" file and the
// bed changes and sediment sources they make during a sediment run.
#pragma once

// Reads "bagger" while no operation has been read (LastBaggerT -1), then
// applies to the bed the share of the current time step of every operation
// under way (strictly between its start and end time) and appends the moved
// volume to "bag_res". A bad file ends the process with its message.
void dredging();
