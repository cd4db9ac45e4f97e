#include "gui/tests/wx_test_support.h"

#include "gui/common/gui_thread.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <clocale>

namespace {
class GuiTestApp : public wxApp {
public:
    bool OnInit() override {
        std::setlocale(LC_NUMERIC, "C");
        markGuiThread();
        // Tests delete their frames; that must not end anything.
        SetExitOnFrameDelete(false);
        // Nor may "&Quit" end the test program.
        setProgramEnd([](int) {});
        return true;
    }
};
}  // namespace

void pumpOnce() {
    wxYield();
    wxTheApp->ProcessPendingEvents();
}

bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        pumpOnce();
        if (done()) return true;
        wxMilliSleep(10);
    }
    return done();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) return 2;
    if (!wxTheApp->CallOnInit()) return 2;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
