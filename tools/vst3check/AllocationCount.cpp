/*
 * Replaces the global operator new and delete in all their forms and the C allocation functions,
 * handing each call on to glibc's allocator and counting it on the way. There are four
 * process-wide counters: new, delete, malloc family and free. A call bumps them only when the
 * calling thread has set its own flag with begin() and not yet cleared it with end(). counted()
 * reads all four. A caller takes one reading before a bracket and subtracts it from one taken
 * after to get what that thread did in between. The operator forms share newOrNull, newOrThrow and
 * release, and the C functions share the note helpers.
 */
#include "AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's allocator, which the replacements hand every call on to.
extern "C"
{
    // Declared by hand so the replacements can reach the real allocator without calling themselves
    // again.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace vst3check
{
namespace allocations
{
namespace
{
// Constant-initialised: reading it allocates nothing, even on a thread's first call.
thread_local bool counting = false;
// Shared by all threads and updated with relaxed adds, because only the totals matter, never their
// order against other memory.
std::atomic<std::int64_t> news{0}, deletes{0}, mallocs{0}, frees{0};

// Costs only a flag test when the calling thread is not counting.
inline void note (std::atomic<std::int64_t>& count) noexcept
{
    if (counting)
        count.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

void begin() noexcept
{
    counting = true;
}
void end() noexcept
{
    counting = false;
}
// Loads the four counters one after another; a reading is exact only once the counting threads
// have stopped.
Counts counted() noexcept
{
    return {news.load(), deletes.load(), mallocs.load(), frees.load()};
}

// What the replacements below do; they stand outside any namespace, as the library's names must.
void* newOrNull (size_t size, size_t alignment) noexcept
{
    note (news);
    // A request of zero bytes asks glibc for one, so new(0) still yields a non-null pointer of its
    // own.
    size = size == 0 ? 1 : size;
    // An alignment of 0 means an unaligned form, so only the std::align_val_t overloads reach
    // memalign.
    return alignment == 0 ? __libc_malloc (size) : __libc_memalign (alignment, size);
}

// The count is taken in newOrNull before allocating, so a failed request still counts once and
// then throws.
void* newOrThrow (size_t size, size_t alignment = 0)
{
    if (void* p = newOrNull (size, alignment))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null is not counted, although it is still passed to glibc.
    if (p != nullptr)
        note (deletes);
    __libc_free (p);
}

void* mallocAligned (size_t alignment, size_t size) noexcept
{
    note (mallocs);
    return __libc_memalign (alignment, size);
}

void noteMalloc() noexcept
{
    note (mallocs);
}

// Used by free(): like release, it skips null pointers.
void noteFree (void* p) noexcept
{
    if (p != nullptr)
        note (frees);
}
} // namespace allocations
} // namespace vst3check

namespace counter = vst3check::allocations;

extern "C"
{
    void* malloc (size_t size) noexcept
    {
        // Counted before the call, so a failing request counts too.
        counter::noteMalloc();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        counter::noteMalloc();
        // calloc and realloc each count as one malloc-family call; a realloc that frees or moves a
        // block adds nothing to frees.
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size) noexcept
    {
        counter::noteMalloc();
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        counter::noteFree (p);
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        return counter::mallocAligned (alignment, size);
    }
    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        return counter::mallocAligned (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        // Alignment must be a power of two and a multiple of the pointer size, so with 8-byte
        // pointers 24 gives EINVAL and 64 passes.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = counter::mallocAligned (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}

// Throwing forms go through newOrThrow and nothrow forms through newOrNull, with the alignment,
// where given, cast to size_t.
void* operator new (size_t size)
{
    return counter::newOrThrow (size);
}
void* operator new[] (size_t size)
{
    return counter::newOrThrow (size);
}
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    return counter::newOrNull (size, 0);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return counter::newOrNull (size, 0);
}
void* operator new (size_t size, std::align_val_t a)
{
    return counter::newOrThrow (size, static_cast<size_t> (a));
}
void* operator new[] (size_t size, std::align_val_t a)
{
    return counter::newOrThrow (size, static_cast<size_t> (a));
}
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return counter::newOrNull (size, static_cast<size_t> (a));
}
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return counter::newOrNull (size, static_cast<size_t> (a));
}

// Every delete form ends in release: size and alignment are ignored, since glibc's free takes
// blocks from malloc and memalign alike.
void operator delete (void* p) noexcept
{
    counter::release (p);
}
void operator delete[] (void* p) noexcept
{
    counter::release (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    counter::release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    counter::release (p);
}
void operator delete (void* p, size_t) noexcept
{
    counter::release (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    counter::release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    counter::release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    counter::release (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    counter::release (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    counter::release (p);
}
void operator delete (void* p, size_t, std::align_val_t) noexcept
{
    counter::release (p);
}
void operator delete[] (void* p, size_t, std::align_val_t) noexcept
{
    counter::release (p);
}
