// Every record of every case file read as typed or refused with the file and
// its line: the record letters of the lettered files (right, in lower case,
// another letter, after a header line, after a byte-order mark, with CR and
// CR LF line ends), the first lines of the numbered files, the values whose
// physics bounds them (1e300, -1e300, 1e30, 0 and negative where a value
// cannot be), and grid points and roughness columns given twice or outside
// the grid. Each row is read in this process; a refusal, the program's fatal
// end, is caught as the windows catch it, with its code and the log.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/flow/flow_sources.h"
#include "core/flow/vegetation.h"
#include "core/grid/geodata.h"
#include "core/grid/koosurf.h"
#include "core/input/grid_point_files.h"
#include "core/input/kread.h"
#include "core/input/roughness_files.h"
#include "core/input/timei.h"
#include "core/input/unstructured_allocation.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/fatal_notice.h"
#include "core/model/grid.h"
#include "core/model/params_f3.h"
#include "core/model/params_kpwhl.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/stone_state.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/value_ranges.h"
#include "core/morphology/dredging.h"
#include "core/sediment/stone_tracer.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace case_file_records_test {

namespace fs = std::filesystem;

using CaseFileRecords = CaseFolderTest;

void writeText(const std::string& name, const std::string& content) {
    std::ofstream f(name, std::ios::binary);
    f << content;
}

std::string readText(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// What reading a file came to: read, or refused with a code (the fatal end's,
// or the code a reader returns) and the log it left.
struct Outcome {
    bool refused = false;
    int code = 0;
    std::string log;
};

struct Refused {
    int code;
};

// Runs the reading (which returns a reader's own error code, or 0) with the
// program's fatal end unwound as the windows unwind it.
Outcome attempt(const std::function<int()>& read) {
    setFatalEscape([](int code, const char*) { throw Refused{code}; });
    Outcome o;
    try {
        const int code = read();
        if (code != 0) {
            o.refused = true;
            o.code = code;
        }
    } catch (const Refused& r) {
        o.refused = true;
        o.code = r.code;
    }
    setFatalEscape(nullptr);
    o.log = readText("ravavu");
    return o;
}

// A fresh program for the next row: no files of the last one, no state.
void freshCase() {
    releaseCaseArrays();
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) fs::remove_all(e.path(), ec);
    resetProgramState();
}

std::string withLineEnds(std::string text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
}

int linesIn(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// --- the readers, each on the case it needs ------------------------------------

int readControlFile() {
    kread();
    return 0;
}

const std::string TimeiControl = "G 1 10 8 4 3\nF 65 100 100 100 10 10\nF 17 1\n";

int readTimeiFile() {
    writeText("control", TimeiControl);
    kread();
    ensureUnstructuredArrays();
    ensureDischargeGroups();
    DischargeGroups[1].inflow = 1;
    DischargeGroups[1].surfno = 1;
    return readTimei();
}

int readGeodataFile() {
    writeText("control", "G 1 13 8 5 1\nW 1 50 1 1\n");
    kread();
    readGeodata();
    return 0;
}

int readBaggerFile() {
    nfractions = 2;
    Fint(134) = 1;
    Fint(37) = 3;
    F386::Flag = 1;
    F386::MaxNo = 2;
    Freal(17) = 30.0;
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 3;
    buildBoxGrid(s);
    LastBaggerT = -1;
    stimet = -1e9;
    dredging();
    return 0;
}

int readVegdataFile() {
    Fint(115) = 1;
    Fint(201, 1) = 1;
    Fint(201, 2) = 2;
    Fint(201, 3) = 1;
    MaxCeller = MaxPoints = 500;
    MaxFlater = 2000;
    // Two columns of four cells: (2,2) holds bed cell 1.
    buildBoxGrid(BoxGridShape{2, 0, 1, 4, 1.0, 1.0, 0.5});
    Equation = 0;
    stimet = 0.0;
    vegetationParameters();
    return 0;
}

int readTracerFile() {
    Fint(424) = 1;
    nfractions = 1;
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 3;
    s.nz = 1;
    buildBoxGrid(s);
    Freal(17) = 10.0;
    trackStones();
    return 0;
}

// inflow, inspace and cyclic are read at the end of the control file's reading.
std::function<int()> readWithControl(const std::string& control) {
    return [control] {
        writeText("control", control);
        kread();
        return 0;
    };
}

int readBedroughFile() {
    writeText("control", "G 1 13 13 5 1\nF 16 0.05\n");
    kread();
    readBedrough();
    return 0;
}

const std::string KoosurfControl = "G 1 8 6 5 1\nW 1 50 1 1\n";
// The points of a 6 x 4 grid, 1 m apart, bed 0, water 1.
std::string koosurfPoints() {
    std::string s;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 4; ++j)
            s += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(i) + ".0 " + std::to_string(j) +
                 ".0 0.0 1.0\n";
    return s;
}

int readKoosurfFile() {
    writeText("control", KoosurfControl);
    kread();
    readKoosurf();
    return 0;
}

