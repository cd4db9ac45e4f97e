// The contour-map window and the contour range dialog in process: opening
// through the main window, menus, commands, the shared range protocol and
// the picture in the backing bitmap.
#include "gui/tests/recorded_boxes.h"
#include "gui/tests/wx_test_support.h"

#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "gui/common/canvas.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/contour_box.h"
#include "gui/views/contour_map_frame.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_variables.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Fixture for tests with real frames and dialogs. Windows share the block, level and range mode
// globals, so every test must start and end without open windows and with the range modes at 0.
class ContourMapWindowTest : public CaseFolderTest {
protected:
    BoxGridShape shape;

    // Windows left from an earlier test would take slots and answer shared commands, so their
    // absence is checked first. The title text starts at index 1; clearing the array beforehand
    // provides the terminating zero. The two widths give a grid with two blocks.
    void SetUp() override {
        CaseFolderTest::SetUp();
        ASSERT_TRUE(allWindowsGone());
        std::memset(Title, 0, sizeof Title);
        std::memcpy(Title + 1, "Weir", 4);
        shape.nx1 = 4;
        shape.nx2 = 3;
    }
    // Separate from SetUp so that a test can change the shape or parameters first, as the
    // one-block test does with nx2 = 0. Both shown flags are set so that hiding a block is visible
    // as a change.
    void build() {
        buildBoxGrid(shape);
        BlockTable[1].shown = BlockTable[2].shown = 1;
    }
    // Destroying a top-level window only marks it for deletion; the events pumped afterwards
    // delete it. The slots must be empty by then. The base class is torn down last, when no window
    // is left that could still draw from the model.
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        for (ContourMapFrame* w : ContourMapWindows) EXPECT_EQ(w, nullptr);
        std::memset(Title, 0, sizeof Title);
        ContourMapRangeMode = ContourVectorRangeMode = LongRangeMode = 0;
        CaseFolderTest::TearDown();
    }

    // Each call opens a further window in the next slot rather than returning an open one. Opening
    // also resets the shared block and range mode, so tests set these after the call.
    ContourMapFrame* open() { return static_cast<ContourMapFrame*>(openView(ViewKind::ContourMap)); }

    // The newest range dialog.
    static contourBox* dialog() {
        // New windows are appended to the list, so the last match is the newest. A dialog that has
        // been closed stays in the list until events are pumped and is skipped.
        contourBox* found = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* b = dynamic_cast<contourBox*>(w); b && !b->IsBeingDeleted()) found = b;
        return found;
    }
    // Counts with the same condition as dialog(), so a closed dialog counts as gone before its
    // memory is released.
    static int dialogs() {
        int n = 0;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* b = dynamic_cast<contourBox*>(w); b && !b->IsBeingDeleted()) ++n;
        return n;
    }
    // Sends the button event straight to the dialog, without mouse or focus. A missing button ends
    // only this helper, not the calling test. After pumping, the dialog may be on its way to
    // deletion, so fetch it again with dialog() if it might have closed.
    static void press(contourBox* box, const char* name) {
        wxWindow* button = box->FindWindow(name);
        ASSERT_NE(button, nullptr);
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        box->GetEventHandler()->ProcessEvent(e);
        pumpOnce();
    }
    // ChangeValue sets the text without sending a text event, unlike SetValue. The dialog
    // therefore sees the new text only when a button makes it read the fields.
    static void type(contourBox* box, const char* name, const char* text) {
        auto* field = dynamic_cast<wxTextCtrl*>(box->FindWindow(name));
        ASSERT_NE(field, nullptr);
        field->ChangeValue(text);
    }
};

