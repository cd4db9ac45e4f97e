// Read result after Save result: the notice says "saved by Save result" only
// for the file that save wrote. Under F 48 15 the save and a run's end write
// the same name, "resultb": once a run's end (or a copy) wrote it again, it is
// no longer the save's file.
#include "support/case_folder.h"

#include "core/model/case_params.h"
#include "gui/main/result_choice.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

class ResultChoiceTest : public CaseFolderTest {
protected:
    void TearDown() override {
        forgetResultSaved();
        CaseFolderTest::TearDown();
    }
    // The file written again later, as a run's end or a copy writes it.
    void writtenAgain(const std::string& name) {
        const fs::file_time_type before = fs::last_write_time(name);
        writeFile(name, "written again\n");
        fs::last_write_time(name, before + std::chrono::seconds(2));
    }
};

TEST_F(ResultChoiceTest, SavedBySaveResultOnlyWhileItIsTheFileThatSaveWrote) {
    struct Case {
        const char* name;
        bool raw;
        const char* saved;
        const char* read;  // what Read result reads after the save
    };
    const Case cases[] = {
        {"raw: the save's 'resultb'", true, "resultb", "resultb"},
        {"text: the save's 'result.end'", false, "result.end", "result.end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        forgetResultSaved();
        Fint(48) = c.raw ? 15 : 0;
        writeFile(c.saved, "saved\n");
        noteResultSaved({c.saved}, c.raw);
        ResultChoice choice = resultToRead();
        EXPECT_EQ(choice.result, c.read);
        EXPECT_TRUE(choice.fromSave);
        EXPECT_NE(readResultTail(choice).find(" (saved by Save result at "), std::string::npos)
            << readResultTail(choice);

        writtenAgain(c.saved);
        choice = resultToRead();
        EXPECT_FALSE(choice.fromSave) << "written again since the save";
        EXPECT_EQ(readResultTail(choice).find("saved by Save result"), std::string::npos) << readResultTail(choice);
        fs::remove(c.saved);
    }
}

}  // namespace
