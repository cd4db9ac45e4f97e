#include "core/model/case_number.h"
#include "core/model/log.h"
#include "core/model/value_ranges.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <type_traits>


namespace {
// A number longer than this is no number a case file means (a double needs
// 17 digits; a long run of zeros before them is still a number as typed).
constexpr std::size_t LongestNumber = 4096;
// The value as typed, quoted in a message.
constexpr std::size_t LongestQuotedValue = 60;
// A line quoted in a message: as long as a line of the log may sensibly be.
constexpr std::size_t LongestQuotedLine = 120;

struct FileSource {
    std::FILE* f;
    int get() { return std::getc(f); }
    void unget(int c) {
        if (c != EOF) std::ungetc(c, f);
    }
    long mark() const { return std::ftell(f); }
    void back(long m) {
        if (m >= 0) std::fseek(f, m, SEEK_SET);
    }
};

struct TextSource {
    const char*& p;
    int get() { return *p ? static_cast<unsigned char>(*p++) : EOF; }
    void unget(int c) {
        if (c != EOF) --p;
    }
    const char* mark() const { return p; }
    void back(const char* m) { p = m; }
};

bool endsValue(int c) { return c == EOF || (c < 256 && std::isspace(c)); }

std::string lowerCase(const std::string& s) {
    std::string out = s;
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// A digit of another script in UTF-8: Arabic-Indic and Eastern
// Arabic-Indic, Devanagari, Bengali, full-width.
bool otherScriptDigitAt(const std::string& s, std::size_t k) {
    const auto u = [&](std::size_t n) { return n < s.size() ? static_cast<unsigned char>(s[n]) : 0u; };
    if (u(k) == 0xD9 && u(k + 1) >= 0xA0 && u(k + 1) <= 0xA9) return true;
    if (u(k) == 0xDB && u(k + 1) >= 0xB0 && u(k + 1) <= 0xB9) return true;
    if (u(k) == 0xE0 && (u(k + 1) == 0xA5 || u(k + 1) == 0xA7) && u(k + 2) >= 0xA6 && u(k + 2) <= 0xAF) return true;
    if (u(k) == 0xEF && u(k + 1) == 0xBC && u(k + 2) >= 0x90 && u(k + 2) <= 0x99) return true;
    return false;
}

// The kind of a value as typed that no number starts.
NotANumber textKind(const std::string& text) {
    NotANumber kind;
    if (namesNoNumber(text, kind)) return kind;
    bool beyondAscii = false, otherDigits = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (static_cast<unsigned char>(text[k]) >= 0x80) beyondAscii = true;
        if (otherScriptDigitAt(text, k)) otherDigits = true;
    }
    if (otherDigits) return NotANumber::OtherDigits;
    if (beyondAscii) return NotANumber::OtherCharacters;
    return NotANumber::Word;
}

// Kinds of text typed for a number that stand for none: refused by every
// reader where a value stands, where other text may end a list or start a
// record.
bool typedForANumber(NotANumber kind) {
    switch (kind) {
    case NotANumber::NaN:
    case NotANumber::Infinite:
    case NotANumber::SpreadsheetMark:
    case NotANumber::Sign:
    case NotANumber::OtherDigits:
    case NotANumber::OtherCharacters: return true;
    default: return false;
    }
}

// `strict`: where no number starts, the value as typed up to its end is
// consumed and returned (NotWhole with its kind, or None where nothing
// stands); otherwise only a word for no number is, and other text stays.
// The file position is asked for only where no number starts.
template <class Source>
CaseValue scan(Source& in, bool real, const char* separators, bool strict = false) {
    CaseValue v;
    std::string& text = v.text;
    auto take = [&](int c) {
        if (text.size() < LongestNumber) text += static_cast<char>(c);
    };
    auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    int c = in.get();
    if (c == '+' || c == '-') {
        take(c);
        c = in.get();
    }
    int digits = 0;
    for (; isDigit(c); c = in.get(), ++digits) take(c);
    if (real && c == '.') {
        take(c);
        for (c = in.get(); isDigit(c); c = in.get(), ++digits) take(c);
    }
    if (digits == 0) {
        in.unget(c);
        // Text typed for a number that stands for none ("nan", "NA", "-")
        // is refused as one that is not wholly a number; other text is none.
        // The sign or point taken starts the value as typed.
        decltype(in.mark()) after{};
        if (!strict) after = in.mark();
        std::string typed = text;
        text.clear();
        for (c = in.get(); !endsValue(c) && !(c != 0 && separators && std::strchr(separators, c)); c = in.get())
            if (typed.size() < LongestNumber) typed += static_cast<char>(c);
        in.unget(c);
        const NotANumber kind = textKind(typed);
        if (strict) {
            if (typed.empty()) return v;
            v.form = NumberForm::NotWhole;
            v.text = typed;
            v.kind = kind;
            return v;
        }
        if (typedForANumber(kind)) {
            v.form = NumberForm::NotWhole;
            v.text = typed;
            v.kind = kind;
            return v;
        }
        in.back(after);
        return v;
    }
    bool whole = true;
    if (real && (c == 'e' || c == 'E')) {
        take(c);
        c = in.get();
        if (c == '+' || c == '-') {
            take(c);
            c = in.get();
        }
        int exponentDigits = 0;
        for (; isDigit(c); c = in.get(), ++exponentDigits) take(c);
        whole = exponentDigits > 0;  // "3e"
    }
    const bool separator = c != EOF && c != 0 && separators && std::strchr(separators, c) != nullptr;
    if (whole && (endsValue(c) || separator) && text.size() < LongestNumber) {
        in.unget(c);
        v.form = NumberForm::Number;
        // A number beyond its type's range ("1e400") is none a case means.
        double d;
        int i;
        if (!(real ? caseValueReal(v, d) : caseValueInt(v, i))) {
            v.form = NumberForm::NotWhole;
            v.kind = NotANumber::OutOfRange;
        }
        return v;
    }
    // The rest of the value as typed, for the message.
    const std::size_t numberLength = text.size();
    for (; !endsValue(c); c = in.get())
        if (text.size() < LongestNumber) text += static_cast<char>(c);
    in.unget(c);
    v.form = NumberForm::NotWhole;
    v.decimalComma = numberLength + 1 < text.size() && text[numberLength] == ',' &&
                     isDigit(static_cast<unsigned char>(text[numberLength + 1])) &&
                     text.find_first_of(".eE") == std::string::npos;
    v.point = !real && numberLength < text.size() && text[numberLength] == '.';
    // A real where a whole number stands: "8.5", "1e5", "1e400".
    if (!real && !v.point && numberLength < text.size()) {
        char* end = nullptr;
        std::strtod(text.c_str(), &end);
        v.point = end && *end == '\0';
    }
    v.kind = numberLength >= LongestNumber ? NotANumber::TooLong
             : v.decimalComma              ? NotANumber::DecimalComma
             : v.point                     ? NotANumber::PointInInteger
                                           : NotANumber::Trailing;
    return v;
}

bool isSeparator(int c, const char* separators) {
    return c != EOF && c != 0 && separators && std::strchr(separators, c) != nullptr;
}

template <class Source>
CaseValue strictScan(Source& in, bool real, const char* separators) {
    return scan(in, real, separators, true);
}
}  // namespace

