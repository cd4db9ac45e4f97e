#include "core/model/case_number.h"
#include "core/model/log.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>


namespace {
// A number longer than this is no number a case file means.
constexpr std::size_t LongestNumber = 400;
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
};

struct TextSource {
    const char*& p;
    int get() { return *p ? static_cast<unsigned char>(*p++) : EOF; }
    void unget(int c) {
        if (c != EOF) --p;
    }
};

bool endsValue(int c) { return c == EOF || (c < 256 && std::isspace(c)); }

template <class Source>
CaseValue scan(Source& in, bool real, const char* separators) {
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
        text.clear();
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
    return v;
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
    std::string s = "the value \"" + printable(v.text, LongestQuotedValue) + "\" is not a number";
    if (v.decimalComma) {
        std::string typed = v.text;
        typed[typed.find(',')] = '.';
        return s + " (a decimal comma: numbers take a decimal point, " + printable(typed, LongestQuotedValue) + ")";
    }
    if (v.point) return s + " (a whole number stands here)";
    return s + " (a number ends at a blank or the line end)";
}

FileLine fileLineAt(std::FILE* file, long pos) {
    FileLine line;
    const long here = std::ftell(file);
    if (pos < 0 || std::fseek(file, 0, SEEK_SET) != 0) return line;
    line.number = 1;
    for (long k = 0; k < pos; ++k) {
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
    if (value.form == NumberForm::NotWhole)
        fatalLog(refusalCode, "%s\n", refusedValueMessage(fileName, f, pos, value).c_str());
    if (value.form == NumberForm::Number) {
        if constexpr (real) {
            v = std::strtod(value.text.c_str(), nullptr);  // 1e999: inf, for the reader's own test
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
