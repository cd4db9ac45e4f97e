/*
 * Enters a named folder under the temporary directory, and removes a scratch folder when its owner
 * goes out of scope.
 */
#include "bench_folder.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

bool enterBenchFolder(const char* folderName) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / folderName;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The creation error is not examined; entering the folder decides the result.
    return chdir(folder.c_str()) == 0;
}

ScratchFolder::~ScratchFolder() {
    if (path.empty()) return;
    std::error_code ignored;
    // Steps out first, so the process is not left in a deleted directory.
    std::filesystem::current_path(path.parent_path(), ignored);
    std::filesystem::remove_all(path, ignored);
}