CaseValue scanCaseValue(std::FILE* f, bool real, const char* separators) {
    FileSource in{f};
    return scan(in, real, separators);
}

CaseValue scanCaseValue(const char*& p, bool real, const char* separators) {
    TextSource in{p};
    return scan(in, real, separators);
}

CaseValue scanStrictValue(std::FILE* f, bool real, const char* separators) {
    FileSource in{f};
    return strictScan(in, real, separators);
}

CaseValue scanStrictValue(const char*& p, bool real, const char* separators) {
    TextSource in{p};
    return strictScan(in, real, separators);
}

bool startsLikeANumber(const CaseValue& v) {
    if (v.form == NumberForm::Number) return true;
    if (v.form != NumberForm::NotWhole) return false;
    switch (v.kind) {
    case NotANumber::Trailing:
    case NotANumber::DecimalComma:
    case NotANumber::PointInInteger:
    case NotANumber::OutOfRange:
    case NotANumber::TooLong: return true;
    default: return false;
    }
}

std::string formatText(const char* fmt, ...) {
    va_list ap, copy;
    va_start(ap, fmt);
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0u, '\0');
    if (n > 0) std::vsnprintf(&out[0], out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

bool namesNoNumber(const std::string& word, NotANumber& kind) {
    std::string w = lowerCase(word);
    const bool signed_ = !w.empty() && (w[0] == '+' || w[0] == '-');
    const std::string bare = signed_ ? w.substr(1) : w;
    if (bare == "nan" || bare.rfind("nan(", 0) == 0) {
        kind = NotANumber::NaN;
        return true;
    }
    if (bare == "inf" || bare == "infinity") {
        kind = NotANumber::Infinite;
        return true;
    }
    if (!signed_ && (w == "na" || w == "n/a" || w == "#n/a" || (w.size() > 1 && w[0] == '#'))) {
        kind = NotANumber::SpreadsheetMark;
        return true;
    }
    if (w.size() == 1 && w.find_first_not_of("+-.") == std::string::npos) {
        kind = NotANumber::Sign;
        return true;
    }
    return false;
}

bool caseValueInt(const CaseValue& v, int& x) {
    if (v.form != NumberForm::Number) return false;
    errno = 0;
    const long long n = std::strtoll(v.text.c_str(), nullptr, 10);
    if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
    x = static_cast<int>(n);
    return true;
}

bool caseValueReal(const CaseValue& v, double& x) {
    if (v.form != NumberForm::Number) return false;
    const double d = std::strtod(v.text.c_str(), nullptr);
    if (!std::isfinite(d)) return false;  // 1e999
    x = d;
    return true;
}

namespace {
std::string printable(const std::string& s, std::size_t longest) {
    std::string out;
    for (char ch : s) {
        const unsigned char u = static_cast<unsigned char>(ch);
        out += u >= 0x20 && u < 0x7F ? ch : '?';
    }
    if (out.size() > longest) out = out.substr(0, longest) + " ...";
    return out;
}
}  // namespace

std::string notANumberText(const CaseValue& v) {
    const std::string quoted = "the value \"" + printable(v.text, LongestQuotedValue) + "\" ";
    const std::string s = quoted + "is not a number";
    if (v.decimalComma) {
        std::string typed = v.text;
        typed[typed.find(',')] = '.';
        return s + " (a decimal comma: numbers take a decimal point, " + printable(typed, LongestQuotedValue) + ")";
    }
    if (v.point) {
        const double d = std::strtod(v.text.c_str(), nullptr);
        if (!std::isfinite(d)) return s + " (a whole number stands here, and it is beyond even the largest number, 1.8e308)";
        return s + " (a whole number stands here)";
    }
    switch (v.kind) {
    case NotANumber::NaN: return s + " (NaN)";
    case NotANumber::Infinite: return s + " (an infinity)";
    case NotANumber::OutOfRange:
        return v.text.find_first_of(".eE") == std::string::npos
                   ? s + " (a whole number beyond -2147483648 to 2147483647)"
                   : s + " (beyond the largest number, 1.8e308)";
    case NotANumber::SpreadsheetMark: return s + " (a spreadsheet's mark of a cell without a value)";
    case NotANumber::Sign: return s + " (no digits)";
    case NotANumber::OtherDigits: return s + " (digits other than 0 to 9)";
    case NotANumber::OtherCharacters: return s + " (characters other than the digits 0 to 9, a sign, a point and an exponent)";
    case NotANumber::Word: return s;
    case NotANumber::TooLong:
        return s + " (longer than " + std::to_string(LongestNumber) + " characters)";
    default: return s + " (a number ends at a blank or the line end)";
    }
}

FileLine fileLineAt(std::FILE* file, long pos) {
    FileLine line;
    const long here = std::ftell(file);
    if (pos < 0 || std::fseek(file, 0, SEEK_SET) != 0) return line;
    line.number = 1;
    // A byte-order mark at the file's start is no character of its first line.
    long k = 0;
    {
        static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
        int m = 0;
        while (m < 3 && std::getc(file) == mark[m]) ++m;
        if (m == 3) {
            k = 3;
        } else {
            std::fseek(file, 0, SEEK_SET);
        }
    }
    for (; k < pos; ++k) {
        const int c = std::getc(file);
        if (c == EOF) break;
        if (c == '\n') {
            ++line.number;
            line.text.clear();
        } else {
            line.text += static_cast<char>(c);  // the line up to the position
        }
    }
    // Up to the position the text may be long already: only its length counts.
    for (int c; (c = std::getc(file)) != EOF && c != '\n';) line.text += static_cast<char>(c);
    std::string clean;
    for (char ch : line.text) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '\t') clean += ' ';
        else if (u >= 0x20 && u < 0x7F) clean += ch;
        else if (ch != '\r') clean += '?';
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    if (clean.size() > LongestQuotedLine) clean = clean.substr(0, LongestQuotedLine) + " ...";
    line.text = clean;
    if (here >= 0) std::fseek(file, here, SEEK_SET);
    return line;
}