int readKoordinaFile() {
    writeText("control", KoosurfControl);
    kread();
    readKoordina();
    return 0;
}

// --- the record letters -------------------------------------------------------

// A record of a letter: the records it needs before it, its line (the letter
// first) and whether its values were read.
struct LetterRecord {
    char letter;
    std::string before;
    std::string line;
    std::function<bool()> read;
};

struct LetteredFile {
    const char* name;
    const char* letters;  // every record letter of the file
    char other;           // a capital that starts no record of it
    int code;             // the code of a refused line (timei: the reader's code)
    std::string head;     // what stands before every row's records (the control file's G 1)
    std::function<int()> read;
    std::vector<LetterRecord> records;
    bool plainHeaderRead;    // a header line of lower-case words is passed over
    bool capitalHeaderRead;  // a header whose first word begins with a record letter
    const char* linePrefix;  // how a refusal names the line
};

std::vector<LetteredFile> letteredFiles() {
    const std::string ten = " 1 2 3 4 5 6 7 8 9 10";
    std::vector<LetteredFile> files;
    files.push_back(
        {"control", "FGHIKLMNPQSTWB", 'E', InputErrorExit, "G 1 13 8 11 1\nF 50 3\n", readControlFile,
         {{'F', "", "F 16 0.05", [] { return Freal(16) == 0.05; }},
          {'G', "", "G 6 1 0 0 0.3 1.0", [] { return Greal(6, 4) == 0.3; }},
          {'H', "", "H 1 1 2.5 3 4", [] { return HTables[1].count == 1 && HTables[1].value[0] == 2.5; }},
          {'I', "", "I 1 0.5", [] { return IList[1] == 0.5; }},
          {'K', "", "K 1 500 100", [] { return Kint(1, 1) == 500; }},
          {'L', "", "L 2 1.0 2.0", [] { return ContourLevels[1] == 2.0; }},
          {'M', "", "M 1 0 2.5", [] { return MInflow[1].value[0] == 2.5; }},
          {'N', "", "N 0 1 1.0", [] { return NDistribution[0][1] == 1.0; }},
          {'P', "", "P 5 3", [] { return Pint(5, 1) == 3; }},
          {'Q', "", "Q 0 0 salt", [] { return std::strcmp(ConstituentName[0], "salt") == 0; }},
          {'S', "", "S 1 0.001 0.1", [] { return Diameter[1] == 0.001; }},
          {'T', "", "T A title", [] { return std::strncmp(Title + 1, " A title", 8) == 0; }},
          {'W', "", "W 1 35 10 1", [] { return Wreal(1, 1) == 35.0; }},
          {'B', "", "B 0 2 2 2 2", [] { return BCount == 0; }}},
         true, true, "In the control file, line "});
    files.push_back(
        {"timei", "ACDHIJMNOQ", 'X', 107, "", readTimeiFile,
         {{'A', "", "A 600", [] { return NoTimeiAtimes == 1 && TimeiAtimes[0] == 600; }},
          {'C', "H 0 1 2\n", "C 0 0.1 0.2 0.3", [] { return TimeiConc[0][1] == 0.1; }},
          {'D', "", "D 0 1 2 3 4 5 6 7 8 9", [] { return TimeiQ[0][1] == 1.0; }},
          {'H', "", "H 0 1.5 2.5", [] { return NoTimeiSteps == 1 && TimeiValue[0] == 1.5; }},
          {'I', "", "I 0 1 0 2 3", [] { return TimeiQ[0][1] == 1.0 && TimeiLevel[0] == 3.0; }},
          {'J', "", "J 0 1 0 2 3 5", [] { return TimeiValue2[0] == 5.0; }},
          {'M', "", "M 0 5", [] { return TimeiValue2[0] == 5.0; }},
          {'N', "", "N 0 5 1 2 3 4 5 6 7 8 9", [] { return TimeiQ[0][9] == 9.0; }},
          {'O', "", "O 300 1\nu 5", [] { return NoTimeoPeriods == 1 && TimeoRecords[0].number[0] == 5; }},
          {'Q', "H 0 1 2\n", "Q 0 1 2 3 4 5 6 7 8 9", [] { return TimeiQ[0][2] == 2.0; }}},
         true, false, "Error in timei, line "});
    files.push_back({"geodata", "ESZ", 'X', -1, "", readGeodataFile,
                     {{'E', "", "E 1 2 3", [] { return NoGeoPoints == 1 && zg[0] == 3.0; }},
                      // The region is read while points are still to come.
                      {'S', "", "S 0 0 10 10\nE 1 2 3", [] { return GeoRegionValid == 1; }},
                      {'Z', "E 1 2 3\n", "Z 0 0 0\nE 4 5 6", [] { return NoGeoPoints == 1; }}},
                     true, false, "Error in geodata, line "});
    files.push_back({"bagger", "TNKDEZFL", 'X', -5, "", readBaggerFile,
                     {{'T', "", "T 0 100", [] { return LastBaggerT == 0 && BaggerTimes[0][1] == 100; }},
                      {'N', "T 0 100\n", "N 2 3 2 3", [] { return BaggerWindowCount[0] == 1; }},
                      {'K', "T 0 100\nN 2 3 2 3\n", "K 2 2 0 0 -1.5", [] { return BaggerLevel[0][2][2] == -1.5; }},
                      {'D', "T 0 100\n", "D 2 2 0 0 0.3", [] { return BaggerLevel[0][2][2] == 0.3; }},
                      {'E', "T 0 100\n", "E 2 2 0 0 0.4", [] { return BaggerLevel[0][2][2] == 0.4; }},
                      {'Z', "T 0 100\n", "Z 0.7", [] { return BaggerAreaValue[0] == 0.7; }},
                      {'F', "T 0 100\n", "F 0.5 0.5", [] { return BaggerFractions[0][1] == 0.5; }},
                      {'L', "T 0 100\n", "L 3", [] { return BaggerLValue[0] == 3.0; }}},
                     true, false, "Error in bagger, line "});
    const std::string unit = "U 1 2 1\n";
    files.push_back({"vegdata", "UTNCVA", 'X', -7, "", readVegdataFile,
                     {{'U', "", "U 1 2 1", [] { return true; }},
                      {'T', unit, "T 5", [] { return VegLevels[0] == 5.0; }},
                      {'N', unit, "N 2 2 0 10 4 4", [] { return VegData[1][0][1][0] == 4.0; }},
                      {'C', unit, "C 2 2 0 10 5 5", [] { return VegData[1][0][1][0] == 5.0; }},
                      {'V', unit, "V 2 2 0 10 6 6", [] { return VegData[1][0][1][0] == 6.0; }},
                      {'A', unit, "A 2 2 0 10 7 7", [] { return VegData[1][0][1][0] == 7.0; }}},
                     true, false, "Error in vegdata, line "});
    files.push_back({"inspace", "ABTC", 'X', -8, "", readWithControl("G 1 6 6 5 2\nF 294 3\n"),
                     {{'A', "", "A 1", [] { return InspaceMode == 1; }},
                      {'T', "A 1\n", "T 100", [] { return InspaceStep == 1 && InspaceTime[0] == 100; }},
                      {'C', "A 1\nT 100\n", "C 1" + ten, [] { return InspaceTable[0][1][10] == 10.0; }}},
                     true, false, "Error in inspace, line "});
    // B records of inspace go without F 294.
    files.push_back({"inspace", "ABTC", 'X', -8, "", readWithControl("G 1 6 6 5 2\n"),
                     {{'B', "A 1\n", "B 1" + ten, [] { return InspaceFixed[1][10] == 10.0; }}}, true, false,
                     "Error in inspace, line "});
    files.push_back({"tracer", "P", 'X', -1, "", readTracerFile,
                     {{'P', "", "P 0.5 0.5 0", [] { return NoStones == 1 && StoneX[0] == 0.5; }}}, true, false,
                     "Error in tracer, line "});
    files.push_back({"bedrough", "B", 'X', -5, "", readBedroughFile,
                     {{'B', "", "B 3 4 0.2", [] { return roughnessij[3][4] == 0.2; }}}, false, false,
                     "Error in bedrough, line "});
    files.push_back({"inflow", "D", 'X', -8, "", readWithControl("G 1 6 6 5 1\n"),
                     {{'D', "", "D 1 1 1 2 3 4 5", [] { return InflowU[1][1] == 1.0 && InflowEps[1][1] == 5.0; }}},
                     false, false, "Error in inflow, line "});
    return files;
}

