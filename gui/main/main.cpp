// Entry of the windowed program.
#include "gui/main/app.h"
#include "core/model/case_folder_lock.h"
#include "core/model/output_file.h"
#include "core/run/openmp_wait.h"

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(KOBRU3Main);

int main(int argc, char** argv) {
    chooseOpenMPWait(argv);
    ignoreFileSizeSignal();
    // The editors poll the global pointer position, which Wayland does not
    // give; a backend chosen by the user is kept.
    setenv("GDK_BACKEND", "x11", 0);
    const int code = wxEntry(argc, argv);
    // A computation thread may still be working on the case arrays: end the
    // process without running static destructors under it (nor the exit
    // handlers, so the case folder is given up here).
    releaseCaseFolder();
    std::fflush(nullptr);
    std::_Exit(code);
}