std::string refusedValueMessage(const char* fileName, std::FILE* file, long pos, const CaseValue& v) {
    const FileLine line = fileLineAt(file, pos);
    return std::string("Error in ") + fileName + ", line " + std::to_string(line.number) + ": " + line.text + ": " +
           notANumberText(v);
}

namespace {
void skipBlanksAndLines(std::FILE* f) {
    int c;
    while ((c = std::getc(f)) != EOF && c < 256 && std::isspace(c)) {}
    if (c != EOF) std::ungetc(c, f);
}

template <class T>
int readValues(std::FILE* f, const char* fileName, T* v, int n, int refusalCode, const char* separators) {
    constexpr bool real = std::is_same<T, double>::value;
    for (int k = 0; k < n; ++k) {
        skipBlanksAndLines(f);
        const long pos = std::ftell(f);
        const CaseValue value = scanCaseValue(f, real, separators);
        if (value.form == NumberForm::NotWhole)
            fatalLog(refusalCode, "%s\n", refusedValueMessage(fileName, f, pos, value).c_str());
        bool ok;
        if constexpr (real) ok = caseValueReal(value, v[k]);
        else ok = caseValueInt(value, v[k]);
        if (!ok) return k;
    }
    return n;
}
}  // namespace

int readCaseReals(std::FILE* f, const char* fileName, double* v, int n, int refusalCode, const char* separators) {
    return readValues(f, fileName, v, n, refusalCode, separators);
}