std::string lowerLetter(std::string line) {
    line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    return line;
}

std::string otherLetter(std::string line, char other) {
    line[0] = other;
    return line;
}

// The text of the file that holds the records (the control file: its head first).
struct Row {
    std::string name;
    std::string content;
    bool read;          // read as typed (else refused with the line)
    int line;           // the refused line
    std::string lineText;
    const char* says;   // what the refusal says of it
};

TEST_F(CaseFileRecords, EveryRecordLetterOfEveryLetteredFileIsReadOrRefusedWithItsLine) {
    int rows = 0;
    for (const LetteredFile& file : letteredFiles()) {
        for (const LetterRecord& r : file.records) {
            const std::string firstLine = r.line.substr(0, r.line.find('\n'));
            const int at = linesIn(file.head + r.before) + 1;
            std::vector<Row> rowsOfLetter = {
                {"right letter", file.head + r.before + r.line + "\n", true, 0, "", ""},
                {"a byte-order mark", "\xEF\xBB\xBF" + file.head + r.before + r.line + "\n", true, 0, "", ""},
                {"CR line ends", withLineEnds(file.head + r.before + r.line + "\n", "\r"), true, 0, "", ""},
                {"CR LF line ends", withLineEnds(file.head + r.before + r.line + "\n", "\r\n"), true, 0, "", ""},
                {"lower case", file.head + r.before + lowerLetter(r.line) + "\n", false, at, lowerLetter(firstLine),
                 "records start with a capital letter"},
                {"another letter", file.head + r.before + otherLetter(r.line, file.other) + "\n", false, at,
                 otherLetter(firstLine, file.other), "starts no record of"},
            };
            if (std::string(file.name) == "control") {
                rowsOfLetter[4].says = "data sets start with a capital letter";
                rowsOfLetter[5].says = "starts no data set";
                // A title typed with another letter is a remark, as the
                // control file reads any text that starts no data set.
                if (r.letter == 'T') rowsOfLetter[5].read = true;
            }
            // A header line over the records: lower-case words, or a first
            // word that begins with the file's first record letter.
            const std::string capitalHeader = std::string(1, file.letters[0]) + "eadings of the case, m and m3/s\n";
            rowsOfLetter.push_back({"a header line", file.head + "readings of the case, m and m3/s\n" + r.before + r.line + "\n",
                                    file.plainHeaderRead, linesIn(file.head) + 1, "readings of the case, m and m3/s",
                                    "a line of text"});
            rowsOfLetter.push_back({"a header line of a record letter", file.head + capitalHeader + r.before + r.line + "\n",
                                    file.capitalHeaderRead, linesIn(file.head) + 1,
                                    capitalHeader.substr(0, capitalHeader.size() - 1), "(a header line?)"});
            for (const Row& row : rowsOfLetter) {
                SCOPED_TRACE(std::string(file.name) + " " + r.letter + ", " + row.name);
                freshCase();
                writeText(file.name, row.content);
                const Outcome o = attempt(file.read);
                ++rows;
                if (row.read) {
                    EXPECT_FALSE(o.refused) << o.log;
                    const bool remark = row.name == "another letter";
                    if (!o.refused && !remark) {
                        EXPECT_TRUE(r.read()) << "the record's values were not read\n" << o.log;
                    }
                    continue;
                }
                EXPECT_TRUE(o.refused) << "read, the record dropped\n" << o.log;
                EXPECT_EQ(o.code, file.code) << o.log;
                const std::string named = file.linePrefix + std::to_string(row.line) + ": " + row.lineText;
                EXPECT_TRUE(contains(o.log, named)) << "not named: " << named << "\n" << o.log;
                EXPECT_TRUE(contains(o.log, row.says)) << o.log;
            }
        }
    }
    EXPECT_GT(rows, 300);
}

