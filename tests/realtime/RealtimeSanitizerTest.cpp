#include "WorkloadCases.h"

#include <cstdlib>

// RealtimeSanitizer's runtime is linked statically into this binary. Inside a
// realtime bracket it stops the process with a report at the first allocation,
// lock, blocking call or system call.
extern "C"
{
void __rtsan_init();
void __rtsan_realtime_enter();
void __rtsan_realtime_exit();
}

namespace
{
struct RealtimeBracket : rt::AudioThreadHooks
{
    void enter(int) override { __rtsan_realtime_enter(); }
    void exit() override { __rtsan_realtime_exit(); }
};

void* volatile sink = nullptr;

class ProcessBlockUnderRealtimeSanitizer : public testing::TestWithParam<rt::WorkloadCase>
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

// The sanitizer is live in this binary: an allocation inside the bracket ends the
// process with its report, so a clean run below means a clean audio path.
TEST(RealtimeSanitizer, StopsAtAnAllocationInsideTheBracket)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            __rtsan_realtime_enter();
            sink = std::malloc(16);
            std::free(sink);
            __rtsan_realtime_exit();
        },
        "Real-time violation");
}

TEST_P(ProcessBlockUnderRealtimeSanitizer, NoViolationOverAWholeSession)
{
    auto processor = rt::makeProcessor();
    RealtimeBracket hooks;
    rt::expectBusyWorkload(rt::runWorkload(*processor, GetParam().options, hooks));
}

INSTANTIATE_TEST_SUITE_P(Workloads, ProcessBlockUnderRealtimeSanitizer, testing::ValuesIn(rt::workloadCases),
                         rt::workloadCaseName);

int main(int argc, char** argv)
{
    __rtsan_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
