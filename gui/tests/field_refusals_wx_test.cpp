// Every numeric field of every dialog, in process on the real core, over the
// shared list of values that are not numbers (a decimal comma, "nan", "NA",
// "#N/A", "-", "1e400", digits of another script), an empty field and "1 000":
// OK refuses the value in a box that names the dialog and the field, changes
// nothing and leaves the dialog open. Numbers in every form read as typed.
// "1,5" was read as 1 in each of them: a discharge of 1 m3/s, a bed level 0.
#include "gui/tests/recorded_boxes.h"
#include "gui/tests/wx_test_support.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "gui/main/coordinate_box.h"
#include "gui/main/discharge_box.h"
#include "gui/main/editor_state.h"
#include "gui/main/geodata_box.h"
#include "gui/main/grid_box.h"
#include "gui/main/grid_editor_state.h"
#include "gui/main/grid_scale_box.h"
#include "gui/views/contour_box.h"
#include "gui/views/contour_range.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/typed_values.h"

#include <wx/app.h>
#include <wx/textctrl.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace field_refusals_wx_test {

// A dialog under test: how to open it, its OK button, its numeric fields, and
// a snapshot of what its OK changes.
struct Field {
    // The wording the refusal must carry after ", field ", so it has to match the dialog's own
    // text letter for letter.
    const char* label;
    // True where the field takes a real number: the whole expected refusal is then compared. A
    // whole-number field need only say "is not a number", except on empty input, where both kinds
    // give the same text.
    bool real;
    // Looks the control up in a window just opened by the same row. The table's static_casts hold
    // only if the row's `open` returns that very class.
    std::function<wxTextCtrl*(wxWindow*)> control;
};

// Whether the log holds the line "Window: HH:MM:SS <text>": a refusal logged
// with the clock time, as every line a window writes.
bool loggedByTheWindow(const std::string& text) {
    // Read anew from the working directory at every call, so lines written since the last call are
    // seen. With no file the text is empty and the answer false.
    std::ifstream in("ravavu");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newline in the search means the text must end its line. Every occurrence is tried, one
    // character further on each time, since an earlier one may stand without the window's head.
    for (std::size_t at = log.find(text + "\n"); at != std::string::npos; at = log.find(text + "\n", at + 1)) {
        const std::size_t start = log.rfind('\n', at);
        // The head is what stands between the previous newline and the text. With no newline
        // before it the text is on the log's first line, and the head starts at 0.
        const std::string head = log.substr(start == std::string::npos ? 0 : start + 1,
                                            at - (start == std::string::npos ? 0 : start + 1));
        // "Window: " fills positions 0 to 7 and the time 8 to 15, so in "Window: 09:05:30 " the
        // colons are at 10 and 13 and the blank at 16, 17 characters in all. The digits themselves
        // are not checked.
        if (head.size() == 17 && head.compare(0, 8, "Window: ") == 0 && head[10] == ':' && head[13] == ':' &&
            head[16] == ' ')
            return true;
    }
    return false;
}

// A field of the range dialog, found by its name.
wxTextCtrl* rangeField(wxWindow* dialog, const char* name) { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(name)); }

// One row of the table. `ok` is the id of the button event sent to the window, and `state` reads
// the globals that OK writes, so that equal vectors before and after mean nothing was changed.
struct Dialog {
    const char* name;
    std::function<wxTopLevelWindow*()> open;
    long ok;
    std::vector<Field> fields;
    std::function<std::vector<double>()> state;
};

