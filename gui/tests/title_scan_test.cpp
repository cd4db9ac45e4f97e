// The provisional title read at start-up and the bounded title accessor.
#include "support/case_folder.h"

#include "core/model/case_params.h"
#include "core/model/title.h"
#include "gui/main/title_scan.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
struct ScanCase {
    const char* name;
    bool fileExists;
    std::string content;
    // Expected both as the return value and in Title from position 1 on. Without a file, the
    // message itself becomes the title.
    std::string title;
};

// Must stand before ScanCases, whose initialisers read it: objects in one file are constructed in
// order of definition.
const std::string longWord(100, 'w');

// The first T anywhere starts the scan, even inside a word: "* This case" yields "his". With 9999
// letters before it the T is character 10000 and still counts; one letter more and the title stays
// empty.
const ScanCase ScanCases[] = {
    {"no file", false, "", "Have not found file 'control' "},
    {"title line", true, "T Weir study 3\n", "Weir"},
    {"T inside a comment word", true, "* This case\nT Weir\n", "his"},
    {"no T", true, "* case without a title\nG 1 21 6 11 1\n", ""},
    {"byte 255 before the T", true, std::string("G 1 21\n\xff") + "T Weir\n", ""},
    {"T as character 10000", true, std::string(9999, 'a') + "T Weir", "Weir"},
    {"T as character 10001", true, std::string(10000, 'a') + "T Weir", ""},
    {"blanks and line ends after T", true, "T\n\n   Weir", "Weir"},
    {"CR LF line end", true, "T Weir\r\n", "Weir"},
    {"tab ends the word", true, "T Weir\tstudy", "Weir"},
    {"T at the end of the file", true, "G 1 21 6\nT", ""},
    {"only blanks after T", true, "T   \n\n", ""},
    {"word longer than the title", true, "T " + longWord + " rest", longWord.substr(0, 69)},
    {"8-bit letter", true, "T W\xE6r", "W\xE6r"},
    {"byte 255 ends the word", true, "T Wei\xffr", "Wei"},
};

class TitleScanTest : public CaseFolderTest {};

TEST_F(TitleScanTest, StoresTheWordAfterTheFirstT) {
    for (const ScanCase& c : ScanCases) {
        SCOPED_TRACE(c.name);
        // All rows share one folder, so the previous row's file must go or "no file" would find
        // it.
        std::remove("control");
        if (c.fileExists) writeFile("control", c.content);
        // Leftovers of an earlier title must not survive the scan.
        std::memset(Title, 'x', sizeof Title);
        const std::string word = scanProvisionalTitle("control");
        EXPECT_EQ(word, c.title);
        EXPECT_EQ(caseTitle(), c.title);
        EXPECT_EQ(Title[0], '\0');
        // For "Weir" this checks from position 5 to the end of the array.
        for (std::size_t p = 1 + c.title.size(); p < sizeof Title; ++p) ASSERT_EQ(Title[p], '\0') << "position " << p;
        EXPECT_EQ(fileExists("control"), c.fileExists) << "the scan only reads";
    }
}

TEST(CaseTitle, StopsAtPosition69WithoutATerminator) {
    std::memset(Title, 'x', sizeof Title);
    EXPECT_EQ(caseTitle(), std::string(69, 'x'));

    char small[5];
    // Five bytes hold four characters and the terminator, and the count returned leaves the
    // terminator out.
    EXPECT_EQ(caseTitle(small, sizeof small), 4u);
    EXPECT_STREQ(small, "xxxx");

    // Position 0 is not part of the title; a zero ends it.
    std::memset(Title, 0, sizeof Title);
    Title[0] = 'A';
    // The length 10 carries the copy past the inner zero, so "study" really lies behind it.
    std::memcpy(Title + 1, "Weir\0study", 10);
    EXPECT_EQ(caseTitle(), "Weir");
    std::memset(Title, 0, sizeof Title);
}
}  // namespace
