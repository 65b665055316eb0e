#include "ZorvContent.h"

ZorvContent::ZorvContent(ZorvProcessor& p) : processor(p)
{
}

ZorvContent::~ZorvContent() = default;

void ZorvContent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff121314));
}
