/*
 * Counts calls of placeholder operations by name and decides what each call gives back.
 * pendingCall just records, tells the observer and returns. notAvailable needs a reason to return:
 * a set result, recording mode, or a scope on this thread that names the operation; otherwise it
 * ends the process. Counts and results are shared by all threads under one lock, while the scopes
 * form a separate chain per thread.
 */
#include "core/model/pending_calls.h"

#include "core/model/log.h"
#include "core/model/run_state.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {
std::mutex lock;
std::map<std::string, int> counts;
std::map<std::string, int> results;
std::atomic<void (*)(const char*)> observerFn{nullptr};
std::atomic<bool> recording{false};
thread_local NotAvailableScope* innermostScope = nullptr;

// Records the call; true when a result was set for the name.
bool record(const char* name, int& result) {
    std::lock_guard<std::mutex> guard(lock);
    ++counts[name];
    const auto r = results.find(name);
    // result is left alone here, so the caller's fallback stands.
    if (r == results.end()) return false;
    result = r->second;
    return true;
}

void notifyObserver(const char* name) {
    // Outside the lock: an observer may wait (tests hold a run there).
    if (void (*fn)(const char*) = observerFn.load()) fn(name);
}
}  // namespace

int pendingCall(const char* name, int fallback) {
    int result = fallback;
    record(name, result);
    notifyObserver(name);
    return result;
}

int notAvailable(const char* name, int fallback, const char* what, ...) {
    int result = fallback;
    const bool resultSet = record(name, result);
    // Returning before the text is built means that nothing is reported in these two cases.
    if (resultSet || recording.load()) {
        notifyObserver(name);
        return result;
    }
    char text[256];
    va_list ap;
    va_start(ap, what);
    std::vsnprintf(text, sizeof text, what, ap);
    va_end(ap);
    // Innermost scope first: the first one naming the operation reports and is marked reached, so
    // scopes further out do not learn of it.
    for (NotAvailableScope* scope = innermostScope; scope; scope = scope->outer_)
        for (int k = 0; k < scope->count_; ++k) {
            if (std::strcmp(scope->operations_[k], name) != 0) continue;
            if (scope->report_ == NotAvailableReport::StatusText)
                StatusText.set(std::string("Not available in this version: ") + text);
            else
                logPrintf("Not available in this version: %s\n", text);
            scope->reached_ = true;
            return result;
        }
    fatalLog(-1, "Not available in this version: %s\n", text);
}

// outer_ takes the current innermost scope before the body replaces it. Only the name pointers are
// kept, so the strings must outlive the scope; names after the fourth are ignored.
NotAvailableScope::NotAvailableScope(NotAvailableReport report, std::initializer_list<const char*> operations)
    : report_(report), count_(0), reached_(false), outer_(innermostScope) {
    for (const char* op : operations)
        if (count_ < MaxOperations) operations_[count_++] = op;
    innermostScope = this;
}

// Relies on scopes ending in reverse order of creation, as local variables do.
NotAvailableScope::~NotAvailableScope() { innermostScope = outer_; }

int pendingCallCount(const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    const auto c = counts.find(name);
    return c == counts.end() ? 0 : c->second;
}

void setPendingCallObserver(void (*observer)(const char* name)) { observerFn.store(observer); }

void setPendingResult(const char* name, int result) {
    std::lock_guard<std::mutex> guard(lock);
    results[name] = result;
}

void setPendingRecording(bool on) { recording.store(on); }

void resetPendingCalls() {
    std::lock_guard<std::mutex> guard(lock);
    counts.clear();
    results.clear();
    observerFn.store(nullptr);
}
