/*
 * Searches a file character by character for the next capital letter that starts a record, within
 * a budget of examined characters. next() returns that letter with the file standing right behind
 * it, or 0 when the pass ends, the budget is used up or a line is refused. In strict mode the
 * first non-blank character of a line is judged before the search goes on from it. The judging
 * helpers read ahead and then put the file position back, so strict mode needs a seekable file.
 */
#include "core/model/scanner.h"

#include "core/model/case_number.h"
#include "core/model/log.h"

#include <cctype>
#include <cstring>

// A negative budget stands for no limit, in practice LONG_MAX characters.
LetteredScanner::LetteredScanner(std::FILE* file, const char* letters, long budget)
    : file_(file), letters_(letters), budget_(budget < 0 ? LONG_MAX : budget) {}

LetteredScanner::LetteredScanner(std::FILE* file, const char* letters, long budget, const RecordLines& lines)
    : LetteredScanner(file, letters, budget) {
    strict_ = true;
    lines_ = lines;
    // A byte-order mark at the start of the file is no character of it.
    if (std::ftell(file_) == 0) {
        // Left in place, the mark would be judged as the first character of line one. At the first
        // byte that differs the file is rewound, so a file without a mark loses nothing, even one
        // shorter than three bytes.
        static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
        for (unsigned char m : mark)
            if (std::getc(file_) != m) {
                std::rewind(file_);
                break;
            }
    }
}

// The range test comes first because strchr also finds the terminating zero of the list, so a zero
// byte in the file would otherwise pass as a record letter.
bool LetteredScanner::isRecordLetter(int c) const {
    return c >= 'A' && c <= 'Z' && std::strchr(letters_, c) != nullptr;
}

// Counts one examined character; false when the budget is used up.
bool LetteredScanner::spend() { return --budget_ > 0; }

namespace {
// The newline is left out on purpose: callers skip blanks with this test and must still see where
// the line ends.
bool lineBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool asciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(int c) { return c >= '0' && c <= '9'; }

// "A, C, D or Q"
std::string letterList(const char* letters) {
    std::string out;
    const std::size_t n = std::strlen(letters);
    for (std::size_t k = 0; k < n; ++k) {
        // "AC" gives "A or C", and a single letter stands alone.
        if (k > 0) out += k + 1 == n ? " or " : ", ";
        out += letters[k];
    }
    return out;
}

// With the record letters "GF", "G 1" is Record, "Grid" RecordWord, "g 1" LowerCase, "X 1"
// OtherLetter, "-.5" Numbers and "title" Text.
enum class LineStart { Record, RecordWord, LowerCase, OtherLetter, Numbers, Text };

// A sign or point alone is no number, so a remark that starts with "- " stays text, while "-5",
// ".5" and "-.5" all count.
bool numberStarts(int c, int next) { return digit(c) || ((c == '+' || c == '-' || c == '.') && (digit(next) || next == '.')); }

// What the line starting at c (the file standing after c) begins with; the
// file is left where it stood.
LineStart classify(std::FILE* f, int c, const char* letters) {
    const long here = std::ftell(f);
    const int next = std::getc(f);
    LineStart kind = LineStart::Text;
    if (numberStarts(c, next)) {
        kind = LineStart::Numbers;
    } else if (asciiLetter(c) && asciiLetter(next)) {
        // A word: one that begins with a record letter would start a record.
        if (std::strchr(letters, c)) kind = LineStart::RecordWord;
    } else if (asciiLetter(c) && std::strchr(letters, c)) {
        kind = LineStart::Record;
    } else if (asciiLetter(c)) {
        // A single letter: a record mistyped when numbers follow it.
        int d = next;
        while (lineBlank(d)) d = std::getc(f);
        // One more character is needed to tell "a -3" from "a - b". A letter alone on its line
        // stops at the newline and stays Text.
        const int after = std::getc(f);
        if (numberStarts(d, after))
            kind = std::strchr(letters, std::toupper(c)) ? LineStart::LowerCase : LineStart::OtherLetter;
    }
    // The seek also clears an end-of-file mark that the look-ahead may have set.
    std::fseek(f, here, SEEK_SET);
    return kind;
}
}  // namespace

// pos must be the line's first non-blank character: classify skips no leading blanks, so a record
// line judged from its indent would count as text.
bool LetteredScanner::textLine(std::FILE* file, long pos, const char* letters) {
    const long here = std::ftell(file);
    std::fseek(file, pos, SEEK_SET);
    const int c = std::getc(file);
    const LineStart kind = classify(file, c, letters);
    if (here >= 0) std::fseek(file, here, SEEK_SET);
    return kind == LineStart::Text || kind == LineStart::RecordWord;
}

// Passes over the rest of the line at pos, then judges each later line by its first non-blank
// character. A line of numbers counts as well as a record. Without a hit it reads to the end of
// the file.
bool recordLinesFollow(std::FILE* file, long pos, const char* letters) {
    const long here = std::ftell(file);
    std::fseek(file, pos, SEEK_SET);
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') {}
    bool found = false;
    while (!found && c != EOF) {
        while ((c = std::getc(file)) != EOF && lineBlank(c)) {}
        if (c == EOF) break;
        if (c != '\n') {
            const LineStart kind = classify(file, c, letters);
            found = kind == LineStart::Record || kind == LineStart::Numbers;
            while ((c = std::getc(file)) != EOF && c != '\n') {}
        }
    }
    if (here >= 0) std::fseek(file, here, SEEK_SET);
    return found;
}