// A blank before the D of an inflow record was read as its letter, and
// refused: it still is, with the line; a second record on a line reads.
TEST_F(CaseFileRecords, InflowRecordsStartWithTheirD) {
    freshCase();
    writeText("inflow", " D 1 1 1 2 3 4 5\n");
    Outcome o = attempt(readWithControl("G 1 6 6 5 1\n"));
    EXPECT_EQ(o.code, -8);
    EXPECT_TRUE(contains(o.log, "Error in inflow, line 1:  D 1 1 1 2 3 4 5: a blank before the D")) << o.log;
    EXPECT_TRUE(endsWith(o.log, "Error in reading inflow file, the D data set has to be used\nWrite line 1 of inflow as a "
                                "record: D at the start of the line, then the two indexes of its cell and five "
                                "values\n"))
        << o.log;
    freshCase();
    writeText("inflow", "D 1 1 1 2 3 4 5 D 2 1 6 7 8 9 10\n");
    o = attempt(readWithControl("G 1 6 6 5 1\n"));
    EXPECT_FALSE(o.refused) << o.log;
    EXPECT_EQ(InflowU[2][1], 6.0);
}

// --- the first lines of the numbered files ------------------------------------

// A header line, a byte-order mark, an empty first line, blanks before the
// first value and CR or CR LF line ends: each file reads as typed or refuses
// its header with the line (koosurf's header read 0 points and the run ended
// on "no grid in memory"; a mark was shown as "???").
TEST_F(CaseFileRecords, FirstLinesAndLineEndsOfTheNumberedFiles) {
    struct NumberedFile {
        const char* name;
        int code;
        std::function<int()> read;
        std::string content;
        std::function<bool()> wasRead;
    };
    std::string koordina;
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 5; ++j)
            koordina += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(i) + " " + std::to_string(j) +
                        " 0.5 1.5\n";
    const NumberedFile files[] = {
        {"koosurf", -1, readKoosurfFile, koosurfPoints(), [] { return Xgrid[6][4] == 6.0 && zval[6][4][nk] == 1.0; }},
        {"koordina", -1, readKoordinaFile, koordina, [] { return Xgrid[7][5] == 7.0 && zval[7][5][1] == 0.5; }},
        {"cyclic", -2, readWithControl("G 1 6 6 3 1\nF 174 1\n"), "1 0.5 0.01 0.001\n2 0.6 0.01 0.001\n3 0.7 0.01 0.001\n",
         [] { return CyclicValue2[3] == 0.7; }},
    };
    for (const NumberedFile& f : files) {
        const struct {
            const char* name;
            std::string content;
            bool read;
        } rows[] = {
            {"as written", f.content, true},
            {"a byte-order mark", "\xEF\xBB\xBF" + f.content, true},
            {"an empty first line", "\n" + f.content, true},
            {"blanks before the first value", "  " + f.content, true},
            {"CR line ends", withLineEnds(f.content, "\r"), true},
            {"CR LF line ends", withLineEnds(f.content, "\r\n"), true},
            {"a header line", "i j x y zb zw\n" + f.content, false},
            {"a header after a byte-order mark", "\xEF\xBB\xBFi j x y zb zw\n" + f.content, false},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(f.name) + ", " + row.name);
            freshCase();
            writeText(f.name, row.content);
            const Outcome o = attempt(f.read);
            EXPECT_FALSE(contains(o.log, "???")) << o.log;
            if (row.read) {
                EXPECT_FALSE(o.refused) << o.log;
                if (!o.refused) {
                    EXPECT_TRUE(f.wasRead()) << o.log;
                }
                continue;
            }
            EXPECT_TRUE(o.refused) << o.log;
            EXPECT_EQ(o.code, f.code) << o.log;
            EXPECT_TRUE(contains(o.log, std::string("Error in ") + f.name + ", line 1: i j x y zb zw: a line of text"))
                << o.log;
        }
    }
}

