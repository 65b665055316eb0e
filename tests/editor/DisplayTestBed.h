#pragma once

// Helpers of the wheel and strip tests: a processor whose published values the test
// sets by hand, and the display painted on the panel background it sits on.

#include "EditorTestBed.h"

#include "Palette.h"
#include "Parameters.h"
#include "Texts.h"

#include <cmath>
#include <functional>
#include <limits>

namespace displays
{
using namespace testbed;

// A processor with every shape off and the engine's published values at rest.
inline std::unique_ptr<ZorvProcessor> quietProcessor()
{
    auto processor = makeProcessor();
    for (int j = 0; j < 4; ++j)
        processor->setParameterPlain (shapeParamID (j, ParamIDs::on), 0.0f);
    for (const char* id : {ParamIDs::svang, ParamIDs::kaos, ParamIDs::dejavu, ParamIDs::loop, ParamIDs::zorvfyll,
                           ParamIDs::linjar, ParamIDs::kspar})
        processor->setParameterPlain (id, 0.0f);
    processor->setParameterPlain (ParamIDs::makro, 0.5f);
    processor->setParameterPlain (ParamIDs::takt, 1.0f);
    processor->transportPlaying.store (true);
    return processor;
}

inline void setShape (ZorvProcessor& p, int j, int sides, float rot = 0.0f, float spin = 0.0f, int cond = 0)
{
    p.setParameterPlain (shapeParamID (j, ParamIDs::on), 1.0f);
    p.setParameterPlain (shapeParamID (j, ParamIDs::sides), static_cast<float> (sides));
    p.setParameterPlain (shapeParamID (j, ParamIDs::rot), rot);
    p.setParameterPlain (shapeParamID (j, ParamIDs::spin), spin);
    p.setParameterPlain (shapeParamID (j, ParamIDs::cond), static_cast<float> (cond));
}

// The component painted over the panel background, written into the build tree.
inline juce::Image paintOnBackground (juce::Component& component, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()),
                       true);
    {
        juce::Graphics g (image);
        g.fillAll (Palette::background);
        component.paintEntireComponent (g, true);
    }
    saveImage (image, name);
    return image;
}

inline int brightness (juce::Colour c)
{
    return (c.getRed() + c.getGreen() + c.getBlue()) / 3;
}

inline int countWhere (const juce::Image& image, juce::Rectangle<int> area,
                       const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// The background with a colour of the given alpha drawn over it, as the renderer blends it.
inline juce::Colour over (juce::Colour colour, float alpha)
{
    return Palette::background.overlaidWith (colour.withAlpha (alpha));
}

// An opaque panel with a pattern, standing behind a display at its place in the main
// panel, so that a layer blended over it is compared on pixels that vary.
class Backdrop : public juce::Component
{
public:
    explicit Backdrop (juce::Component& display, juce::Point<int> place) : child (display)
    {
        addAndMakeVisible (child);
        child.setTopLeftPosition (place);
        setSize (place.x * 2 + child.getWidth(), place.y * 2 + child.getHeight());
    }

    ~Backdrop() override { removeChildComponent (&child); }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (Palette::background, 0.0f, 0.0f, Palette::panel,
                                                 static_cast<float> (getWidth()), static_cast<float> (getHeight()),
                                                 false));
        g.fillAll();
        g.setColour (Palette::track.withAlpha (0.7f));
        for (int x = -getHeight(); x < getWidth(); x += 23)
            g.drawLine (static_cast<float> (x), 0.0f, static_cast<float> (x + getHeight()),
                        static_cast<float> (getHeight()), 3.0f);
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (image);
        paintEntireComponent (g, true);
        return image;
    }

private:
    juce::Component& child;
};

inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y);
    return n;
}

// The interface language for the lifetime of one object.
class ScopedLanguage
{
public:
    explicit ScopedLanguage (bool english) : resolved (languageResolved), wasEnglish (uiLanguageIsEnglish())
    {
        languageResolved = true;
        uiLanguageIsEnglish() = english;
    }
    ~ScopedLanguage()
    {
        languageResolved = resolved;
        uiLanguageIsEnglish() = wasEnglish;
    }

private:
    bool resolved, wasEnglish;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace displays
