// The cost of one 25 ms tick of the live displays, and of one full frame of the
// main panel, painted into images by JUCE's software renderer.
//
// The workload is the heaviest the displays meet: four shapes at 16 corners, chaos,
// déjà vu and kick guard on, the kick row learned, the transport running and every
// shape flashing. Between paints the published turn position moves on by 25 ms, as
// the engine moves it, so every tick draws a new hand and new corners.
//
// share_of_core is the time of one tick times 40 ticks a second: the part of one
// core the displays take while the editor is open.

#include "Parameters.h"
#include "Strip.h"
#include "Wheel.h"
#include "ZorvContent.h"
#include "ZorvEditor.h"
#include "ZorvProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr double ticksPerSecond = 40.0;

struct Workload
{
    Workload()
    {
        for (int j = 0; j < 4; ++j)
        {
            const float values[] = {1.0f, static_cast<float> (j * 2), 16.0f, 0.05f * j, j % 2 == 0 ? 0.3f : -0.6f};
            const char* ids[] = {ParamIDs::on, ParamIDs::fx, ParamIDs::sides, ParamIDs::rot, ParamIDs::spin};
            for (int i = 0; i < 5; ++i)
                processor.setParameterPlain (shapeParamID (j, ids[i]), values[i]);
            processor.setParameterPlain (shapeParamID (j, ParamIDs::cond), static_cast<float> (j));
        }
        processor.setParameterPlain (ParamIDs::kaos, 0.6f);
        processor.setParameterPlain (ParamIDs::svang, 0.4f);
        processor.setParameterPlain (ParamIDs::loop, 2.0f);
        processor.setParameterPlain (ParamIDs::dejavu, 0.7f);
        processor.setParameterPlain (ParamIDs::kspar, 1.0f);
        processor.setParameterPlain (ParamIDs::takt, 1.0f);

        ChopEngine& engine = processor.chopEngine;
        for (int q = 0; q < 16; ++q)
            engine.publishedKickRow[q].store (q % 4 == 0 ? 0.9f : (q == 6 ? 0.5f : 0.0f));
        engine.bpm.store (120.0);
        engine.currentRepeatNote.store (38);
        processor.transportPlaying.store (true);
        for (float& f : viewState.flash)
            f = 1.0f;
    }

    // The engine's clock 25 ms on: 120 BPM, one bar a turn.
    void tick()
    {
        position += 0.025 * 2.0 / 4.0;
        ChopEngine& engine = processor.chopEngine;
        engine.turnPosition.store (position);
        engine.kickFlash.store (static_cast<float> (1.0 - (position * 8.0 - std::floor (position * 8.0))));
        for (float& f : viewState.flash)
            f = f > 0.125f ? f - 0.125f : 1.0f;
    }

    ZorvProcessor processor;
    ViewState viewState;
    double position = 0.37;
};

// The images are cleared once, not before every paint: what a paint costs does not
// depend on the pixels below it (every blend is the same arithmetic), and clearing is
// the panel's work, not the display's (clearImages measures it).
void paintInto (juce::Component& component, juce::Image& image)
{
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
}

void reportShare (benchmark::State& state)
{
    state.counters["share_of_core"] = benchmark::Counter (static_cast<double> (state.iterations()) / ticksPerSecond,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reference: clearing the two images of a tick, as the panel below them would be painted.
void clearImages (benchmark::State& state)
{
    juce::Image wheelImage (juce::Image::ARGB, 528, 480, true);
    juce::Image stripImage (juce::Image::ARGB, 516, 150, true);
    for (auto _ : state)
    {
        wheelImage.clear (wheelImage.getBounds());
        stripImage.clear (stripImage.getBounds());
        benchmark::DoNotOptimize (wheelImage.getPixelData());
    }
}

void wheelPaint (benchmark::State& state)
{
    Workload w;
    Wheel wheel (w.processor, &w.viewState);
    wheel.setSize (528, 480);
    juce::Image image (juce::Image::ARGB, 528, 480, true);
    for (auto _ : state)
    {
        w.tick();
        paintInto (wheel, image);
    }
    reportShare (state);
}

void stripPaint (benchmark::State& state)
{
    Workload w;
    Strip strip (w.processor);
    strip.setSize (516, 150);
    juce::Image image (juce::Image::ARGB, 516, 150, true);
    for (auto _ : state)
    {
        w.tick();
        paintInto (strip, image);
    }
    reportShare (state);
}

// (a) One tick: the wheel and the strip at their placed sizes. With `glowLayer` off the
// wheel fills its glow afresh at every paint, as it did before the layer: the same
// pixels, measured in the same run for the ratio.
void tick (benchmark::State& state, bool glowLayer)
{
    Workload w;
    Wheel wheel (w.processor, &w.viewState);
    Strip strip (w.processor);
    wheel.setLayerReuse (glowLayer);
    wheel.setSize (528, 480);
    strip.setSize (516, 150);
    juce::Image wheelImage (juce::Image::ARGB, 528, 480, true);
    juce::Image stripImage (juce::Image::ARGB, 516, 150, true);
    for (auto _ : state)
    {
        w.tick();
        paintInto (wheel, wheelImage);
        paintInto (strip, stripImage);
    }
    reportShare (state);
}

void tickWheelAndStrip (benchmark::State& state) { tick (state, true); }
void tickWheelAndStripGlowFilledEachPaint (benchmark::State& state) { tick (state, false); }

// (b) One full frame of the editor at 1120 x 790.
void fullFrame (benchmark::State& state)
{
    Workload w;
    std::unique_ptr<juce::AudioProcessorEditor> editor (w.processor.createEditorIfNeeded());
    juce::Image image (juce::Image::ARGB, 1120, 790, true);
    for (auto _ : state)
    {
        w.tick();
        paintInto (*editor, image);
    }
}

BENCHMARK (clearImages)->Unit (benchmark::kMillisecond);
BENCHMARK (wheelPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (stripPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (tickWheelAndStrip)->Unit (benchmark::kMillisecond);
BENCHMARK (tickWheelAndStripGlowFilledEachPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (fullFrame)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The editor reads its language file under HOME: give it an empty one of its own.
    const juce::File home = juce::File::createTempFile ("zorv-bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    home.deleteRecursively();
    return 0;
}
