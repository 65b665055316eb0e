/*
 * Parses the arguments, sorts the registered checks by name, then either lists them or loads the
 * bundle and runs the selected checks against one shared Context, adding up their failures. Bad
 * usage or an unknown check name exits with 2; a bundle not holding exactly one plug-in, or any
 * failure, exits with 1.
 */
#include "HostCheck.h"

#include <iostream>

// zorv_vst3check --plugin <path to ZORV-DEMO.vst3> [--check <name>]... [--list]
// Loads the bundle through JUCE's VST3 hosting and runs the named checks (all of them by default).
// Exit code 0 when every check passed.

namespace
{
int usage()
{
    std::cerr << "usage: zorv_vst3check --plugin <bundle.vst3> [--check <name>]... [--list]" << std::endl;
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    // Lives for the whole of main, so JUCE's message manager exists for the message loop that
    // checks pump.
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace vst3check;

    juce::String bundle;
    juce::StringArray selected;
    bool list = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // A flag given last with no value fails the `i + 1 < argc` test and falls through to
        // usage, e.g. a lone "--plugin" exits with 2.
        if (arg == "--plugin" && i + 1 < argc)
            bundle = argv[++i];
        else if (arg == "--check" && i + 1 < argc)
            selected.add (argv[++i]);
        else if (arg == "--list")
            list = true;
        else
            return usage();
    }

    auto& checks = registeredChecks();
    // Sorting makes both the listing and the run order alphabetical, independent of the order in
    // which files registered.
    std::sort (checks.begin(), checks.end(),
               [] (const Check& a, const Check& b) { return juce::String (a.name) < b.name; });
    if (list)
    {
        for (const auto& c : checks)
            std::cout << c.name << "  " << c.summary << std::endl;
        return 0;
    }
    if (bundle.isEmpty())
        return usage();
    // Every name is checked before the bundle is loaded, so a misspelt check exits at once.
    for (const auto& name : selected)
        if (std::none_of (checks.begin(), checks.end(), [&name] (const Check& c) { return name == c.name; }))
        {
            std::cerr << "no check named " << name << std::endl;
            return 2;
        }

    Context context;
    context.bundlePath = juce::File (bundle).getFullPathName();
    juce::OwnedArray<juce::PluginDescription> found;
    context.format.findAllTypesForFile (found, context.bundlePath);
    if (found.size() != 1)
    {
        std::cerr << "expected one plug-in in " << context.bundlePath << ", found " << found.size() << std::endl;
        return 1;
    }
    context.description = *found[0];

    int failures = 0;
    for (const auto& check : checks)
    {
        // An empty selection runs every check; a name given twice still runs its check once, since
        // this loop walks the checks.
        if (! selected.isEmpty() && ! selected.contains (check.name))
            continue;
        Report report (check.name);
        check.run (context, report);
        std::cout << (report.failures() == 0 ? "PASS " : "FAIL ") << check.name << "  " << check.summary << std::endl;
        // Counts failed expectations, not failed checks: checks failing 3 and 1 times print "4
        // failure(s)".
        failures += report.failures();
    }
    std::cout << (failures == 0 ? "all checks passed" : juce::String (failures) + " failure(s)") << std::endl;
    return failures == 0 ? 0 : 1;
}
