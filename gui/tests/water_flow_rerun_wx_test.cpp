// The engineer's round in the windows: the sample channel computed at
// 10 m3/s, the discharge of groups 1 and 2 changed in the discharge editor's
// dialog, Commands > Water flow. The run must end on the water surface of a
// fresh run at the new discharge (before, it met the flow's convergence test
// at iteration 189, before its first surface update, and kept the 10 m3/s
// surface); a second Water flow with nothing changed stops at its first
// iteration.
#include "gui/tests/wx_test_support.h"
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/run/computation_guard.h"
#include "core/run/run_control.h"
#include "gui/main/discharge_box.h"
#include "gui/main/discharge_editor.h"
#include "gui/main/editor_state.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace water_flow_rerun_wx_test {

namespace {

namespace fs = std::filesystem;

dischargeBox* openBox() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<dischargeBox*>(w))
            if (!w->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(w)) return box;
    return nullptr;
}

// The sample's control at discharge q, letters YW (the windows stay open).
std::string sampleControl(double q) {
    std::ifstream in(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "control");
    std::string control, line;
    while (std::getline(in, line)) {
        if (line.rfind("F 2 ", 0) == 0) line = "F 2 YW";
        if (line.rfind("F 237 ", 0) == 0) line = line.substr(0, 8) + std::to_string(q);
        control += line + "\n";
    }
    return control;
}

// Levels of the inflow grid line of block 1.
std::vector<double> inletLevels() {
    std::vector<double> levels;
    const BlockRecord& b = BlockTable[1];
    for (int j = b.jstart - 1; j <= b.jend; ++j) levels.push_back(zval[b.istart - 1][j][nk]);
    return levels;
}

class WaterFlowRerunWx : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        fs::copy_file(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", "koosurf");
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        DischargeEditorWindow = nullptr;
        std::memset(Title, 0, sizeof Title);
        CaseFolderTest::TearDown();
    }

    // The start-up run of the sample at q, as the program makes it.
    void startUp(double q) {
        resetCaseState();
        writeFile("control", sampleControl(q));
        initial();
        ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
    }

    // Groups 1 and 2 to q m3/s through the editor's dialog.
    void setDischarge(DischargeEditorFrame* editor, const char* q) {
        for (int g = 1; g <= 2; ++g) {
            menuCommand(editor, ID_DE_GROUP1 + g - 1);
            menuCommand(editor, ID_DE_SET_VALUES);
            dischargeBox* box = openBox();
            ASSERT_NE(box, nullptr);
            box->DischargeText->SetValue(q);
            wxCommandEvent ok(wxEVT_BUTTON, dischargeBox::ID_BUTTON1);
            ok.SetEventObject(box->FindWindow(dischargeBox::ID_BUTTON1));
            box->GetEventHandler()->ProcessEvent(ok);
            ASSERT_TRUE(pumpUntil([] { return openBox() == nullptr; }));
        }
    }

    // Commands > Water flow, waiting for its end with the windows alive.
    void waterFlow() {
        menuCommand(main, ID_WATER_FLOW);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while ((computationActive() || RunState.load() != 0) && std::chrono::steady_clock::now() < deadline) {
            pumpOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(computationActive()) << "the run did not end";
    }

    std::string tail() const {
        const std::string text = log();
        return text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
    }

    KOBRUFrame* main = nullptr;
};

void expectLevels(const std::vector<double>& got, const std::vector<double>& want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t p = 0; p < want.size(); ++p) EXPECT_NEAR(got[p], want[p], tolerance) << "point " << p;
}

}  // namespace

TEST_F(WaterFlowRerunWx, DischargeEditAndWaterFlowEndOnTheFreshRunsSurface) {
    // Fresh start-up runs at the new discharges.
    startUp(15.0);
    const std::vector<double> fresh15 = inletLevels();
    startUp(5.0);
    const std::vector<double> fresh5 = inletLevels();

    startUp(10.0);
    const std::vector<double> at10 = inletLevels();
    std::memset(Title, 0, sizeof Title);
    std::strcpy(Title + 1, "Channel");
    main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
    main->Show(true);
    menuCommand(main, ID_DISCHARGE_EDITOR);
    DischargeEditorFrame* editor = DischargeEditorWindow;
    ASSERT_NE(editor, nullptr);

    const struct {
        const char* q;
        const std::vector<double>& fresh;
    } edits[] = {{"15", fresh15}, {"5", fresh5}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(std::string(edit.q) + " m3/s");
        setDischarge(editor, edit.q);
        EXPECT_DOUBLE_EQ(DischargeGroups[1].discharge, 1000.0 * std::atof(edit.q));
        waterFlow();
        EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
        const std::vector<double> levels = inletLevels();
        std::printf("%s m3/s: inlet level %.6f m after the edit, %.6f m fresh (10 m3/s: %.6f m)\n", edit.q,
                    levels[levels.size() / 2], edit.fresh[levels.size() / 2], at10[levels.size() / 2]);
        expectLevels(levels, edit.fresh, 0.002);

        // Nothing changed: the next Water flow stops at its first iteration.
        waterFlow();
        EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
        EXPECT_EQ(Iter.load(), 1) << tail();
        expectLevels(inletLevels(), levels, 1e-9);
    }
}

}  // namespace water_flow_rerun_wx_test
}  // namespace