// Gives every test the same small grid and known values in the globals the dialogs edit, and
// removes whatever windows a test leaves behind.
class FieldRefusals : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        // TearDown and open() walk the global window list, so a window left by an earlier test
        // would be mixed with this test's own.
        ASSERT_TRUE(allWindowsGone());
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 3;
        buildBoxGrid(s);
        ensureDischargeGroups();
        CurrentDischargeGroup = 1;
        DischargeGroups[1].discharge = 2500.0;
        // None of these five is 0 or 1, so "1,5" cut to 1, or "-" taken as 0, would show in the
        // snapshot.
        GeodataLevel = 1.25;
        GeodataScaleMax = 9.0;
        GeodataScaleMin = -1.0;
        ContourMax = 12.5;
        ContourMin = -0.25;
        NewBlockCrossSections = 0;
    }
    void TearDown() override {
        // Destroy only schedules a top level window for deletion, so the list can be walked here.
        // The windows leave it once events are processed, hence the pumping before the base class
        // cleans up.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        CaseFolderTest::TearDown();
    }

    // Compares the pointer with the listed windows before using any of them, so it may be asked
    // about a window already deleted. One scheduled for destruction counts as closed although it
    // is still listed.
    static bool open(wxWindow* w) {
        for (wxWindow* t : wxTopLevelWindows)
            if (t == w && !t->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(t)) return true;
        return false;
    }
    // Hands the event straight to the window's handler, which runs before this returns: the
    // results can be checked on the next line without pumping events.
    static void press(wxWindow* w, long id) {
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }

    static std::vector<Dialog> dialogs() {
        return {
            {"discharge",
             [] { return new dischargeBox(nullptr, wxID_ANY); }, dischargeBox::ID_BUTTON1,
             {{"Discharge (m3/s)", true, [](wxWindow* w) { return static_cast<dischargeBox*>(w)->DischargeText; }}},
             [] { return std::vector<double>{DischargeGroups[1].discharge}; }},
            {"coordinates",
             [] {
                 // The other fields must hold acceptable values, or the refusal would be about one
                 // of them and not about the field under test. The other dialogs are used with the
                 // contents they open with.
                 coordinateBox* b = openCoordinateBox();
                 b->I->SetValue("2");
                 b->J->SetValue("3");
                 b->X->SetValue("21.5");
                 b->Y->SetValue("32");
                 b->Top->SetValue("1.5");
                 b->Bed->SetValue("0.02");
                 return b;
             },
             coordinateBox::ID_BUTTON1,
             {{"cross-section", false, [](wxWindow* w) { return static_cast<coordinateBox*>(w)->I; }},
              {"lateral line", false, [](wxWindow* w) { return static_cast<coordinateBox*>(w)->J; }},
              {"x-coordinate", true, [](wxWindow* w) { return static_cast<coordinateBox*>(w)->X; }},
              {"y-coordinate", true, [](wxWindow* w) { return static_cast<coordinateBox*>(w)->Y; }},
              {"z_waterlevel", true, [](wxWindow* w) { return static_cast<coordinateBox*>(w)->Top; }},
              {"z_bed", true, [](wxWindow* w) { return static_cast<coordinateBox*>(w)->Bed; }}},
             [] {
                 // Top and Bed go to the layers nk and 1 of point (2,3). W6Count is included so
                 // that a refused OK that still added a fixpoint is noticed.
                 return std::vector<double>{Xgrid[2][3], Ygrid[2][3], zval[2][3][nk], zval[2][3][1],
                                            static_cast<double>(W6Count)};
             }},
            {"grid size",
             [] { return openGridBox(); }, gridBox::ID_BUTTON1,
             {{"No. Cross-sections", false, [](wxWindow* w) { return static_cast<gridBox*>(w)->CrossSections; }},
              {"No. points in Cs", false, [](wxWindow* w) { return static_cast<gridBox*>(w)->Points; }},
              {"Waterlevel", true, [](wxWindow* w) { return static_cast<gridBox*>(w)->WaterLevel; }}},
             [] { return std::vector<double>{static_cast<double>(NoBlocks), static_cast<double>(NewBlockCrossSections)}; }},
            {"colour scale",
             [] { return openGridScaleBox(); }, gridScaleBox::ID_BUTTON1,
             {{"Max level", true, [](wxWindow* w) { return static_cast<gridScaleBox*>(w)->MaxLevel; }},
              {"Min level", true, [](wxWindow* w) { return static_cast<gridScaleBox*>(w)->MinLevel; }}},
             [] { return std::vector<double>{GeodataScaleMax, GeodataScaleMin, static_cast<double>(GeodataScaleMode)}; }},
            {"geodata level",
             [] { return openGeodataBox(); }, geodataBox::ID_BUTTON1,
             {{"vertical level", true, [](wxWindow* w) { return static_cast<geodataBox*>(w)->Level; }}},
             [] { return std::vector<double>{GeodataLevel, static_cast<double>(AddGeodataMode)}; }},
            {"contour range",
             [] { return new contourBox(nullptr, 0); }, contourBox::ID_BUTTON3,
             {{"max. contour", true, [](wxWindow* w) { return rangeField(w, "ID_TEXTCTRL1"); }},
              {"min. contour", true, [](wxWindow* w) { return rangeField(w, "ID_TEXTCTRL2"); }}},
             [] { return std::vector<double>{ContourMax, ContourMin}; }},
        };
    }
};

