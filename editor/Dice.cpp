/*
 * Draws random values for the shape and global parameters and writes them into the processor.
 * drawShape builds one shape's values in a plain struct without touching the processor, and
 * applyShape then sets them one by one through setParameterPlain. rollWholeState draws all four
 * shapes before setting anything, so it can force one of them on first. rollShape instead checks
 * the other shapes' current on values in the tree.
 */
#include "Dice.h"

#include <initializer_list>

namespace
{
// Returns index i with probability weights[i] / total: pick falls in [0, total), and the weights
// are subtracted until pick lands inside one. With {1, 3, 3, 1, 1} the total is 9, and a pick of 5
// passes index 0 (leaving 4) and index 1 (leaving 1), then returns 2.
int weightedIndex (juce::Random& random, std::initializer_list<int> weights)
{
    int total = 0;

    for (auto w : weights)
        total += w;

    auto pick = random.nextInt (total);
    int index = 0;

    for (auto w : weights)
    {
        if (pick < w)
            return index;

        pick -= w;
        ++index;
    }

    return index - 1;
}

bool chance (juce::Random& random, float probability)
{
    return random.nextFloat() < probability;
}

// A value on a grid of `step` between lo and hi inclusive, so the knobs land on readable values.
float stepped (juce::Random& random, float lo, float hi, float step)
{
    // Rounded so that a quotient such as 8.9999 still counts 9 steps; 0.5..0.95 by 0.05 gives 9
    // steps and 10 possible values, with hi reachable through nextInt (steps + 1).
    const auto steps = juce::roundToInt ((hi - lo) / step);
    return lo + step * (float)random.nextInt (steps + 1);
}

bool shapeIsOn (ZorvProcessor& processor, int shapeIndex)
{
    const auto* value = processor.parameterTree.getRawParameterValue (shapeParamID (shapeIndex, ParamIDs::on));
    return value != nullptr && value->load() > 0.5f;
}

struct DrawnShape
{
    bool on;
    int fx, sides;
    float rot, spin, amt, tone, len;
    int cond;
};

DrawnShape drawShape (juce::Random& random)
{
    DrawnShape s{};
    s.on = chance (random, 0.7f);

    // The filters and the cutting effects carry a groove; the long ones (tape stop, reverse,
    // freeze) are rarer and get few corners, so they have room to sound.
    s.fx = weightedIndex (random, {4, 2, 3, 2, 2, 3, 1, 1, 1});
    const auto longEffect = s.fx >= 6;

    // Long effects get 2..5 corners; the others get 3..9 most of the time, else 10..16.
    if (longEffect)
        s.sides = 2 + random.nextInt (4);
    else if (chance (random, 0.85f))
        s.sides = 3 + random.nextInt (7);
    else
        s.sides = 10 + random.nextInt (7);

    // Rotation is 0 half the time, else k/16 for k from 1 to 15.
    s.rot = chance (random, 0.5f) ? 0.0f : (float)(1 + random.nextInt (15)) / 16.0f;
    s.spin = chance (random, 0.7f) ? 0.0f : (chance (random, 0.5f) ? 1.0f : -1.0f) * stepped (random, 0.1f, 0.6f, 0.1f);
    s.amt = stepped (random, 0.5f, 0.95f, 0.05f);
    s.tone = stepped (random, 0.0f, 1.0f, 0.05f);
    s.len = longEffect ? stepped (random, 0.4f, 0.9f, 0.05f) : stepped (random, 0.2f, 0.7f, 0.05f);
    s.cond = chance (random, 0.7f) ? 0 : 1 + random.nextInt (9);
    return s;
}

// In the order a preset sets a shape.
void applyShape (ZorvProcessor& processor, int shapeIndex, const DrawnShape& s)
{
    const auto set = [&] (const char* suffix, float value)
    { processor.setParameterPlain (shapeParamID (shapeIndex, suffix), value); };

    set (ParamIDs::on, s.on ? 1.0f : 0.0f);
    set (ParamIDs::fx, (float)s.fx);
    set (ParamIDs::sides, (float)s.sides);
    set (ParamIDs::rot, s.rot);
    set (ParamIDs::spin, s.spin);
    set (ParamIDs::amt, s.amt);
    set (ParamIDs::tone, s.tone);
    set (ParamIDs::len, s.len);
    set (ParamIDs::cond, (float)s.cond);
}
} // namespace

void rollWholeState (ZorvProcessor& processor, juce::Random& random)
{
    // Every shape is drawn in full first, so the at-least-one-on rule is settled before any
    // parameter changes.
    DrawnShape shapes[ParamIDs::numShapes];
    bool anyOn = false;

    for (auto& s : shapes)
    {
        s = drawShape (random);
        anyOn = anyOn || s.on;
    }

    if (! anyOn)
        shapes[random.nextInt (ParamIDs::numShapes)].on = true;

    for (int j = 0; j < ParamIDs::numShapes; ++j)
        applyShape (processor, j, shapes[j]);

    // Half the time loop is 0; otherwise it is 1..5, with 2 and 3 the likeliest.
    const auto loop = chance (random, 0.5f) ? 0 : 1 + weightedIndex (random, {1, 3, 3, 1, 1});
    const auto set = [&] (const char* id, float value) { processor.setParameterPlain (id, value); };

    set (ParamIDs::takt, (float)weightedIndex (random, {1, 6, 2, 1}));
    set (ParamIDs::svang, stepped (random, 0.0f, 0.6f, 0.05f));
    set (ParamIDs::kaos, stepped (random, 0.0f, 0.5f, 0.05f));
    set (ParamIDs::makro, stepped (random, 0.45f, 0.75f, 0.05f));
    set (ParamIDs::linjar, chance (random, 0.25f) ? 1.0f : 0.0f);
    set (ParamIDs::loop, (float)loop);
    set (ParamIDs::dejavu, loop > 0 ? stepped (random, 0.6f, 0.95f, 0.05f) : 0.0f);
    set (ParamIDs::zorvfyll, chance (random, 0.6f) ? 0.0f : (float)(1 + random.nextInt (4)));
    set (ParamIDs::kspar, chance (random, 0.25f) ? 1.0f : 0.0f);
    set (ParamIDs::pump, chance (random, 0.65f) ? 0.0f : stepped (random, 0.3f, 1.0f, 0.05f));
}

void rollShape (ZorvProcessor& processor, int shapeIndex, juce::Random& random)
{
    if (! juce::isPositiveAndBelow (shapeIndex, ParamIDs::numShapes))
        return;

    auto s = drawShape (random);

    // A shape drawn off stays off only when another shape is on in the tree, so the last lit shape
    // cannot be switched off by its own die.
    if (! s.on)
    {
        bool othersOn = false;

        for (int j = 0; j < ParamIDs::numShapes; ++j)
            othersOn = othersOn || (j != shapeIndex && shapeIsOn (processor, j));

        s.on = ! othersOn;
    }

    applyShape (processor, shapeIndex, s);
}