// Builds the complete menu for a combination of four switches. The optional entries stand between
// fixed ones, so the list is put together in menu order: 23 variables without switches and 30 with
// all of them, as f236 adds three, f404 two, f433 and f277 one each.
std::vector<MenuDef> expectedMenus(bool f236, bool f404, bool f433, bool f277) {
    std::vector<ItemDef> variables = {{"Horizontal velocity", 2804}, {"Vertical velocity", 2805},
                                      {"Pressure", 2806},            {"Turbulent kinetic energy", 2808},
                                      {"Epsilon", 2809},             {"Waterlevel", 2815},
                                      {"Bed level", 2816},           {"Depth", 2814},
                                      {"Bed shear stress", 2812},    {"Bed changes", 2818}};
    if (f236) variables.push_back({"Sand slide movements", 2980});
    variables.insert(variables.end(), {{"Sediment concentration", 2817},
                                       {"Bed form height", 2819},
                                       {"Bed sediment thickness", 2820},
                                       {"Bed sediment fraction", 2822},
                                       {"Bed roughness", 2813},
                                       {"Roughness to depth ratio", 2946},
                                       {"Bed cohesion", 3105}});
    if (f236) variables.push_back({"Groundwater level", 2982});
    variables.insert(variables.end(), {{"Froude number", 2981},
                                       {"Turbulent diffusion", 2807},
                                       {"Bedchange this dt", 2987},
                                       {"Secondary currents", 2989},
                                       {"Pressure correction", 2285}});
    if (f236) variables.push_back({"Safety factor", 2990});
    if (f404) variables.push_back({"Bedchange history", 2986});
    if (f404) variables.push_back({"Secondary current history", 2988});
    if (f433) variables.push_back({"Tracer", 3104});
    if (f277) variables.push_back({"Bed change defect", 2821});
    variables.push_back({"Porosity", 3106});
    std::vector<ItemDef> sizes = {{"Sum", 3099}};
    // Size n has the id 2990 + n, so the twenty sizes use 2991 to 3010. The id 2990 itself belongs
    // to "Safety factor", and "Sum" has an id outside this row.
    for (int n = 1; n <= 20; ++n) sizes.push_back({std::to_string(n), 2990 + n});
    return {
        {"File", {{"&Save 2D ParaView file", 10012}, {"&Quit", 10004}}},
        {"Grid", {{"Show", 1135}, {"Hide", 1136}, {"Block1", 1140}, {"Block2", 1141}}},
        {"Scale", {{"Enlarge\tPgUp", 1100}, {"Shrink\tPgDn", 1101}, {"Values", 1102}, {"Line thickness", 4001}}},
        {"Move", {{"Left\tLeft", 1130}, {"Right\tRight", 1131}, {"Up\tUp", 1132}, {"Down\tDown", 1133}}},
        {"Variable", variables},
        {"&Level",
         {{"Bed\tCtrl-B", 10204},
          {"Surface\tCtrl-S", 10205},
          {"Up\t+", 10206},
          {"Down\t-", 10207},
          {"Bed/Surface", 10208},
          {"Top bed layer", 3100},
          {"Lowest bed layer", 3101},
          {"Bed layer +", 3102},
          {"Bed layer -", 3103}}},
        {"&Timer",
         {{"Update window \tu", 10221},
          {"Update every 1 second\t1", 10217},
          {"Update every 10 seconds", 10218},
          {"Update every 100 seconds", 10219},
          {"Stop automatic updates \ts", 10220}}},
        {"Sediment size", sizes},
    };
}
}  // namespace

TEST_F(ContourMapWindowTest, OpensThroughTheViewsItemAndResetsTheSharedChoices) {
    build();
    KOBRUFrame* mainWindow = new KOBRUFrame(nullptr, "KOBRU 2wx main window case Weir");
    // The three globals get values that opening would not produce, so it shows which ones the
    // opener resets: mode and block are, the shown flag is not.
    ContourMapRangeMode = 1;
    ContourMapBlock = 2;
    BlockTable[1].shown = 0;
    menuCommand(mainWindow, ID_CONTOUR_MAP);
    ContourMapFrame* w = ContourMapWindows[0];
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetTitle(), "KOBRU 2wx contour map case Weir, win 0");
    EXPECT_TRUE(w->IsShown());
    // Only a lower limit, as the number of redraws during opening is not what this test fixes.
    EXPECT_GE(w->redrawCount(), 1);
    EXPECT_EQ(ContourMapRangeMode, 0);
    EXPECT_EQ(ContourMapBlock, 1);
    EXPECT_EQ(BlockTable[1].shown, 0) << "the shown flags stay";
    EXPECT_EQ(w->VariableLetter, 'v');
    EXPECT_EQ(w->LineThickness, 1);
    EXPECT_EQ(w->BedLayer, 1);
    EXPECT_EQ(w->SedimentSize, 1);
    EXPECT_EQ(w->SubLetter, 0);
    // Zoom and offsets: fitted to the client area by the opener (ViewOpeningTest).
    EXPECT_TRUE(w->fitsOnResize());
    EXPECT_EQ(w->GridShown, 1);
}

