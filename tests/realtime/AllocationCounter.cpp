/*
 * Replaces the malloc family and every form of operator new and delete with versions that forward
 * to glibc's own entry points and count each call. A call is counted only on a thread whose
 * thread-local flag is set between beginCounting and endCounting. The two totals are process-wide
 * atomics that countedSoFar reads, so callers subtract a snapshot taken before a scope from one
 * taken after it. Every allocating form funnels through noteAllocation, and every delete ends in
 * free.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace
{
// Constant-initialised, so reading it needs no allocation of its own.
thread_local bool countingOnThisThread = false;
// Never reset, so only differences between two countedSoFar snapshots mean anything.
std::atomic<int64_t> allocationCount { 0 };
std::atomic<int64_t> releaseCount { 0 };

inline void noteAllocation() noexcept
{
    if (countingOnThisThread)
        allocationCount.fetch_add(1, std::memory_order_relaxed);
}

// A null pointer is not counted, so free(nullptr) and deleting a null pointer leave the totals
// unchanged.
inline void noteRelease(void* p) noexcept
{
    if (p != nullptr && countingOnThisThread)
        releaseCount.fetch_add(1, std::memory_order_relaxed);
}

// memalign, aligned_alloc, posix_memalign and the aligned forms of new all come here, so each is
// counted exactly once.
void* alignedOrNull(size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* newOrThrow(size_t size)
{
    // Calls the replaced malloc, which does the counting. A size of 0 becomes 1, so a successful
    // new never returns null.
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* alignedNewOrThrow(size_t size, std::align_val_t alignment)
{
    void* p = alignedOrNull(static_cast<size_t>(alignment), size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace rt
{
// The flag is per thread and not nested: one endCounting clears it however many beginCounting
// calls came before.
void beginCounting() noexcept { countingOnThisThread = true; }
void endCounting() noexcept { countingOnThisThread = false; }

AllocationCounts countedSoFar() noexcept
{
    return { allocationCount.load(), releaseCount.load() };
}
} // namespace rt

extern "C"
{
void* malloc(size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) noexcept
{
    // realloc counts as one allocation and no release, whether it grows, shrinks or moves the
    // block.
    noteAllocation();
    return __libc_realloc(p, size);
}

void free(void* p) noexcept
{
    noteRelease(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    return alignedOrNull(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return alignedOrNull(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept
{
    // An alignment of 24 with 8-byte pointers passes the modulo check, but 24 & 23 is 16, so it
    // returns EINVAL before anything is counted.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = alignedOrNull(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
}

void* operator new(size_t size) { return newOrThrow(size); }
void* operator new[](size_t size) { return newOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new(size_t size, std::align_val_t a) { return alignedNewOrThrow(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return alignedNewOrThrow(size, a); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return alignedOrNull(static_cast<size_t>(a), size == 0 ? 1 : size);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return alignedOrNull(static_cast<size_t>(a), size == 0 ? 1 : size);
}

// Aligned blocks come from __libc_memalign, which glibc's free accepts, so every delete form
// shares this one release path.
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }
