#include "AllocationCounter.h"
#include "WorkloadCases.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{
// Counts what happens inside each processBlock call and remembers the first block
// that allocated or freed.
struct CountingHooks : rt::AudioThreadHooks
{
    rt::AllocationCounts before;
    int64_t allocations = 0;
    int64_t releases = 0;
    int firstBlock = -1;
    int block = 0;

    void enter(int blockIndex) override
    {
        block = blockIndex;
        before = rt::countedSoFar();
        rt::beginCounting();
    }

    void exit() override
    {
        rt::endCounting();
        const auto after = rt::countedSoFar();
        const auto a = after.allocations - before.allocations;
        const auto r = after.releases - before.releases;
        if ((a != 0 || r != 0) && firstBlock < 0)
            firstBlock = block;
        allocations += a;
        releases += r;
    }
};

void* volatile sink = nullptr;

class ProcessBlockAllocations : public testing::TestWithParam<rt::WorkloadCase>
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

// The counter itself: every allocating form is seen inside a counting scope and
// none outside it, so a zero below means no allocation rather than a deaf hook.
TEST(AllocationCounter, SeesEveryFormInsideTheScopeOnly)
{
    const auto start = rt::countedSoFar();
    rt::beginCounting();
    sink = std::malloc(8);
    std::free(sink);
    sink = std::calloc(2, 8);
    sink = std::realloc(sink, 64);
    std::free(sink);
    void* aligned = nullptr;
    EXPECT_EQ(posix_memalign(&aligned, 64, 64), 0);
    sink = aligned;
    std::free(sink);
    sink = std::aligned_alloc(64, 64);
    std::free(sink);
    sink = new int(1);
    delete static_cast<int*>(sink);
    sink = new int[4];
    delete[] static_cast<int*>(sink);
    sink = new (std::nothrow) int(2);
    delete static_cast<int*>(sink);
    struct alignas(128) Wide
    {
        float x[32];
    };
    sink = new Wide;
    delete static_cast<Wide*>(sink);
    rt::endCounting();
    sink = std::malloc(8);
    std::free(sink);

    const auto end = rt::countedSoFar();
    EXPECT_EQ(end.allocations - start.allocations, 9);
    EXPECT_EQ(end.releases - start.releases, 8);
}

TEST_P(ProcessBlockAllocations, NoneOverAWholeSession)
{
    auto processor = rt::makeProcessor();
    CountingHooks hooks;
    const auto report = rt::runWorkload(*processor, GetParam().options, hooks);

    EXPECT_EQ(hooks.allocations, 0) << "first in " << report.describeBlock(hooks.firstBlock);
    EXPECT_EQ(hooks.releases, 0) << "first in " << report.describeBlock(hooks.firstBlock);
    rt::expectBusyWorkload(report);
}

INSTANTIATE_TEST_SUITE_P(Workloads, ProcessBlockAllocations, testing::ValuesIn(rt::workloadCases), rt::workloadCaseName);

// JUCE's VST3 client sets a host's parameter changes from the process call, on the audio thread:
// whatever the host sends (values that are not numbers, infinities, values outside 0..1 among
// them) is taken without an allocation.
TEST(ParameterChangeAllocations, NoneForAnyValueAHostSends)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = rt::makeProcessor();
    processor->setRateAndBufferSizeDetails(48000.0, 512);
    processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float sent[] = {0.3f, nan, 0.7f, inf, nan, -inf, 2.0f, -1.0f, nan, 1.0f, 0.0f};

    const auto start = rt::countedSoFar();
    rt::beginCounting();
    for (const float value : sent)
    {
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost(value);
        processor->processBlock(buffer, midi);
    }
    rt::endCounting();
    const auto end = rt::countedSoFar();

    EXPECT_EQ(end.allocations - start.allocations, 0);
    EXPECT_EQ(end.releases - start.releases, 0);
    for (auto* parameter : processor->getParameters())
        EXPECT_FALSE(std::isnan(parameter->getValue())) << parameter->getName(64);
}
