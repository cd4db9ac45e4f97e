/* Counts the OpenMP parallel regions, barriers and locks of a run, for the
 * flume benchmark: preload it into a program built with GCC's OpenMP runtime,
 *
 *   LD_PRELOAD=build/bench/libkobru_omp_count.so build/bench/kobru_flume ...
 *
 * and it prints at exit, on stderr, the number of parallel regions started,
 * the barriers met by thread 0 (explicit ones and those ending a worksharing
 * loop without nowait), the locks taken by all threads (critical sections,
 * named or not, and the atomic blocks the runtime guards), the wall time
 * inside the regions and in the serial gaps between them (gaps over 50 ms,
 * the set-up, left out), then per
 * outlined body (by its offset in the program: name them with `nm -C` on the
 * program) the regions, their time and the serial time before them. Divide
 * by the outer iterations the program printed for figures per iteration. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { Slots = 256 };

static const double LongGap = 0.05;  /* s */

static unsigned long Regions, Barriers, LongGaps;
static unsigned long Locks; /* added to by every thread */
static double Inside, Serial, LastEnd;
static struct {
    void* fn;
    unsigned long count;
    double inside, before;
} Bodies[Slots];

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

static void* next(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        fprintf(stderr, "omp_count: %s not found\n", name);
        abort();
    }
    return f;
}

static int threadNumber(void) {
    static int (*f)(void);
    if (!f) f = (int (*)(void))next("omp_get_thread_num");
    return f();
}

/* Only the thread that starts a region calls GOMP_parallel, so no lock
 * (the program starts no region from two threads at once). */
static int bodySlot(void* fn) {
    for (int k = 0; k < Slots; ++k) {
        if (Bodies[k].fn == fn || !Bodies[k].fn) {
            Bodies[k].fn = fn;
            return k;
        }
    }
    return Slots - 1;
}

void GOMP_parallel(void (*fn)(void*), void* data, unsigned threads, unsigned flags) {
    static void (*real)(void (*)(void*), void*, unsigned, unsigned);
    if (!real) real = (void (*)(void (*)(void*), void*, unsigned, unsigned))next("GOMP_parallel");
    const int k = bodySlot((void*)fn);
    const double start = now();
    const double gap = LastEnd > 0 ? start - LastEnd : 0;
    if (gap < LongGap) {
        Serial += gap;
        Bodies[k].before += gap;
    } else {
        ++LongGaps;
    }
    ++Regions;
    ++Bodies[k].count;
    real(fn, data, threads, flags);
    LastEnd = now();
    Inside += LastEnd - start;
    Bodies[k].inside += LastEnd - start;
}

void GOMP_barrier(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))next("GOMP_barrier");
    if (threadNumber() == 0) ++Barriers;
    real();
}

void GOMP_loop_end(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))next("GOMP_loop_end");
    if (threadNumber() == 0) ++Barriers;
    real();
}

bool GOMP_barrier_cancel(void) {
    static bool (*real)(void);
    if (!real) real = (bool (*)(void))next("GOMP_barrier_cancel");
    if (threadNumber() == 0) ++Barriers;
    return real();
}

static void countLock(void) { __atomic_add_fetch(&Locks, 1, __ATOMIC_RELAXED); }

void GOMP_critical_start(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))next("GOMP_critical_start");
    countLock();
    real();
}

void GOMP_critical_name_start(void** name) {
    static void (*real)(void**);
    if (!real) real = (void (*)(void**))next("GOMP_critical_name_start");
    countLock();
    real(name);
}

void GOMP_atomic_start(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))next("GOMP_atomic_start");
    countLock();
    real();
}

__attribute__((destructor)) static void report(void) {
    fprintf(stderr, "omp_count: %lu parallel regions, %lu barriers of thread 0, %lu locks of all threads\n", Regions,
            Barriers, Locks);
    fprintf(stderr, "omp_count: %.3f s inside regions, %.3f s serial between them (%.1f %%), %lu long gaps left out\n",
            Inside, Serial, Inside + Serial > 0 ? 100 * Serial / (Inside + Serial) : 0.0, LongGaps);
    fprintf(stderr, "omp_count:    regions   inside s  serial before s  body\n");
    Dl_info info;
    for (int k = 0; k < Slots && Bodies[k].fn; ++k) {
        uintptr_t offset = (uintptr_t)Bodies[k].fn;
        if (dladdr(Bodies[k].fn, &info) && info.dli_fbase) offset -= (uintptr_t)info.dli_fbase;
        fprintf(stderr, "omp_count: %10lu %10.3f %16.3f  %#lx\n", Bodies[k].count, Bodies[k].inside, Bodies[k].before,
                (unsigned long)offset);
    }
}