// A case file whose name is a folder is refused, not read as an empty file.
TEST_F(CaseFileRecords, ACaseFileThatIsAFolderIsRefused) {
    const struct {
        const char* name;
        int code;
        std::function<int()> read;
    } files[] = {
        {"koosurf", -4, readKoosurfFile},
        {"geodata", -1, readGeodataFile},
        {"inflow", -8, readWithControl("G 1 6 6 5 1\n")},
        {"bedrough", -5, readBedroughFile},
        {"timei", 109, readTimeiFile},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        freshCase();
        fs::create_directory(f.name);
        const Outcome o = attempt(f.read);
        EXPECT_TRUE(o.refused) << o.log;
        EXPECT_EQ(o.code, f.code) << o.log;
        EXPECT_TRUE(contains(o.log, "is a folder, not a file")) << o.log;
    }
    freshCase();
    fs::create_directory("control");
    const Outcome o = attempt(readControlFile);
    EXPECT_EQ(o.code, -4) << o.log;
    EXPECT_TRUE(contains(o.log, "Error, cannot open file 'control': it is a folder, not a file")) << o.log;
}

// --- the values whose physics bounds them ----------------------------------------

// A value of a file ('@' in its text, on line `line`) with its range.
struct BoundedValue {
    const char* file;
    const char* what;  // as the refusal names it
    std::string content;
    int line;
    std::function<int()> read;
    double lo, hi;
    bool loOpen;
    int code;
    int belowCode = 0;  // the code of a value below the range, where it has its own (timei's 65, 8, 12)
};