// Repeats the judgment to word the reason, then adds file name, line number and the line itself.
// beforeAnyRecord only adds the hint that the line may be a header.
std::string LetteredScanner::lineRefusal(std::FILE* file, long pos, const RecordLines& lines, bool beforeAnyRecord) {
    const long here = std::ftell(file);
    std::fseek(file, pos, SEEK_SET);
    const int c = std::getc(file);
    const LineStart kind = classify(file, c, lines.letters);
    const FileLine line = fileLineAt(file, pos);
    if (here >= 0) std::fseek(file, here, SEEK_SET);
    const std::string letters = letterList(lines.letters);
    std::string why;
    switch (kind) {
    case LineStart::LowerCase:
        why = formatText("records start with a capital letter: %c, not %c", std::toupper(c), c);
        break;
    case LineStart::OtherLetter: why = formatText("%c starts no record of %s", c, lines.fileName); break;
    case LineStart::Numbers:
        why = "numbers that no record reads (the record's letter left out, or values beyond the record's last?)";
        break;
    case LineStart::RecordWord:
        why = formatText("a word beginning with %c, which would start a record, with records after it%s", c,
                         beforeAnyRecord ? " (a header line?)" : "");
        break;
    default: why = beforeAnyRecord ? "a line of text before the first record" : "a line of text"; break;
    }
    return formatText("Error in %s, line %ld: %s: %s; the records of %s start with their letter (%s)",
                      lines.fileName, line.number, line.text.c_str(), why.c_str(), lines.fileName, letters.c_str());
}

// True means that next() may go on searching from c, which also holds for an allowed line of text;
// false means the line was refused. c has already been read from the file.
bool LetteredScanner::lineStartsRecord(int c) {
    // The common line, a record letter and then no letter, without a seek.
    if (asciiLetter(c) && std::strchr(lines_.letters, c)) {
        // ungetc guarantees one character of push-back, which is all this test needs.
        const int next = std::getc(file_);
        if (next != EOF) std::ungetc(next, file_);
        if (!asciiLetter(next)) {
            recordSeen_ = true;
            return true;
        }
    }
    const LineStart kind = classify(file_, c, lines_.letters);
    // Text (a title, a remark on a line of its own) is passed over, as the
    // file's form allows; a word that begins with a record letter is read as
    // the file always read it when no record follows it (a remark at the end).
    const bool wordAsText = kind == LineStart::RecordWord && std::strchr(lines_.wordsAsText, c);
    if ((kind == LineStart::Text || wordAsText) && lines_.textAllowed) return true;
    // c is already read, so its own position is one behind the file's.
    const long pos = std::ftell(file_) - 1;
    if (kind == LineStart::Record ||
        (kind == LineStart::RecordWord && !recordLinesFollow(file_, pos, lines_.letters))) {
        recordSeen_ = true;
        return true;
    }
    std::string message = lineRefusal(file_, pos, lines_, !recordSeen_);
    if (lines_.ownMessage) {
        message += "\n" + std::string(lines_.ownMessage);
        while (!message.empty() && message.back() == '\n') message.pop_back();
    }
    // ownAdvice is itself a format string, and the line number is its only argument.
    if (lines_.ownAdvice) message += "\n" + formatText(lines_.ownAdvice, fileLineAt(file_, pos).number);
    // With code 0 the message is kept in refusal_ and the scan ends through the false result.
    if (lines_.refusalCode != 0) fatalLog(lines_.refusalCode, "%s\n", message.c_str());
    refusal_ = std::move(message);
    return false;
}

int LetteredScanner::next() {
    // The letter returned last time is charged only now. With a budget of 3, two blanks leave 1
    // and a G behind them is still returned; this call then uses up the last one and returns 0.
    if (pendingRecord_) {
        pendingRecord_ = false;
        // The caller may have read on past the letter, so the file can stand in mid-line. Judging
        // resumes after the next newline met here.
        lineStart_ = false;
        if (!spend()) return 0;
    }
    for (;;) {
        const int c = std::getc(file_);
        // Stored before the end test, so last_ also holds the character that ended the pass.
        last_ = c;
        if (endsPass(c)) return 0;
        if (strict_) {
            if (c == '\n') {
                lineStart_ = true;
                if (!spend()) return 0;
                continue;
            }
            if (lineStart_) {
                // lineStart_ stays set over the indent, so an indented line is judged by its first
                // visible character and a blank line not at all.
                if (lineBlank(c)) {
                    if (!spend()) return 0;
                    continue;
                }
                lineStart_ = false;
                if (!lineStartsRecord(c)) return 0;
            }
        }
        if (isRecordLetter(c)) {
            pendingRecord_ = true;
            return c;
        }
        if (!spend()) return 0;
    }
}

// Only peeks, as the character is pushed back: behind the G of "Grid" it is true, behind that of
// "G 1" false. The limit of 128 keeps the answer independent of the locale.
bool LetteredScanner::wordFollows() const {
    const int c = std::getc(file_);
    if (c != EOF) std::ungetc(c, file_);
    return c != EOF && c < 128 && std::isalpha(c);
}
