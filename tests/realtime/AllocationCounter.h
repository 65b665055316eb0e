#pragma once

#include <cstdint>

// Every heap allocation and release of this test binary goes through counting
// versions of operator new/delete (all forms) and the malloc family. Only calls
// made on a thread inside a counting scope are counted, so the host-side work of
// the test and JUCE's own threads never show up.
namespace rt
{
struct AllocationCounts
{
    int64_t allocations = 0;
    int64_t releases = 0;
};

void beginCounting() noexcept;
void endCounting() noexcept;
AllocationCounts countedSoFar() noexcept;
} // namespace rt