TEST_F(ContourMapWindowTest, MenuWalk) {
    build();
    // Each switch is off, on alone, and on together with the others, so an entry tied to the wrong
    // switch shows up.
    const struct {
        int f236, f404, f433, f277;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        // Packs the switches into one decimal number for the failure message: 100 means that only
        // f404 is on.
        SCOPED_TRACE(c.f236 * 1000 + c.f404 * 100 + c.f433 * 10 + c.f277);
        Fint(236, 1) = c.f236;
        Fint(404, 1) = c.f404;
        Fint(433, 1) = c.f433;
        Fint(277) = c.f277;
        // A new window for each case, opened after the switches are set. It is closed and waited
        // for at the end of the loop, so every case starts without windows.
        ContourMapFrame* w = open();
        ASSERT_NE(w, nullptr);
        const auto want = expectedMenus(c.f236 > 0, c.f404 > 0, c.f433 > 0, c.f277 > 0);
        walkMenus(w, want);
        menuCommand(w, ID_VIEW_QUIT);
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

TEST_F(ContourMapWindowTest, CommandsChangeOneValueAndRedrawOnce) {
    // Three fractions, fewer than the twenty entries of the size menu, so that choosing a higher
    // entry has to be clamped.
    nfractions = 3;
    Fint(236, 1) = 1;
    Fint(404, 1) = 1;
    Fint(433, 1) = 1;
    build();
    ContourMapFrame* w = open();
    ASSERT_NE(w, nullptr);
    RecordingCanvas rec;
    w->setRecorder(&rec);
    // Runs a command and demands an exact number of redraws. A command that redraws twice, or that
    // forgets to, fails here even when the value itself is right.
    auto run = [&](int id, int redraws) {
        const long before = w->redrawCount();
        menuCommand(w, id);
        EXPECT_EQ(w->redrawCount(), before + redraws) << id;
    };

    // Levels (shared) with their bounds.
    const struct {
        int start, id, want;
    } levels[] = {{2, ID_CONTOUR_LEVEL_SURFACE, nk}, {nk, ID_CONTOUR_LEVEL_UP, nk}, {nk, ID_CONTOUR_LEVEL_DOWN, nk - 1},
                  {2, ID_CONTOUR_LEVEL_BED, 1},      {1, ID_CONTOUR_LEVEL_DOWN, 1}, {1, ID_CONTOUR_LEVEL_UP, 2},
                  {2, ID_CONTOUR_LEVEL_BED_SURFACE, nk}, {nk, ID_CONTOUR_LEVEL_BED_SURFACE, 1}};
    // The start level is written directly, so the rows do not depend on each other. Levels stay
    // within 1 to nk, and a command at its limit still redraws once. The switch between bed and
    // surface goes to nk from any lower level listed and to 1 from nk.
    for (const auto& l : levels) {
        SCOPED_TRACE(l.id);
        DisplayLevel = l.start;
        run(l.id, 1);
        EXPECT_EQ(DisplayLevel, l.want);
    }

    // Bed layers with two and with five layers.
    const struct {
        int layers, start, id, want;
    } bedLayers[] = {{2, 0, ID_CONTOUR_TOP_BED_LAYER, 1}, {2, 1, ID_CONTOUR_BED_LAYER_UP, 1},
                     {2, 0, ID_CONTOUR_BED_LAYER_DOWN, 0}, {2, 1, ID_CONTOUR_LOWEST_BED_LAYER, 0},
                     {5, 1, ID_CONTOUR_BED_LAYER_UP, 2},  {5, 3, ID_CONTOUR_BED_LAYER_UP, 4},
                     {5, 4, ID_CONTOUR_BED_LAYER_UP, 4}};
    // Layers count from 0 at the bottom, so the highest is the number of layers less one: with
    // five layers, up leads from 3 to 4 and then stays at 4. With two layers only 0 and 1 exist.
    for (const auto& b : bedLayers) {
        SCOPED_TRACE(b.layers * 100 + b.id);
        Fint(134) = b.layers;
        w->BedLayer = b.start;
        run(b.id, 1);
        EXPECT_EQ(w->BedLayer, b.want);
    }
    // Back to two layers, because the following redraws use the parameter too.
    Fint(134) = 2;

    // Sizes clamped to the three fractions; every redraw publishes the settings.
    run(ID_CONTOUR_SIZE_FIRST + 6, 1);
    EXPECT_EQ(w->SedimentSize, 3);
    EXPECT_EQ(DisplaySize.load(), 3);
    EXPECT_EQ(DisplayLayer.load(), w->BedLayer);
    // The sum is kept as size 0, below the first fraction. The first size entry stands for
    // fraction 1, so one entry further gives 2, and six further would be 7, which was clamped to
    // 3.
    run(ID_CONTOUR_SIZE_SUM, 1);
    EXPECT_EQ(w->SedimentSize, 0);
    EXPECT_EQ(DisplaySize.load(), 0);
    run(ID_CONTOUR_SIZE_FIRST + 1, 1);
    EXPECT_EQ(w->SedimentSize, 2);

    // The window opens with thickness 1, so three commands run through the whole cycle: 2, 3 and
    // back to 1.
    for (int want : {2, 3, 1}) {
        run(ID_CONTOUR_LINE_THICKNESS, 1);
        EXPECT_EQ(w->LineThickness, want);
    }

    // Variables and the 'Z' sub-codes.
    DisplaySubLetter = 0;
    // The rows build on each other, so their order matters. The tracer sets the window's sub-code
    // to 104 but leaves the shared one at 100 from the row before. Plain letters such as 'u' and
    // 'z' change neither, so both keep the last value given.
    const struct {
        int id;
        char letter;
        int sub, displaySub;
    } variables[] = {{2990, 'Z', 101, 101}, {2988, 'Z', 100, 100}, {3104, 'Z', 104, 100},
                     {2804, 'u', 104, 100}, {2990, 'Z', 101, 101}, {2816, 'z', 101, 101}};
    for (const auto& v : variables) {
        SCOPED_TRACE(v.id);
        run(v.id, 1);
        EXPECT_EQ(w->VariableLetter, v.letter);
        EXPECT_EQ(DisplayLetter, v.letter);
        EXPECT_EQ(w->SubLetter, v.sub);
        EXPECT_EQ(DisplaySubLetter.load(), v.displaySub);
    }
    // The safety factor is chosen again after other variables, to check that the picture follows
    // the letter and sub-code together and not a leftover of the tracer.
    menuCommand(w, 2990);
    ASSERT_FALSE(rec.primitives().empty());
    bool safety = false;
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix and
    // leaves the numbers in the caption open.
    for (const auto& p : rec.primitives()) safety = safety || p.text.rfind("Safety factor, min:", 0) == 0;
    EXPECT_TRUE(safety) << "tracer, velocity, safety factor: the safety factor shows";

    // The window lives until TearDown while the recorder is a local variable, so it must be
    // detached before the test returns.
    w->setRecorder(nullptr);
}

TEST_F(ContourMapWindowTest, VariablesWithoutTheirDataAndBlock2OfOneBlockDoNothing) {
    // Zero columns for the second block leave a grid with one block, although build() sets the
    // shown flag of both.
    shape.nx2 = 0;
    Fint(236, 1) = 1;  // lists "Groundwater level"; its array needs F 262
    Fint(153) = 0;
    build();
    ContourMapFrame* w = open();
    ASSERT_NE(w, nullptr);
    // A letter that none of the tried commands selects. If one of them were accepted, the letter
    // or the redraw count would change.
    w->VariableLetter = 'z';
    // The entries are checked for having no effect at all: no redraw, same letter, same block. The
    // cast gives the list a single element type, which a braced list in a range loop needs.
    for (int id : {3105, /* cohesion, F 385 0 */ 3106, /* porosity, F 115 0 */ 2285, /* pressure correction */
                   2982, /* groundwater level */ static_cast<int>(ID_CONTOUR_BLOCK2)}) {
        SCOPED_TRACE(id);
        const long before = w->redrawCount();
        menuCommand(w, id);
        EXPECT_EQ(w->redrawCount(), before);
        EXPECT_EQ(w->VariableLetter, 'z');
        EXPECT_EQ(ContourMapBlock, 1);
        EXPECT_EQ(BlockTable[1].shown, 1);
    }
}

TEST_F(ContourMapWindowTest, Block2HidesBlock1ForEveryContourMapUntilChosenAgain) {
    build();
    ContourMapFrame* first = open();
    ASSERT_NE(first, nullptr);
    // Choosing a block shows it and hides the other one. The flags belong to the model, so this
    // reaches every contour map and not just the window that got the command.
    menuCommand(first, ID_CONTOUR_BLOCK2);
    EXPECT_EQ(ContourMapBlock, 2);
    EXPECT_EQ(BlockTable[1].shown, 0);
    EXPECT_EQ(BlockTable[2].shown, 1);
    // A new window sets the chosen block back to 1 but leaves the flags alone. Block 1 is then
    // chosen and hidden at once, until the Block1 command shows it again.
    ContourMapFrame* second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->SlotIndex, 1);
    EXPECT_EQ(ContourMapBlock, 1);
    EXPECT_EQ(BlockTable[1].shown, 0);
    menuCommand(second, ID_CONTOUR_BLOCK1);
    EXPECT_EQ(BlockTable[1].shown, 1);
    EXPECT_EQ(BlockTable[2].shown, 0);
}

TEST_F(ContourMapWindowTest, RangeDialogServesTheWaitingKinds) {
    build();
    // Three windows, so that the redraw by slot 0 can be told apart from the window that asked for
    // the dialog, which is slot 2.
    ContourMapFrame* slot0 = open();
    open();
    ContourMapFrame* slot2 = open();
    ASSERT_NE(slot2, nullptr);
    ASSERT_EQ(slot2->SlotIndex, 2);

    // The dialog's look: fields with "%g" of the range, labels, buttons.
    ContourMax = 12.5;
    ContourMin = -0.25;
    ContourMapRangeMode = 1;  // a drawing would otherwise recompute the range
    // The command marks its kind as waiting by setting the mode to -1. In these tests mode 0 means
    // a computed range and mode 1 a typed one that stays fixed.
    menuCommand(slot2, ID_CONTOUR_VALUES);
    EXPECT_EQ(ContourMapRangeMode, -1);
    contourBox* box = dialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTitle(), "Give contours in meters");
    EXPECT_EQ(box->GetName(), "Give contours");
    EXPECT_EQ(box->GetId(), 2);
    EXPECT_EQ(box->GetClientSize(), wxSize(307, 267));
    // Controls are found by window name, which ties these names to the dialog. The values 12.5 and
    // -0.25 are exact in binary, so "%g" gives the short text.
    const struct {
        const char* name;
        const char* text;
        wxPoint at;
    } controls[] = {{"ID_TEXTCTRL1", "12.5", {168, 72}},       {"ID_TEXTCTRL2", "-0.25", {168, 112}},
                    {"ID_STATICTEXT1", "max. contour", {72, 72}}, {"ID_STATICTEXT2", "min. contour", {72, 112}},
                    {"ID_BUTTON1", "Automatic", {40, 208}},     {"ID_BUTTON2", "Cancel", {185, 208}},
                    {"ID_BUTTON3", "Interpolate", {120, 160}}};
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        wxWindow* control = box->FindWindow(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetPosition(), c.at);
        // A text field is compared by its content, the labels and buttons by their label.
        if (auto* field = dynamic_cast<wxTextCtrl*>(control))
            EXPECT_EQ(field->GetValue(), c.text);
        else
            EXPECT_EQ(control->GetLabel(), c.text);
    }

    // A field that holds no number as typed is refused in a box: the range
    // stays and the dialog waits for a correction.
    RecordedBoxes boxes;
    // The upper value is valid and the lower one is not. Neither may be stored: both fields have
    // to be read successfully before the range changes, or a refused entry would leave half a
    // range.
    type(box, "ID_TEXTCTRL1", "5");
    type(box, "ID_TEXTCTRL2", "1abc");
    press(box, "ID_BUTTON3");
    EXPECT_EQ(ContourMax, 12.5);
    EXPECT_EQ(ContourMin, -0.25);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Give contours in meters, field min. contour: the value \"1abc\" is not a number (a "
                              "number ends at a blank or the line end)");
    EXPECT_EQ(ContourMapRangeMode, -1);
    ASSERT_EQ(dialogs(), 1);

    // "Interpolate" with 5 and 1: slot 0 redraws at once, then mode 1.
    type(box, "ID_TEXTCTRL2", "1");
    // The upper field still holds the 5 typed before the refusal. Both counts are taken right
    // before the button, so that redraws from opening the windows do not enter.
    const long before0 = slot0->redrawCount(), before2 = slot2->redrawCount();
    RecordingCanvas rec0;
    // The recorder is attached only around this one button, so its texts come from the redraw that
    // "Interpolate" causes.
    slot0->setRecorder(&rec0);
    press(box, "ID_BUTTON3");
    slot0->setRecorder(nullptr);
    // Slot 0 drew while its kind still waited: with the typed range, not a computed one.
    bool typed = false;
    // The water surface of the box is flat, so a computed range could not give 1 to 5. This text
    // proves that the typed range was in place before slot 0 drew.
    for (const auto& p : rec0.primitives())
        typed = typed || p.text == "Water elevation, min: 1.000000 m, max 5.000000 m";
    EXPECT_TRUE(typed);
    EXPECT_EQ(ContourMax, 5);
    EXPECT_EQ(ContourMin, 1);
    EXPECT_EQ(slot0->redrawCount(), before0 + 1);
    // The asking window is not redrawn; it keeps its old picture until its next redraw.
    EXPECT_EQ(slot2->redrawCount(), before2);
    EXPECT_EQ(ContourMapRangeMode, 1);
    ASSERT_TRUE(pumpUntil([] { return dialogs() == 0; }));

    // An empty upper field and a number beyond the doubles are refused too
    // (they were read as 0); "Cancel" then leaves the range.
    menuCommand(slot2, ID_CONTOUR_VALUES);
    // Both fields are wrong here, and the upper one is reported first. Only after it is corrected
    // to 7 does the next attempt report the lower one, so each press gives one message.
    type(dialog(), "ID_TEXTCTRL1", "");
    type(dialog(), "ID_TEXTCTRL2", "1e999");
    press(dialog(), "ID_BUTTON3");
    EXPECT_EQ(boxes.texts.back(), "Give contours in meters, field max. contour: the field is empty");
    type(dialog(), "ID_TEXTCTRL1", "7");
    press(dialog(), "ID_BUTTON3");
    EXPECT_EQ(boxes.texts.back(), "Give contours in meters, field min. contour: the value \"1e999\" is not a number "
                                  "(beyond the largest number, 1.8e308)");
    EXPECT_EQ(ContourMax, 5);
    EXPECT_EQ(ContourMin, 1);
    // The 7 typed above is dropped: the checks before this button already show 5 and 1, and
    // nothing is stored on leaving.
    press(dialog(), "ID_BUTTON2");
    ASSERT_TRUE(pumpUntil([] { return dialogs() == 0; }));

    // "Automatic" returns only waiting kinds; one dialog serves both kinds.
    ContourMapRangeMode = -1;
    // The modes are arranged by hand around the two commands: before the button is pressed,
    // contour map and long range wait with -1, while the vector kind has a fixed range, mode 1.
    LongRangeMode = 1;
    // Each command opens a dialog of its own, even when one is already open.
    menuCommand(slot2, ID_CONTOUR_VALUES);
    menuCommand(slot0, ID_CONTOUR_VALUES);
    ASSERT_EQ(dialogs(), 2);
    LongRangeMode = -1;
    ContourVectorRangeMode = 1;
    const long auto0 = slot0->redrawCount();
    // The newest dialog answers for every waiting kind, whichever window opened it: -1 becomes 0,
    // while the 1 of the vector kind stays. Slot 0 redraws once.
    press(dialog(), "ID_BUTTON1");
    EXPECT_EQ(ContourMapRangeMode, 0);
    EXPECT_EQ(LongRangeMode, 0);
    EXPECT_EQ(ContourVectorRangeMode, 1);
    EXPECT_EQ(slot0->redrawCount(), auto0 + 1);
    ASSERT_TRUE(pumpUntil([] { return dialogs() == 1; }));
    // The other dialog finds nobody waiting; its "Cancel" resets every kind, no redraw.
    const long cancel0 = slot0->redrawCount();
    // Nothing is waiting any more, yet "Cancel" also returns the vector kind from 1 to 0. It is
    // therefore not neutral: a fixed range goes back to automatic.
    press(dialog(), "ID_BUTTON2");
    EXPECT_EQ(ContourMapRangeMode, 0);
    EXPECT_EQ(LongRangeMode, 0);
    EXPECT_EQ(ContourVectorRangeMode, 0);
    EXPECT_EQ(slot0->redrawCount(), cancel0);
    ASSERT_TRUE(pumpUntil([] { return dialogs() == 0; }));

    // The close box runs no button: the kind keeps waiting and keeps the range.
    menuCommand(slot2, ID_CONTOUR_VALUES);
    // Closing by the frame leaves the mode at -1, unlike the buttons, which end the waiting.
    dialog()->Close();
    ASSERT_TRUE(pumpUntil([] { return dialogs() == 0; }));
    EXPECT_EQ(ContourMapRangeMode, -1);
    ContourMin = 2;
    ContourMax = 3;
    // A redraw in mode -1 must use the range as it stands. The values 2 and 3 would be replaced if
    // the range were computed again.
    menuCommand(slot2, ID_VIEW_UPDATE_WINDOW);
    EXPECT_EQ(ContourMin, 2);
    EXPECT_EQ(ContourMax, 3);
}

