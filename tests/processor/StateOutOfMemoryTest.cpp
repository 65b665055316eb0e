#include "StateBlocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// A host that runs out of memory while it saves or loads a project: every allocation of the
// state functions is made to fail in turn. No exception may leave them (it would cross the
// plug-in boundary and end the host), a write hands over no part of a state, and a read either
// takes the whole block or leaves the processor exactly as it was.

namespace
{
// Counts down on the thread that armed it; -1 never fails. Constant-initialised, so reading it
// allocates nothing.
thread_local long long allocationsBeforeFailure = -1;
thread_local bool failureRaised = false;

void* allocateOrFail (size_t size)
{
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0)
    {
        failureRaised = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The n-th allocation from here on fails (n = 0: the first).
struct FailingAllocation
{
    explicit FailingAllocation (long long n)
    {
        failureRaised = false;
        allocationsBeforeFailure = n;
    }
    ~FailingAllocation() { allocationsBeforeFailure = -1; }
    bool raised() const { return failureRaised; }
};

using namespace stateblocks;

juce::MemoryBlock stateWithScenes()
{
    ZorvProcessor p;
    p.applyFactoryPreset (24);
    for (int slot = 0; slot < ZorvProcessor::numSceneSlots; ++slot)
    {
        p.setParameterPlain ("mix", static_cast<float> (slot) / 8.0f);
        p.saveScene (slot);
    }
    return stateOf (p);
}

constexpr long long mostAllocations = 200000;
} // namespace

void* operator new (size_t size)
{
    return allocateOrFail (size);
}
void* operator new[] (size_t size)
{
    return allocateOrFail (size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    std::free (p);
}

TEST (StateOutOfMemory, AWriteThatFailsHandsOverNothing)
{
    ZorvProcessor processor;
    load (processor, stateWithScenes());
    const auto expected = stateOf (processor);

    long long n = 0;
    for (; n < mostAllocations; ++n)
    {
        juce::MemoryBlock block ("left over from before", 21);
        bool threw = false;
        bool raised = false;
        {
            FailingAllocation failing (n);
            try
            {
                processor.getStateInformation (block);
            }
            catch (...)
            {
                threw = true;
            }
            raised = failing.raised();
        }
        ASSERT_FALSE (threw) << "allocation " << n;
        if (! raised)
        {
            EXPECT_EQ (block, expected);
            break;
        }
        ASSERT_TRUE (block.isEmpty()) << "allocation " << n;
    }
    EXPECT_GT (n, 10) << "the write should allocate";
    EXPECT_LT (n, mostAllocations);
    EXPECT_EQ (stateOf (processor), expected);
}

TEST (StateOutOfMemory, AReadThatFailsChangesNothing)
{
    const auto block = stateWithScenes();

    long long n = 0;
    for (; n < mostAllocations; ++n)
    {
        ZorvProcessor processor;
        const auto before = stateOf (processor);
        bool threw = false;
        bool raised = false;
        {
            FailingAllocation failing (n);
            try
            {
                load (processor, block);
            }
            catch (...)
            {
                threw = true;
            }
            raised = failing.raised();
        }
        ASSERT_FALSE (threw) << "allocation " << n;
        if (! raised)
        {
            EXPECT_EQ (stateOf (processor), block);
            break;
        }
        ASSERT_EQ (stateOf (processor), before) << "allocation " << n;
    }
    EXPECT_GT (n, 10) << "the read should allocate";
    EXPECT_LT (n, mostAllocations);
}