// Each field gets a new dialog, and all the texts are typed into that one dialog in turn, so a
// refusal must also leave it fit for the next try.
TEST_F(FieldRefusals, EveryFieldRefusesWhatIsNoNumberAndChangesNothing) {
    RecordedBoxes boxes;
    struct Typed {
        std::string text, says;  // `says`: the end of the refusal after the quoted value, where a real stands
        bool exact;
    };
    std::vector<Typed> typed;
    // The expected refusal quotes the value as shownInLog gives it, not as it was typed.
    for (const NotWhollyANumber& v : notWhollyNumbers())
        typed.push_back({v.typed, std::string("the value \"") + shownInLog(v.typed) + "\" " + v.says, true});
    typed.push_back({"", "the field is empty", true});
    // Blanks alone count as an empty field, not as a value that is no number.
    typed.push_back({"  ", "the field is empty", true});
    // A blank followed by more digits is refused, while a blank followed by a unit is accepted, as
    // "7.5 m3/s" in the next test.
    typed.push_back({"1 000", "the value \"1 000\" is not a number (a blank inside it: numbers are typed without one, "
                              "1000)",
                     true});
    for (const Dialog& d : dialogs())
        for (const Field& f : d.fields) {
            wxTopLevelWindow* w = d.open();
            w->Show(true);
            const wxString title = w->GetTitle();
            wxTextCtrl* control = f.control(w);
            const wxString before = control->GetValue();
            for (const Typed& t : typed) {
                SCOPED_TRACE(std::string(d.name) + ", " + f.label + ": '" + t.text + "'");
                // Taken again for each text, so that one value wrongly accepted does not fail all
                // the texts after it.
                const std::vector<double> state = d.state();
                // The texts are UTF-8, some with digits of another script; a plain conversion
                // would depend on the locale.
                control->SetValue(wxString::FromUTF8(t.text.c_str()));
                const std::size_t shown = boxes.texts.size();
                press(w, d.ok);
                // Stops the test here, because the checks below read the last box: without a new
                // one they would judge an earlier refusal, or an empty list.
                ASSERT_EQ(boxes.texts.size(), shown + 1) << "a box for the refusal";
                // For the first row this is the window's title followed by ", field Discharge
                // (m3/s): ". A result of 0 from rfind(prefix, 0) means that the box text starts
                // with it.
                const std::string prefix = std::string(title.utf8_str().data()) + ", field " + f.label + ": ";
                EXPECT_EQ(boxes.texts.back().rfind(prefix, 0), 0u) << boxes.texts.back();
                EXPECT_EQ(boxes.captions.back(), std::string(title.utf8_str().data()));
                if (f.real || t.text.empty() || t.text == "  ") {
                    // Only the start is compared, so the box may say more after the expected text.
                    EXPECT_EQ(boxes.texts.back().rfind(prefix + t.says, 0), 0u) << boxes.texts.back();
                } else {
                    // Where a whole number stands, "1e400" and "1,0" are numbers with more after them.
                    EXPECT_NE(boxes.texts.back().find("is not a number"), std::string::npos) << boxes.texts.back();
                }
                EXPECT_EQ(d.state(), state) << "nothing changed";
                EXPECT_TRUE(open(w)) << "the dialog stays open";
                // The log must hold the same text as the box, not a shorter form of it.
                EXPECT_TRUE(loggedByTheWindow(boxes.texts.back())) << log();
            }
            control->SetValue(before);
            w->Destroy();
            // The wait stays valid after the window is deleted, since open() never uses the
            // pointer it is given.
            ASSERT_TRUE(pumpUntil([&] { return !open(w); }));
        }
}

// Numbers in every form read as typed, with a unit or a word after a blank.
TEST_F(FieldRefusals, NumbersReadAsTyped) {
    RecordedBoxes boxes;
    std::vector<WholeNumber> forms = numbersReadAsTyped();
    // Blanks at both ends and a unit after a blank are passed over: this reads as 7.5.
    forms.push_back({" 7.5 m3/s ", 7.5});
    for (const WholeNumber& v : forms) {
        SCOPED_TRACE(v.typed);
        auto* discharge = new dischargeBox(nullptr, wxID_ANY);
        discharge->DischargeText->SetValue(v.typed);
        press(discharge, dischargeBox::ID_BUTTON1);
        // The field is in m3/s and the stored value is 1000 times that: 7.5 typed gives 7500.
        EXPECT_DOUBLE_EQ(DischargeGroups[1].discharge, 1000.0 * v.value);

        contourBox* range = new contourBox(nullptr, 0);
        rangeField(range, "ID_TEXTCTRL1")->SetValue(v.typed);
        rangeField(range, "ID_TEXTCTRL2")->SetValue("-3");
        press(range, contourBox::ID_BUTTON3);
        EXPECT_DOUBLE_EQ(ContourMax, v.value);
        EXPECT_DOUBLE_EQ(ContourMin, -3.0);

        coordinateBox* point = openCoordinateBox();
        point->I->SetValue("2");
        point->J->SetValue(" +3 ");
        // A quarter metre off its place in the box's 1 m grid: no cell folds.
        point->X->SetValue("1.25");
        point->Y->SetValue("2.25");
        point->Top->SetValue("1.5");
        point->Bed->SetValue(v.typed);
        press(point, coordinateBox::ID_BUTTON1);
        EXPECT_DOUBLE_EQ(zval[2][3][1], v.value);
        EXPECT_DOUBLE_EQ(Xgrid[2][3], 1.25);
    }
    // No form may raise a box. The message is built only on failure, when the list has a first
    // element.
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

}  // namespace field_refusals_wx_test
}  // namespace
