/*
 * Checks what a host's scanner would read from the plug-in against fixed expectations. It first
 * compares the static description fields, then creates an instance and checks its name, MIDI flags
 * and bypass parameter. Last, it reads the program list through the VST3 unit interface. Each
 * failed expectation is recorded in the report, and the checks carry on where they can.
 */
#include "HostCheck.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

// What a host's plug-in scanner reads from the bundle's factory.
namespace vst3check
{
namespace descriptionCheck
{
// JUCE's host shows no program list for a single program, so the list is read as a VST3
// validator reads it: through the component's unit information.
void checkProgramList (juce::AudioPluginInstance& instance, Report& report)
{
    // The pointer is only set when the instance is hosted as VST3; otherwise it stays null and the
    // check stops.
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    if (! report.expect (visitor.component != nullptr, "no VST3 component"))
        return;

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // On success, queryInterface adds a reference that is released at the end; the early return
    // before that holds none.
    visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units));
    if (! report.expect (units != nullptr, "the component offers no unit information"))
        return;

    Steinberg::Vst::ProgramListInfo list{};
    // The checks short-circuit, so the list info is only read when there is exactly one list, and
    // its id then names the program.
    if (report.expectEqual (units->getProgramListCount(), 1, "program lists") &&
        report.expect (units->getProgramListInfo (0, list) == Steinberg::kResultOk, "program list info"))
    {
        report.expectEqual (list.programCount, 1, "programs in the list");
        // The buffer is zero-initialised, so a failed name read yields empty text and the equality
        // below fails as well.
        Steinberg::Vst::String128 name{};
        report.expect (units->getProgramName (list.id, 0, name) == Steinberg::kResultOk,
                       "name of program 0 unreadable");
        const auto text =
            juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
        report.expectEqual (text, juce::String (juce::CharPointer_UTF8 (u8"ZÖRV DEMO")), "name of program 0");
    }
    units->release();
}

void checkDescription (Context& context, Report& report)
{
    const auto& d = context.description;
    report.expectEqual (d.pluginFormatName, juce::String ("VST3"), "format");
    report.expectEqual (d.name, juce::String ("ZORV-DEMO"), "name");
    report.expectEqual (d.manufacturerName, juce::String ("vandrelle"), "vendor");
    report.expectEqual (d.version, juce::String ("0.4.0"), "version");
    report.expectEqual (d.category, juce::String ("Fx|Filter"), "category");
    report.expect (! d.isInstrument, "reports itself as an instrument");
    report.expectEqual (d.numInputChannels, 2, "input channels");
    report.expectEqual (d.numOutputChannels, 2, "output channels");

    auto instance = context.createInstance();
    if (! report.expect (instance != nullptr, "instance"))
        return;
    report.expectEqual (instance->getName(), juce::String ("ZORV-DEMO"), "instance name");
    // This fails when the instance accepts no MIDI; the message names what went wrong.
    report.expect (instance->acceptsMidi(), "takes no MIDI input");
    report.expect (! instance->producesMidi(), "produces MIDI");
    checkProgramList (*instance, report);
    report.expect (instance->getBypassParameter() != nullptr, "host bypass parameter missing");
}

const CheckRegistration registration{"description", "name, vendor, version, category, programs", checkDescription};
} // namespace descriptionCheck
} // namespace vst3check