int readCaseInts(std::FILE* f, const char* fileName, int* v, int n, int refusalCode, const char* separators) {
    return readValues(f, fileName, v, n, refusalCode, separators);
}

namespace {
template <class T>
bool readAsTyped(std::FILE* f, const char* fileName, int refusalCode, T& v, const char* separators) {
    constexpr bool real = std::is_same<T, double>::value;
    skipBlanksAndLines(f);
    const long pos = std::ftell(f);
    const CaseValue value = scanCaseValue(f, real, separators);
    // A value that is not finite as the writers leave it ("nan", "-inf") or
    // beyond the range ("1e999": inf) goes to formatted input, for the
    // reader's own test: the files the program writes read back as written.
    const bool notFinite = value.form == NumberForm::NotWhole &&
                           (value.kind == NotANumber::NaN || value.kind == NotANumber::Infinite ||
                            value.kind == NotANumber::OutOfRange);
    if (value.form == NumberForm::NotWhole && !notFinite)
        fatalLog(refusalCode, "%s\n", refusedValueMessage(fileName, f, pos, value).c_str());
    if (value.form == NumberForm::Number) {
        if constexpr (real) {
            v = std::strtod(value.text.c_str(), nullptr);
            return true;
        } else {
            return caseValueInt(value, v);
        }
    }
    // From where the value starts: a sign or a point the scan took ("..1",
    // "-x") must not make formatted input read what follows as a number.
    if (pos >= 0) std::fseek(f, pos, SEEK_SET);
    if constexpr (real)
        return std::fscanf(f, "%lf", &v) == 1;
    else
        return std::fscanf(f, "%d", &v) == 1;
}
}  // namespace

bool readCaseValue(std::FILE* f, const char* fileName, int refusalCode, double& v, const char* separators) {
    return readAsTyped(f, fileName, refusalCode, v, separators);
}

