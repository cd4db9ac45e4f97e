/*
 * Switches only the calling thread's locale, so a scope must end on the thread that began it,
 * nested ones in reverse order.
 */
#include "core/model/numeric_locale.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

#if defined(_WIN32)
CNumericScope::CNumericScope() {
    // Must precede setlocale, which would otherwise change the whole process.
    previousMode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, since a later setlocale call may overwrite the returned string.
    std::snprintf(previousName_, sizeof previousName_, "%s", current ? current : "C");
    std::setlocale(LC_NUMERIC, "C");
}

CNumericScope::~CNumericScope() {
    std::setlocale(LC_NUMERIC, previousName_);
    _configthreadlocale(previousMode_);
}
#else
namespace {
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
}  // namespace

CNumericScope::CNumericScope() {
    // Without a C locale previous_ stays null and the destructor restores nothing.
    if (locale_t c = cLocale()) previous_ = static_cast<void*>(uselocale(c));
}

CNumericScope::~CNumericScope() {
    if (previous_) uselocale(static_cast<locale_t>(previous_));
}
#endif