TEST_F(ContourMapWindowTest, PictureInTheBackingBitmap) {
    build();
    ContourMapFrame* w = open();
    ASSERT_NE(w, nullptr);
    // Waits until the window is really on screen, because its client area may get its final size
    // only then.
    ASSERT_TRUE(pumpUntil([&] { return w->IsShownOnScreen(); }));
    // Raises the line thickness from 1 to 2, which makes it surer that the sampled pixels lie on
    // the lines.
    menuCommand(w, ID_CONTOUR_LINE_THICKNESS);
    menuCommand(w, ID_VIEW_UPDATE_WINDOW);
    const int H = w->ClientHeight, W = w->ClientWidth;
    EXPECT_EQ(wxSize(W, H), w->GetClientSize()) << "the client area is measured";
    // The bitmap is copied into an image because single pixels can be read there. The height is
    // checked before sampling, since the positions count from the lower edge and must lie inside
    // the image.
    const wxImage img = w->backing().bitmap().ConvertToImage();
    ASSERT_EQ(img.GetHeight(), H);
    // Accepts a difference below 40 in each channel, to allow for the colour depth of the display.
    // For navy, blue may run from 89 to 167, so navy and dark red cannot be confused.
    auto near = [&](int x, int y, int r, int g, int b) {
        return std::abs(img.GetRed(x, y) - r) < 40 && std::abs(img.GetGreen(x, y) - g) < 40 &&
               std::abs(img.GetBlue(x, y) - b) < 40;
    };
    // The samples lie at x = 50, halfway along the legend lines. The highest line is 18 pixels
    // above the lowest.
    EXPECT_TRUE(near(50, H - 170, 0, 0, 128)) << "navy legend line, lowest";
    EXPECT_TRUE(near(50, H - 188, 128, 0, 0)) << "dark red legend line, highest";
    EXPECT_TRUE(near(25, H - 100, 128, 0, 0)) << "scale bar";
    EXPECT_TRUE(near(W - 5, 5, 255, 255, 255)) << "white background";

    // Letters cannot be compared reliably as pixels, so the texts are taken from a second redraw
    // through a recorder.
    RecordingCanvas rec;
    w->setRecorder(&rec);
    menuCommand(w, ID_VIEW_UPDATE_WINDOW);
    w->setRecorder(nullptr);
    std::vector<std::string> texts;
    for (const auto& p : rec.primitives())
        if (p.kind == RecordingCanvas::Kind::Text) texts.push_back(p.text);
    ASSERT_FALSE(texts.empty());
    // The level text is searched among all texts, wherever it stands, and must name the shared
    // level that the window has just drawn.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Block 1, level " + std::to_string(DisplayLevel)), texts.end());
}
