// Numbers in the case and result files use '.' as the decimal point whatever
// locale the windowing library set for the process: a writer or reader holds
// one of these while it formats or scans, which puts its own thread into the C
// locale and restores the previous one at the end of the scope.
#pragma once

class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    void* previous_ = nullptr;
    int previousMode_ = 0;
    char previousName_[64] = {};
};
