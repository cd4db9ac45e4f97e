/*
 * Remembers what the last Save result wrote and picks from that, the case parameters and the
 * files' write times the result file to read next. noteResultSaved stores the save with the write
 * time its result file then had, and resultToRead uses that save only while the time on disk is
 * still the same. One mutex guards the remembered save and is held just for the copy, so files are
 * queried outside it.
 */
#include "gui/main/result_choice.h"

#include "core/model/case_params.h"
#include "core/model/input_file.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {
namespace fs = std::filesystem;

struct SavedResult {
    std::string result, bedres;
    bool raw = false;
    // The file as the save left it: a run's end or a copy that writes the
    // name again makes it another file, not the save's.
    fs::file_time_type written{};
    // False when the write time could not be read; asSaved then never accepts the save.
    bool timed = false;
};
std::mutex savedGuard;
SavedResult saved;

// The rfind at position 0 is a prefix test: "result.mpi4" passes, while a bare "result" does not.
bool isResultName(const std::string& n) {
    return n == "resultb" || n == "result.end" || n == "result.csh" || n.rfind("result.", 0) == 0;
}
bool isBedresName(const std::string& n) { return n.rfind("bedres.", 0) == 0; }

// The error_code overloads report a failure instead of throwing, so a file that vanishes between
// the two calls just gives false.
bool timeOf(const std::string& name, fs::file_time_type& t) {
    std::error_code ec;
    if (name.empty() || !fs::is_regular_file(name, ec)) return false;
    t = fs::last_write_time(name, ec);
    return !ec;
}

// Whether the save's file is there as the save wrote it.
bool asSaved(const SavedResult& s, fs::file_time_type& t) { return s.timed && timeOf(s.result, t) && t == s.written; }

std::string partitioned(const char* base) {
    const int p = Fint(308);
    return p > 0 ? std::string(base) + ".mpi" + std::to_string(p) : std::string(base);
}
}  // namespace

// Takes the first result name and the first bed name, skipping names with a folder part. A list
// without a result name leaves the earlier save remembered.
void noteResultSaved(const std::vector<std::string>& written, bool raw) {
    SavedResult s;
    s.raw = raw;
    for (const std::string& n : written) {
        if (n.find('/') != std::string::npos) continue;
        if (s.result.empty() && isResultName(n)) s.result = n;
        if (s.bedres.empty() && isBedresName(n)) s.bedres = n;
    }
    if (s.result.empty()) return;
    s.timed = timeOf(s.result, s.written);
    std::lock_guard<std::mutex> lock(savedGuard);
    saved = s;
}

void forgetResultSaved() {
    std::lock_guard<std::mutex> lock(savedGuard);
    saved = SavedResult{};
}

ResultChoice resultToRead() {
    ResultChoice c;
    c.raw = Fint(48) == 15;
    c.result = c.raw ? std::string("resultb") : partitioned("result");
    c.bedres = partitioned("bedres");
    SavedResult s;
    {
        std::lock_guard<std::mutex> lock(savedGuard);
        s = saved;
    }
    fs::file_time_type savedTime, letterTime;
    const bool savedThere = asSaved(s, savedTime);
    const bool letterThere = timeOf(c.result, letterTime);
    // A save of 'result.end' at 10:35 wins over 'result' of 10:31, and a tie goes to the save too;
    // with 'result' of 10:40 the letter's file stays.
    if (savedThere && s.result != c.result && (!letterThere || letterTime <= savedTime)) {
        c.result = s.result;
        c.raw = s.raw;
        // The bed of the same save; none when that save wrote none.
        c.bedres = s.bedres;
        c.fromSave = true;
    } else if (savedThere && s.result == c.result) {
        c.fromSave = true;
    }
    if (!c.fromSave && letterThere && !c.raw) {
        fs::file_time_type endTime;
        const std::string end = c.result + ".end";
        if (timeOf(end, endTime) && endTime > letterTime)
            c.newer = "'" + end + "' (the results at the end of the last run, " + fileTimeText(end) +
                      ") is newer: copy it to '" + c.result + "' to read it";
    }
    // Checked again because c.result may now name the save's file.
    if (!timeOf(c.result, letterTime)) {
        c.missing = "cannot open file " + c.result + ": " + whyNotRead(c.result);
        if (c.raw)
            c.missing += "; under F 48 15 the results are kept raw in 'resultb': File > Save result writes it, and "
                         "so does the end of a run";
        else if (c.missing.find("is there") == std::string::npos)
            c.missing += "; File > Save result writes 'result.end', which Read result then reads back";
    }
    return c;
}

std::string fileTimeText(const std::string& name) {
    fs::file_time_type t;
    if (!timeOf(name, t)) return "";
    // The file clock may have its own epoch, so the file's age is carried over to the system
    // clock: 90 s before now on one is 90 s before now on the other.
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    const std::time_t when = std::chrono::system_clock::to_time_t(system);
    const std::time_t now = std::time(nullptr);
    std::tm at{}, today{};
    localtime_r(&when, &at);
    localtime_r(&now, &today);
    char text[32];
    // The day of the year alone would also match that day in another year.
    const bool sameDay = at.tm_year == today.tm_year && at.tm_yday == today.tm_yday;
    std::strftime(text, sizeof text, sameDay ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &at);
    return text;
}

std::string readResultTail(const ResultChoice& c) {
    if (fileTimeText(c.result).empty()) return "";
    std::string tail = c.fromSave ? " (saved by Save result at " + fileTimeText(c.result) + ")"
                                  : " (file of " + fileTimeText(c.result) + ")";
    if (!c.newer.empty()) tail += "; " + c.newer;
    return tail;
}
