// The monitoring time series "timeo".
#pragma once

// Appends one line of the current monitoring period to "timeo".
void writeTimeo();