bool readCaseValue(std::FILE* f, const char* fileName, int refusalCode, int& v) {
    return readAsTyped(f, fileName, refusalCode, v, "");
}

void skipByteOrderMark(std::FILE* f) {
    static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
    const long start = std::ftell(f);
    for (unsigned char m : mark)
        if (std::getc(f) != m) {
            // Not a mark: back to where the file stood (the bytes may have
            // been a value's first characters).
            if (start >= 0) std::fseek(f, start, SEEK_SET);
            return;
        }
}

// --- CaseRecord -------------------------------------------------------------

namespace {
bool lineBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

CaseRecord::CaseRecord(std::FILE* f, const char* fileName, int refusalCode, RecordSpan span, const char* separators)
    : f_(f), name_(fileName), code_(refusalCode), span_(span), separators_(separators ? separators : "") {}

bool CaseRecord::next(int values) {
    int c;
    while ((c = std::getc(f_)) != EOF && c < 256 && std::isspace(c)) {}
    if (c == EOF) return false;
    std::ungetc(c, f_);
    begin(values);
    lineRecord_ = true;
    return true;
}

void CaseRecord::begin(int values) {
    values_ = values;
    count_ = 0;
    lineRecord_ = false;
    fileEnded_ = false;
    // The record's line is where the file stands when a refusal asks for it,
    // until a line end is crossed: no file position is asked for per value.
    at_ = -1;
}

bool CaseRecord::value(bool real, int* i, double* r) {
    unread_ = CaseValue();
    // Blanks on the line; line ends too where the record runs over lines.
    bool lineEnded = false;
    int c;
    for (;;) {
        c = std::getc(f_);
        if (lineBlank(c)) continue;
        if (c == '\n' && span_ == RecordSpan::Lines) {
            // The record's line (of its last value read, or of its letter) ends here.
            if (!lineEnded) at_ = std::ftell(f_) - 1;
            lineEnded = true;
            continue;
        }
        break;
    }
    if (c == EOF) {
        fileEnded_ = true;
        return false;
    }
    std::ungetc(c, f_);
    if (c == '\n' || isSeparator(c, separators_)) return false;
    const CaseValue v = scanStrictValue(f_, real, separators_);
    if (v.form == NumberForm::Number) {
        // A value on a later line: the record's line is that one now.
        if (lineEnded) at_ = -1;
        ++count_;
        return real ? caseValueReal(v, *r) : caseValueInt(v, *i);
    }
    // Where the value starts (its text as typed is what was consumed).
    const long pos = std::max(0L, std::ftell(f_) - static_cast<long>(v.text.size()));
    // A word on a later line is what follows the record (a letter of the
    // next record, a remark): the value is missing there, not typed as it.
    const bool recordLetter = v.text.size() == 1 && *letters_ && std::strchr(letters_, v.text[0]) != nullptr;
    if ((lineEnded && v.kind == NotANumber::Word) || recordLetter) {
        std::fseek(f_, pos, SEEK_SET);
        return false;
    }
    if (defer_) {
        unread_ = v;
        unreadAt_ = pos;
        std::fseek(f_, pos, SEEK_SET);
        return false;
    }
    // Text where a line's first value stands: a header line, or a remark,
    // where the file holds numbers only.
    if (own_.empty() && lineRecord_ && count_ == 0 && v.kind == NotANumber::Word) {
        const FileLine line = fileLineAt(f_, pos);
        fatalLog(code_,
                 "Error in %s, line %ld: %s: a line of text where a record's first value stands (a header line?): "
                 "%s holds numbers only, one record a line\n",
                 name_, line.number, line.text.c_str(), name_);
    }
    if (own_.empty()) fatalLog(code_, "%s\n", refusedValueMessage(name_, f_, pos, v).c_str());
    std::string m = own_;
    while (!m.empty() && m.back() == '\n') m.pop_back();
    const FileLine line = fileLineAt(f_, pos);
    fatalLog(ownCode_, "In %s, line %ld: %s: %s\n%s\n", name_, line.number, line.text.c_str(),
             notANumberText(v).c_str(), m.c_str());
}

bool CaseRecord::real(double& v) { return value(true, nullptr, &v); }

bool CaseRecord::real(double& v, const ValueRange& range, const char* what) {
    if (!value(true, nullptr, &v)) return false;
    requireRange(v, range, what);
    return true;
}

void CaseRecord::requireRange(double v, const ValueRange& range, const char* what) const {
    if (range.holds(v)) return;
    fatalLog(code_, "Error in %s: %s\n", place().c_str(), outOfRangeText(what, v, range).c_str());
}

bool CaseRecord::integer(int& v) { return value(false, &v, nullptr); }

void CaseRecord::separator(char sep) {
    int c;
    while (lineBlank(c = std::getc(f_))) {}
    if (c == sep) {
        while (lineBlank(c = std::getc(f_))) {}
        if (c != EOF) std::ungetc(c, f_);
        return;
    }
    if (c == EOF) fileEnded_ = true;
    if (c != EOF) std::ungetc(c, f_);
    refuseMissing();
}

void CaseRecord::end() {
    int c;
    while (lineBlank(c = std::getc(f_))) {}
    if (c == EOF || c == '\n') {
        if (c == '\n' && span_ == RecordSpan::Lines) std::ungetc(c, f_);
        return;
    }
    // A separator after the last value: another value follows it ("0,95" in
    // a comma-separated file), unless the line ends there.
    const bool separated = isSeparator(c, separators_);
    if (separated)
        while (lineBlank(c = std::getc(f_))) {}
    if (c == EOF || c == '\n') {
        if (c == '\n' && span_ == RecordSpan::Lines) std::ungetc(c, f_);
        return;
    }
    std::ungetc(c, f_);
    const long pos = std::ftell(f_);
    const CaseValue after = scanCaseValue(f_, true, separators_);
    if (startsLikeANumber(after) || (separated && after.form != NumberForm::None)) {
        const FileLine line = fileLineAt(f_, pos);
        fatalLog(code_,
                 "Error in %s, line %ld: %s: a number after the last value of the line, \"%s\" (%d values are read; "
                 "a blank inside a number, as in 1 000?)\n",
                 name_, line.number, line.text.c_str(), printable(after.text, LongestQuotedValue).c_str(), count_);
    }
    if (span_ == RecordSpan::Lines) {
        std::fseek(f_, pos, SEEK_SET);
        return;
    }
    // A remark after the values: the rest of the line.
    while ((c = std::getc(f_)) != EOF && c != '\n') {}
}

std::string CaseRecord::place() const {
    const FileLine line = fileLineAt(f_, at_ >= 0 ? at_ : std::ftell(f_));
    return std::string(name_) + ", line " + std::to_string(line.number) + ": " +
           (line.text.empty() ? std::string("(an empty line)") : line.text);
}

std::string CaseRecord::missingText() const {
    const std::string unit = span_ == RecordSpan::OneLine ? "line" : "record";
    std::string s = "a value is missing: the " + unit;
    if (values_ == 1 && count_ == 0)
        s += " holds no value";
    else if (values_ > 0)
        s += " holds " + (count_ == 0 ? std::string("none") : std::to_string(count_)) + " of its " +
             std::to_string(values_) + " values";
    else if (count_ == 0)
        s += " holds no value";
    else
        s += " ends after " + std::to_string(count_) + (count_ == 1 ? " value" : " values");
    if (fileEnded_) s += " (the file ends there: a line cut short?)";
    return s;
}

void CaseRecord::refuseMissing() const {
    fatalLog(code_, "Error in %s: %s\n", place().c_str(), missingText().c_str());
}

void CaseRecord::refuseMissing(int code, const std::string& message) const {
    std::string m = message;
    while (!m.empty() && m.back() == '\n') m.pop_back();
    fatalLog(code, "In %s: %s\n%s\n", place().c_str(), missingText().c_str(), m.c_str());
}

void CaseRecord::refuseUnread(int code, const std::string& message) const {
    if (unread_.form != NumberForm::NotWhole) refuseMissing(code, message);
    std::string m = message;
    while (!m.empty() && m.back() == '\n') m.pop_back();
    const FileLine line = fileLineAt(f_, unreadAt_);
    fatalLog(code, "In %s, line %ld: %s: %s\n%s\n", name_, line.number, line.text.c_str(),
             notANumberText(unread_).c_str(), m.c_str());
}
