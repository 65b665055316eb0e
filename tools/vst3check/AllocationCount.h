#pragma once

#include <cstdint>

// Every heap call in this program, the loaded plug-in's included, goes through the counting
// operator new and delete (all forms) and malloc family in AllocationCount.cpp: the bundle's
// calls resolve to the program's own definitions first. Only the calls a thread makes between
// its begin() and end() are counted, so the host's other work and threads never show up.
namespace vst3check
{
namespace allocations
{
struct Counts
{
    std::int64_t news = 0, deletes = 0, mallocs = 0, frees = 0;

    Counts operator- (const Counts& earlier) const
    {
        return {news - earlier.news, deletes - earlier.deletes, mallocs - earlier.mallocs, frees - earlier.frees};
    }
    std::int64_t total() const { return news + deletes + mallocs + frees; }
};

void begin() noexcept;
void end() noexcept;
Counts counted() noexcept;
} // namespace allocations
} // namespace vst3check
