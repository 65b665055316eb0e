#pragma once

#include "ChopMath.h"
#include "EngineSettings.h"
#include "ZorvProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ViewState;

// The point at a fraction of a turn on a circle: 0 at the top, growing clockwise.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, double fraction);

// The square around a circle of the given diameter.
juce::Rectangle<float> circleBounds (juce::Point<float> centre, float diameter);

// The share of the wheel radius on which shape `index` turns: shape 1 outermost.
float radiusFactor (int index);

// The wheel's texts, built as its paint builds them.
juce::String wheelTempoText (double bpm); // empty for a tempo that is not a finite number
juce::String wheelRateLabel (float taktRaw, bool linear);
juce::String wheelRepeatBadge (int note);
juce::String wheelDejavuLine (float dejavu, int loopTurns);

// The glow behind the rings, drawn straight into the context.
void drawWheelGlow (juce::Graphics& g, juce::Point<float> centre, float radius);

// The wheel: rings, ticks and quarter numbers, the four shapes with the chops of
// the coming turn, the hand, the tempo box and the badges. Every paint starts from
// a fresh settings snapshot and the engine's published values; nothing is cached.
class Wheel : public juce::Component
{
public:
    Wheel (ZorvProcessor& processor, ViewState* viewState);
    ~Wheel() override;

    void paint (juce::Graphics& g) override;

    // The glow is blended in from a layer rendered once per size; the pixels are the
    // same either way. Off, every paint fills it afresh.
    void setLayerReuse (bool shouldReuse) noexcept { reuseLayer = shouldReuse; }

    // One shape's polygon, its corners and the flash at the corner just passed.
    void drawShape (juce::Graphics& g, int j, const ShapeSettings& shape, const ChopContext& context,
                    double turnPosition, juce::Point<float> centre, float radius);

private:
    // The glow depends on the size alone and is the costliest fill of a paint, so it is
    // rendered once per size and blended in. Its centre and radius lie on half pixels and
    // its rim is clear, so on an unscaled software context the blend at any whole-pixel
    // offset gives exactly the pixels of the direct fill.
    void drawGlow (juce::Graphics& g, juce::Point<float> centre, float radius);

    ZorvProcessor& processor;
    ViewState* viewState;
    bool fillShown = false; // the fill flag of the paint in progress
    bool reuseLayer = true;
    bool glowReady = false;
    juce::Image glowImage;
    juce::Point<int> glowOrigin;
    juce::Point<int> glowSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Wheel)
};
