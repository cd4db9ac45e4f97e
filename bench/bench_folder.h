// The scratch folder a benchmark runs its case in.
#pragma once

#include <filesystem>

// Makes the folder `folderName` under the temporary directory (TMPDIR, else
// /tmp) and enters it; false when it cannot be entered.
bool enterBenchFolder(const char* folderName);

// A folder the user did not name: left and removed with everything in it
// when this goes out of scope (an empty path leaves the folder alone).
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() = default;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();
};
