#pragma once

// What the concurrency tests share: a host transport for the audio thread, a watchdog that turns
// a deadlock into a failure, and an X error handler that lets editors live on a bare Xvfb.

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace concurrency
{
// The host's transport as the audio thread sees it; only the audio thread touches it.
struct HostPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        return info;
    }
};

// Ends the process if the run does not finish in time: a deadlock must fail, not hang.
class Watchdog
{
public:
    explicit Watchdog (std::chrono::seconds limit)
        : thread (
              [this, limit]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  if (! cv.wait_for (lock, limit, [this] { return done; }))
                  {
                      std::fprintf (stderr, "deadlock: the threads did not finish within %lld s\n",
                                    static_cast<long long> (limit.count()));
                      std::abort();
                  }
              })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

// Xvfb runs without a window manager, so some atoms JUCE asks for do not exist; JUCE's
// own X error handler (which logs and goes on) is installed only in a standalone
// application, and Xlib's default one would end the test at the first such error.
inline int ignoreXError (void*, void*)
{
    return 0;
}

inline void installLenientXErrorHandler()
{
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
    }
}
} // namespace concurrency
