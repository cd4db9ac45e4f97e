// Case inputs that complete a grid read from files: the bed roughness.
#pragma once

// Sets the bed roughness of every grid column from F 16 and the optional
// file "bedrough".
void readBedrough();