std::vector<BoundedValue> boundedValues() {
    const std::string geoControl = "G 1 13 8 5 1\nW 1 50 1 1\n";
    std::string koordina = koosurfPoints();
    std::string koosurfAt = koosurfPoints();
    // The values of the seventh point of the grid files.
    const auto at = [](std::string text, int line, int value) {
        std::size_t start = 0;
        for (int l = 1; l < line; ++l) start = text.find('\n', start) + 1;
        std::size_t v = start;
        for (int k = 0; k < value; ++k) v = text.find(' ', v) + 1;
        const std::size_t end = text.find_first_of(" \n", v);
        return text.replace(v, end - v, "@");
    };
    const double L = ranges::Level.hi, P = ranges::PlanCoordinate.hi, V = ranges::Velocity.hi;
    const double K = ranges::TurbulentEnergy.hi, E = ranges::Dissipation.hi, Q = ranges::Discharge.hi;
    const double M = ranges::Magnitude.hi, T = ranges::Thickness.hi;
    std::vector<BoundedValue> v = {
        {"koosurf", "the x coordinate", at(koosurfAt, 7, 2), 7, readKoosurfFile, -P, P, false, -1},
        {"koosurf", "the y coordinate", at(koosurfAt, 7, 3), 7, readKoosurfFile, -P, P, false, -1},
        {"koosurf", "the bed level", at(koosurfAt, 7, 4), 7, readKoosurfFile, -L, L, false, -1},
        {"koosurf", "the water level", at(koosurfAt, 7, 5), 7, readKoosurfFile, -L, L, false, -1},
        {"koordina", "the x coordinate", at(koordina, 7, 2), 7, readKoordinaFile, -P, P, false, -1},
        {"koordina", "the bed level", at(koordina, 7, 4), 7, readKoordinaFile, -L, L, false, -1},
        {"koordina", "the water level", at(koordina, 7, 5), 7, readKoordinaFile, -L, L, false, -1},
        {"geodata", "the x coordinate", "E 1 2 3\nE @ 2 3\n", 2, readGeodataFile, -P, P, false, -1},
        {"geodata", "the y coordinate", "E 1 2 3\nE 1 @ 3\n", 2, readGeodataFile, -P, P, false, -1},
        {"geodata", "the level", "E 1 2 3\nE 1 2 @\n", 2, readGeodataFile, -L, L, false, -1},
        {"geodatn", "the level", "1 2 3\n1 2 @\n", 2, readGeodataFile, -L, L, false, -1},
        {"geodatm", "the x coordinate", "1,2,3\n@,2,3\n", 2, readGeodataFile, -P, P, false, -1},
        {"timei", "the time", "H 0 1 2\nH @ 1 2\n", 2, readTimeiFile, 0, 1e12, false, 108, 65},
        {"timei", "the time", "I 0 1 0 2 3\nI @ 1 0 2 3\n", 2, readTimeiFile, 0, 1e12, false, 108, 8},
        {"timei", "the level", "H 0 1 2\nH 10 @ 2\n", 2, readTimeiFile, -L, L, false, 108},
        {"timei", "the level", "H 0 1 2\nH 10 1 @\n", 2, readTimeiFile, -L, L, false, 108},
        {"timei", "the discharge", "I 0 1 0 2 3\nI 10 @ 0 2 3\n", 2, readTimeiFile, -Q, Q, false, 108},
        {"timei", "the time step", "J 0 1 0 2 3 5\nJ 10 1 0 2 3 @\n", 2, readTimeiFile, 0, 1e9, false, 108, 12},
        {"timei", "the discharge", "D 0 1 2 3 4 5 6 7 8 9\nD 10 1 2 3 4 5 6 7 8 @\n", 2, readTimeiFile, -Q, Q, false,
         108},
        {"timei", "the time", "A @\n", 1, readTimeiFile, -1e12, 1e12, false, 108},
        {"cyclic", "the velocity", "1 0.5 0.01 0.001\n2 @ 0.01 0.001\n3 0.7 0.01 0.001\n", 2,
         readWithControl("G 1 6 6 3 1\nF 174 1\n"), -V, V, false, -2},
        {"cyclic", "the turbulent kinetic energy", "1 0.5 0.01 0.001\n2 0.6 @ 0.001\n", 2,
         readWithControl("G 1 6 6 3 1\nF 174 1\n"), 0, K, false, -2},
        {"cyclic", "the dissipation", "1 0.5 0.01 0.001\n2 0.6 0.01 @\n", 2, readWithControl("G 1 6 6 3 1\nF 174 1\n"),
         0, E, false, -2},
        {"inflow", "the velocity U", "D 0 0 1 2 3 4 5\nD 1 1 @ 2 3 4 5\n", 2, readWithControl("G 1 6 6 5 1\n"), -V, V,
         false, -3},
        {"inflow", "the velocity W", "D 1 1 1 2 @ 4 5\n", 1, readWithControl("G 1 6 6 5 1\n"), -V, V, false, -3},
        {"inflow", "the turbulent kinetic energy", "D 1 1 1 2 3 @ 5\n", 1, readWithControl("G 1 6 6 5 1\n"), 0, K,
         false, -3},
        {"inflow", "the dissipation", "D 1 1 1 2 3 4 @\n", 1, readWithControl("G 1 6 6 5 1\n"), 0, E, false, -3},
        {"inspace", "the coefficient", "A 1\nB 1 @ 0 0 0 0 0 0 0 0 0\n", 2, readWithControl("G 1 6 6 5 1\n"), -M, M,
         false, -8},
        {"inspace", "the time", "A 1\nT @\n", 2, readWithControl("G 1 6 6 5 1\nF 294 3\n"), -M, M, false, -8},
        {"bedrough", "the roughness", "B 3 4 @\n", 1, readBedroughFile, 0, 100, true, -5},
        {"bagger", "the start time", "T @ 100\n", 1, readBaggerFile, -M, M, false, -5},
        {"bagger", "the level", "T 0 100\nN 2 3 2 3\nK 2 2 0 0 @\n", 3, readBaggerFile, -L, L, false, -6},
        {"bagger", "the x coordinate", "T 0 100\nD 2 2 @ 0 0.3\n", 2, readBaggerFile, -P, P, false, -6},
        {"bagger", "the thickness", "T 0 100\nD 2 2 0 0 @\n", 2, readBaggerFile, -T, T, false, -6},
        {"bagger", "the thickness", "T 0 100\nZ @\n", 2, readBaggerFile, -T, T, false, -6},
        {"bagger", "the value", "T 0 100\nL @\n", 2, readBaggerFile, -M, M, false, -4},
        {"vegdata", "the time", "U 1 2 1\nT @\n", 2, readVegdataFile, -M, M, false, -7},
        {"vegdata", "the level", "U 1 2 1\nN 2 2 @ 10 4 4\n", 2, readVegdataFile, -L, L, false, -7},
        {"vegdata", "the value", "U 1 2 1\nN 2 2 0 10 @ 4\n", 2, readVegdataFile, -M, M, false, -7},
        {"vegdata", "the level", "U 1 2 1\nV 2 2 0 @ 4 4\n", 2, readVegdataFile, -L, L, false, -8},
        {"vegdata", "the value", "U 1 2 1\nA 2 2 0 10 4 @\n", 2, readVegdataFile, -M, M, false, -8},
        {"tracer", "the x coordinate", "P 0.5 0.5 0\nP @ 0.5 0\n", 2, readTracerFile, -P, P, false, -1},
        {"tracer", "the level", "P 0.5 0.5 @\n", 1, readTracerFile, -L, L, false, -1},
    };
    // The control file's data sets (the range of W 1's discharge from 1e-10).
    const std::string g1 = "G 1 13 8 11 1\n";
    v.push_back({"control", "", g1 + "W 1 35 @ 1\n", 2, readControlFile, 1e-10, Q, false, InputErrorExit});
    v.push_back({"control", "", g1 + "W 1 35 10 @\n", 2, readControlFile, -L, 1e4, false, InputErrorExit});
    v.push_back({"control", "discharge is too low", g1 + "F 237 1 @\n", 2, readControlFile, 1e-20, Q, false,
                 InputErrorExit});
    v.push_back({"control", "", g1 + "F 17 @\n", 2, readControlFile, 1e-10, 1e9, false, InputErrorExit});
    v.push_back({"control", "", g1 + "F 16 @\n", 2, readControlFile, -3, 10, false, InputErrorExit});
    // F 33 sets the time step of F 17, within the same range.
    v.push_back({"control", "", g1 + "F 33 @ 2\n", 2, readControlFile, 1e-20, 1e9, false, InputErrorExit});
    // A diameter of 0 is refused at the sediment run's start, with the sizes' message.
    v.push_back({"control", "the diameter", g1 + "S 1 @ 0.1\n", 2, readControlFile, 0, 1, false, InputErrorExit});
    v.push_back({"control", "the fall velocity", g1 + "S 1 0.001 @\n", 2, readControlFile, 0, V, false,
                 InputErrorExit});
    v.push_back({"control", "", g1 + "K 3 @ 0.8 0.8 0.2 0.5 0.5\n", 2, readControlFile, 0, 5, false, InputErrorExit});
    return v;
}

