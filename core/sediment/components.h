// Water-quality constituents.
#pragma once

// Transport of the constituents on the current flow field (status "Started
// components"), steady or through K 1 time steps. The result is not used.
int computeComponents();
