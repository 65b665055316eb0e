#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

// The pieces every check uses: the loaded bundle, a way to make instances of it, and a report
// that counts failures and says what differed.

namespace vst3check
{
class Report;

struct Context
{
    juce::String bundlePath;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;

    // A new instance, as a host makes one; null (and a failure) when the bundle will not instantiate.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

    // A new instance with every bus on, prepared to play at that rate and block size; null (and a
    // failure in the report) when the bundle will not instantiate.
    std::unique_ptr<juce::AudioPluginInstance> createPrepared (Report& report, double sampleRate, int blockSize);
};

class Report
{
public:
    explicit Report (juce::String checkName) : name (std::move (checkName)) {}

    void fail (const juce::String& what);
    bool expect (bool condition, const juce::String& what);

    template <typename A, typename B> bool expectEqual (const A& actual, const B& expected, const juce::String& what)
    {
        if (actual == expected)
            return true;
        fail (what + ": got \"" + text (actual) + "\", expected \"" + text (expected) + "\"");
        return false;
    }

    int failures() const { return failureCount; }

private:
    template <typename T> static juce::String text (const T& v)
    {
        if constexpr (std::is_same_v<T, bool>)
            return v ? "true" : "false";
        else
            return juce::String (v);
    }

    juce::String name;
    int failureCount = 0;
};

using CheckFunction = std::function<void (Context&, Report&)>;

struct Check
{
    const char* name;
    const char* summary;
    CheckFunction run;
};

// Every check registers itself from its own file with a static CheckRegistration.
std::vector<Check>& registeredChecks();

struct CheckRegistration
{
    CheckRegistration (const char* name, const char* summary, CheckFunction run);
};

// Runs the host's message loop on the message thread, a millisecond at a time, until `finished`
// says so. JUCE's runDispatchLoop can be stopped only once in a process (a stopped loop posts no
// more messages), which would leave the checks after it without a message loop.
void runMessageLoopUntil (const std::function<bool()>& finished);

// A host play head whose position the checks set block by block.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
} // namespace vst3check