TEST_F(CaseFileRecords, BoundedValuesOutsideTheirRangeAreRefusedWithTheLineAndTheRange) {
    const char* const probes[] = {"1e300", "-1e300", "1e30", "-1e30", "0", "-1", "1"};
    for (const BoundedValue& b : boundedValues()) {
        for (const char* probe : probes) {
            const double x = std::strtod(probe, nullptr);
            const bool inside = (b.loOpen ? x > b.lo : x >= b.lo) && x <= b.hi;
            const std::string content = typedInto(b.content, probe);
            SCOPED_TRACE(std::string(b.file) + ": " + content);
            freshCase();
            writeText(b.file, content);
            const Outcome o = attempt(b.read);
            if (inside) {
                EXPECT_FALSE(contains(o.log, "outside its range")) << o.log;
                continue;
            }
            EXPECT_TRUE(o.refused) << o.log;
            // A time below 0 keeps its record's code; one below every time a
            // series may have is outside the range of any value.
            EXPECT_EQ(o.code, b.belowCode != 0 && x < b.lo && x > -1e9 ? b.belowCode : b.code) << o.log;
            // The file, the line, the value and the range.
            std::vector<std::string> lines = linesOf(content);
            const std::string lineText = lines[b.line - 1];
            if (std::string(b.file) == "control") {
                EXPECT_TRUE(contains(o.log, "In the control file, line " + std::to_string(b.line) + ": " + lineText))
                    << o.log;
                EXPECT_TRUE(contains(o.log, "is outside its range") || (*b.what && contains(o.log, b.what))) << o.log;
                continue;
            }
            const std::string named = std::string("Error in ") + b.file + ", line " + std::to_string(b.line) + ": " +
                                      lineText + ": ";
            EXPECT_TRUE(contains(o.log, named)) << "not said: " << named << "\n" << o.log;
            // A roughness of 0 or below keeps the words of its refusal.
            const bool ownWords = std::string(b.file) == "bedrough" && x <= 0;
            const std::string why = ownWords ? "; a bed roughness is a height above 0" : std::string(b.what) + " ";
            EXPECT_TRUE(contains(o.log, why)) << o.log;
            if (!ownWords) {
                EXPECT_TRUE(contains(o.log, "is outside its range")) << o.log;
            }
        }
    }
}

// The W 1 discharge of 0 or below is refused with the reason, not only as an
// input error of W 1.
TEST_F(CaseFileRecords, AControlValueOutsideItsRangeSaysWhy) {
    freshCase();
    writeText("control", "G 1 13 8 11 1\nW 1 35 -19.93 1\n");
    const Outcome o = attempt(readControlFile);
    EXPECT_TRUE(endsWith(o.log, "Error in control file: W 1: the 2nd value, -19.93, is outside its range, 1e-10 to "
                                "1e+07\nIn the control file, line 2: W 1 35 -19.93 1\nInput error for W 1 in control\n"))
        << o.log;
    // A whole number typed as a real beyond every number is named as such.
    freshCase();
    writeText("control", "G 1 13 8 11 1\nK 1 1e400\n");
    const Outcome k = attempt(readControlFile);
    EXPECT_TRUE(contains(k.log, "the value \"1e400\" is not a number (a whole number stands here, and it is beyond "
                                "even the largest number, 1.8e308)"))
        << k.log;
}

