/*
 * Creating plug-in instances from the loaded description, counting a check's failures, keeping the
 * check registry and pumping the message loop are implemented here. createPrepared builds on
 * createInstance and records a missing instance through Report::expect, which also prints the
 * failure. Checks add themselves to the registry while static objects are constructed, before main
 * reads it.
 */
#include "HostCheck.h"

#include <iostream>

namespace vst3check
{
std::unique_ptr<juce::AudioPluginInstance> Context::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        std::cerr << "could not create an instance: " << error << std::endl;
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> Context::createPrepared (Report& report, double sampleRate, int blockSize)
{
    auto instance = createInstance (sampleRate, blockSize);
    // When creation fails, createInstance has already printed the reason; this adds one counted
    // failure to the check.
    if (! report.expect (instance != nullptr, "instance"))
        return nullptr;
    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

void Report::fail (const juce::String& what)
{
    ++failureCount;
    std::cout << "  FAIL [" << name << "] " << what << std::endl;
}

bool Report::expect (bool condition, const juce::String& what)
{
    if (! condition)
        fail (what);
    return condition;
}

std::vector<Check>& registeredChecks()
{
    // A function-local static exists at first use, whatever order the files' static
    // CheckRegistration objects are constructed in.
    static std::vector<Check> checks;
    return checks;
}

void runMessageLoopUntil (const std::function<bool()>& finished)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* messageManager = juce::MessageManager::getInstance();
    // Each pass returns after about a millisecond, so `finished` is re-tested; if it never becomes
    // true, this never returns.
    while (! finished())
        messageManager->runDispatchLoopUntil (1);
}

CheckRegistration::CheckRegistration (const char* name, const char* summary, CheckFunction run)
{
    registeredChecks().push_back ({name, summary, std::move (run)});
}

} // namespace vst3check
