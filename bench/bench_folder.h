// The scratch folder a benchmark runs its case in.
#pragma once

// Makes the folder `folderName` under the temporary directory (TMPDIR, else
// /tmp) and enters it; false when it cannot be entered.
bool enterBenchFolder(const char* folderName);