// Run letters typed after the tenth character of F 2 are never run: said
// with the line, where they were dropped without a word.
TEST_F(CaseFileRecords, RunLettersAfterTheTenthCharacterOfF2AreSaid) {
    freshCase();
    writeText("control", "G 1 13 8 11 1\nF 2 YW        SX\n");
    Outcome o = attempt(readControlFile);
    EXPECT_FALSE(o.refused) << o.log;
    EXPECT_TRUE(contains(o.log, "Warning: line 2 of the control file, \"F 2 YW        SX\": the run letters after its "
                                "tenth character (SX) are not run"))
        << o.log;
    freshCase();
    writeText("control", "G 1 13 8 11 1\nF 2 YWSX\n");
    o = attempt(readControlFile);
    EXPECT_FALSE(contains(o.log, "tenth character")) << o.log;
}

// --- grid points and roughness columns given twice or outside the grid ----------

TEST_F(CaseFileRecords, GridPointsGivenTwiceOrOutsideTheGrid) {
    const std::string points = koosurfPoints();
    std::string koordina;
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 5; ++j)
            koordina += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(i) + " " + std::to_string(j) +
                        " 0.5 1.5\n";
    const struct {
        const char* file;
        std::string content;
        std::function<int()> read;
        bool refused;
        const char* says;  // in the log
    } rows[] = {
        // The later line of a point given twice won, a 1 m hump in the bed.
        {"koosurf", points + "3 2 3.0 2.0 1.0 1.0\n", readKoosurfFile, true,
         "Error in koosurf, line 25: 3 2 3.0 2.0 1.0 1.0: grid point (3,2) is given twice, with other values: also on "
         "line 10: 3 2 3.0 2.0 0.0 1.0"},
        {"koosurf", points + "3 2 3.0 2.0 0.0 1.0\n", readKoosurfFile, false, "Have read koosurf file: max i: 6"},
        {"koordina", koordina + "3 2 3 2 1.5 1.5\n", readKoordinaFile, true,
         "Error in koordina, line 36: 3 2 3 2 1.5 1.5: grid point (3,2) is given twice, with other values: also on "
         "line 12: 3 2 3 2 0.5 1.5"},
        {"koordina", koordina + "3 2 3 2 0.5 1.5\n", readKoordinaFile, false, ""},
        {"koordina", koordina + "50 2 3 2 0.5 1.5\n", readKoordinaFile, false,
         "Warning: koordina: 1 line gives grid points outside the grid (i 0 to G 1's ni + 1, j 0 to nj + 1) and is not "
         "read; the first is line 36: 50 2 3 2 0.5 1.5"},
        {"bedrough", "B 3 4 0.2\nB 5 5 0.1\nB 3 4 0.3\n", readBedroughFile, true,
         "Error in bedrough, line 3: B 3 4 0.3: column (3,4) is given twice, with other values: also on line 1: B 3 4 "
         "0.2"},
        {"bedrough", "B 3 4 0.2\nB 3 4 0.2\n", readBedroughFile, false, "Have read 2 roughness points"},
        {"bedrough", "B 3 4 0.2\nB 200 3 0.05\n", readBedroughFile, false,
         "Warning: bedrough: 1 line gives columns outside the grid (i 1 to G 1's ni - 1, j 1 to nj - 1) and is not "
         "read; the first is line 2: B 200 3 0.05"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.file) + ": " + r.says);
        freshCase();
        writeText(r.file, r.content);
        const Outcome o = attempt(r.read);
        EXPECT_EQ(o.refused, r.refused) << o.log;
        if (r.refused) {
            EXPECT_EQ(o.code, std::string(r.file) == "bedrough" ? -5 : -1) << o.log;
        }
        EXPECT_TRUE(contains(o.log, r.says)) << o.log;
    }
}

// A koosurf line of text after the last point ends the points, as it always
// did, said once; one with points after it is refused with its line.
TEST_F(CaseFileRecords, TextAfterTheGridPointsEndsThemTextAmongThemIsRefused) {
    freshCase();
    writeText("koosurf", koosurfPoints() + "end of the grid\n");
    Outcome o = attempt(readKoosurfFile);
    EXPECT_FALSE(o.refused) << o.log;
    EXPECT_EQ(occurrences(o.log, "Note: koosurf, line 25: end of the grid: a line of text after the last grid point"),
              1)
        << o.log;
    freshCase();
    std::string points = koosurfPoints();
    points.insert(points.find("2 1 "), "second row\n");
    writeText("koosurf", points);
    o = attempt(readKoosurfFile);
    EXPECT_EQ(o.code, -1) << o.log;
    EXPECT_TRUE(contains(o.log, "Error in koosurf, line 5: second row: a line of text between the grid points")) << o.log;
}

}  // namespace case_file_records_test
}  // namespace
