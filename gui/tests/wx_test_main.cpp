/*
 * Starts the toolkit once for the whole test program, runs the tests inside it and shuts it down.
 * The application's main loop is not entered, so tests move events along themselves through
 * pumpOnce and pumpUntil.
 */
#include "gui/tests/wx_test_support.h"

#include "gui/common/gui_thread.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <clocale>

namespace {
class GuiTestApp : public wxApp {
public:
    bool OnInit() override {
        // OnInit runs after wxEntryStart, so this replaces a numeric locale set during toolkit
        // start; atof and snprintf then use the decimal point.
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
    // Destroy() merely schedules a frame for deletion; this call also deletes the scheduled ones.
    wxTheApp->ProcessPendingEvents();
}

bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        pumpOnce();
        if (done()) return true;
        wxMilliSleep(10);
    }
    // Last look after the 500th sleep of 10 ms.
    return done();
}

// A failed ASSERT leaves this function but not the calling test. The size checks come before the
// loops so that want is not indexed past its end.
void walkMenus(wxFrame* w, const std::vector<MenuDef>& want) {
    wxMenuBar* bar = w->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), want.size());
    for (std::size_t m = 0; m < want.size(); ++m) {
        SCOPED_TRACE(want[m].title);
        EXPECT_EQ(bar->GetMenuLabel(m), want[m].title);
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        ASSERT_EQ(items.size(), want[m].items.size());
        std::size_t i = 0;
        for (const wxMenuItem* item : items) {
            EXPECT_EQ(item->GetItemLabel(), gtkLabel(want[m].items[i].label.c_str()));
            EXPECT_EQ(item->GetId(), want[m].items[i].id);
            ++i;
        }
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must precede wxEntryStart, which uses the instance set here; wxEntryCleanup deletes it.
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) return 2;
    if (!wxTheApp->CallOnInit()) return 2;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
