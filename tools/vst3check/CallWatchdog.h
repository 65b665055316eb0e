#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

// A call that hangs inside the plug-in cannot be stopped: after its limit the whole host check
// ends with a failure (the call's input, where it has one, kept in a file) instead of stalling
// whatever runs the check.
namespace vst3check
{
class CallWatchdog
{
public:
    CallWatchdog (const char* checkName, std::chrono::milliseconds callLimit)
        : check (checkName), limit (callLimit), watcher ([this] { watch(); })
    {
    }

    ~CallWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        watcher.join();
    }

    // Watches from here until finish() or the watchdog's end; `input` (which may be null) must
    // live as long.
    void start (const juce::String& name, const juce::MemoryBlock* input)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            callInput = input;
            callName = name;
            deadline = std::chrono::steady_clock::now() + limit;
            ++started;
        }
        wake.notify_all();
    }

    void finish()
    {
        const std::lock_guard<std::mutex> lock (mutex); // waits while the watcher keeps the input
        ++finished;
    }

    template <typename Call> void run (const juce::MemoryBlock& input, const juce::String& name, Call&& call)
    {
        start (name, &input);
        call();
        finish();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! stopping)
        {
            if (started == finished)
            {
                wake.wait (lock);
                continue;
            }
            const auto call = started;
            if (wake.wait_until (lock, deadline, [&] { return stopping || finished == call; }))
                continue;
            std::cout << "  FAIL [" << check << "] " << callName << ": no answer within " << limit.count() << " ms";
            if (callInput != nullptr)
            {
                const auto kept = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile (juce::String ("zorv-") + check, ".bin");
                kept.replaceWithData (callInput->getData(), callInput->getSize());
                std::cout << "; the host state is kept in " << kept.getFullPathName();
            }
            std::cout << std::endl;
            std::_Exit (EXIT_FAILURE);
        }
    }

    const char* const check;
    const std::chrono::milliseconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    const juce::MemoryBlock* callInput = nullptr;
    juce::String callName;
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t started = 0;
    std::uint64_t finished = 0;
    bool stopping = false;
    std::thread watcher;
};
} // namespace vst3check
