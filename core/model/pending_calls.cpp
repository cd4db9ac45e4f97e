#include "core/model/pending_calls.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace {
std::mutex lock;
std::map<std::string, int> counts;
std::map<std::string, int> results;
std::atomic<void (*)(const char*)> observerFn{nullptr};
}  // namespace

int pendingCall(const char* name, int fallback) {
    int result = fallback;
    {
        std::lock_guard<std::mutex> guard(lock);
        ++counts[name];
        const auto r = results.find(name);
        if (r != results.end()) result = r->second;
    }
    // Outside the lock: an observer may wait (tests hold a run there).
    if (void (*fn)(const char*) = observerFn.load()) fn(name);
    return result;
}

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

void resetPendingCalls() {
    std::lock_guard<std::mutex> guard(lock);
    counts.clear();
    results.clear();
    observerFn.store(nullptr);
}
