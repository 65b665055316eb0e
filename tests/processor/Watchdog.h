#pragma once

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Bounds the time of every call on hostile input. A call still running after the limit cannot be
// stopped, so the watchdog writes the call's input to a file, says where, and ends the test
// program with a failure: a hang fails the test instead of stalling the run. A call that crashes
// leaves its input in the folder as well. Outside a hang it costs a clock reading and a few atomic
// stores per call, so it can guard millions of calls. One watchdog at a time.
class Watchdog
{
public:
    explicit Watchdog (std::filesystem::path folderForInputs,
                       std::chrono::milliseconds callLimit = std::chrono::milliseconds (1000))
        : folder (std::move (folderForInputs)), limit (callLimit)
    {
        std::filesystem::create_directories (folder);
        crashPath = (folder / "crashed-input.bin").string();
        active = this;
        catchCrashes();
        watcher = std::thread ([this] { watch(); });
    }

    ~Watchdog()
    {
        stopping = true;
        watcher.join();
        active = nullptr;
    }

    // Runs call() and returns how long it took, in seconds; `name` names the input in the message
    // and in the file name.
    template <typename Call> double time (const void* input, std::size_t size, const std::string& name, Call&& call)
    {
        callInput = input;
        callSize = size;
        callName = &name;
        const auto start = Clock::now();
        callStart = start.time_since_epoch().count();
        running = ++calls;

        call();

        running = 0;
        if (expired)
            std::lock_guard<std::mutex> waitForTheEnd (dumping); // the watcher is writing the input
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // Writes an input to a new file in the folder and returns the file's path.
    std::string keep (const void* input, std::size_t size, const std::string& name) const
    {
        std::string stem;
        for (const char c : name)
            stem += (std::isalnum (static_cast<unsigned char> (c)) != 0) ? c : '-';
        std::filesystem::path path;
        for (int n = 0;; ++n)
            if (! std::filesystem::exists (path = folder / (stem + "-" + std::to_string (n) + ".bin")))
                break;
        std::ofstream out (path, std::ios::binary);
        out.write (static_cast<const char*> (input), static_cast<std::streamsize> (size));
        return path.string();
    }

private:
    using Clock = std::chrono::steady_clock;

    void watch()
    {
        while (! stopping)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            const auto call = running.load();
            if (call == 0 || Clock::now().time_since_epoch().count() - callStart.load() <
                                 std::chrono::duration_cast<Clock::duration> (limit).count())
                continue;

            // Hold the caller as soon as its call returns, then make sure it is still the same call.
            std::lock_guard<std::mutex> hold (dumping);
            expired = true;
            if (running.load() != call)
            {
                expired = false;
                continue;
            }
            const auto path = keep (callInput, callSize, *callName.load());
            std::cerr << "\n[  HANG    ] " << *callName.load() << ": still running after " << limit.count()
                      << " ms; its input is kept in " << path << std::endl;
            std::_Exit (EXIT_FAILURE);
        }
    }

    // A crash inside a call (a stack overflow included, hence the stack of its own) writes the
    // call's input with the few functions a signal handler may use, then dies as it would have.
    static void catchCrashes()
    {
        static char stack[1 << 16];
        stack_t alternate{};
        alternate.ss_sp = stack;
        alternate.ss_size = sizeof (stack);
        sigaltstack (&alternate, nullptr);
        struct sigaction action
        {
        };
        action.sa_handler = onCrash;
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            sigaction (signal, &action, nullptr);
    }

    static void onCrash (int signal)
    {
        const auto* watchdog = active.load();
        if (watchdog != nullptr && watchdog->running.load() != 0)
        {
            const int file = ::open (watchdog->crashPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file >= 0)
            {
                [[maybe_unused]] const auto written =
                    ::write (file, watchdog->callInput.load(), watchdog->callSize.load());
                ::close (file);
            }
            const char message[] = "\n[  CRASH   ] the input of the crashed call is kept in ";
            [[maybe_unused]] auto n = ::write (2, message, sizeof (message) - 1);
            n = ::write (2, watchdog->crashPath.c_str(), watchdog->crashPath.size());
            n = ::write (2, "\n", 1);
        }
        std::raise (signal);
    }

    static inline std::atomic<const Watchdog*> active{nullptr};

    const std::filesystem::path folder;
    const std::chrono::milliseconds limit;
    std::string crashPath;
    std::atomic<const void*> callInput{nullptr};
    std::atomic<std::size_t> callSize{0};
    std::atomic<const std::string*> callName{nullptr};
    std::atomic<Clock::rep> callStart{0};
    std::atomic<std::uint64_t> running{0};
    std::uint64_t calls = 0;
    std::atomic<bool> expired{false};
    std::atomic<bool> stopping{false};
    std::mutex dumping;
    std::thread watcher;
};
