/*
 * Draws one shape on the wheel from the engine's predicted chops for the coming turn. It draws the
 * outline through the corners, a dot for each chop, and a ring that flashes at the corner just
 * passed, scaled by the view state's flash value.
 */
#include "Wheel.h"

#include "ChopPrediction.h"
#include "LanePanel.h"
#include "ZorvContent.h"

void Wheel::drawShape (juce::Graphics& g, int j, const ShapeSettings& shape, const ChopContext& context,
                       double turnPosition, juce::Point<float> centre, float radius)
{
    // The corners are the engine's own chops of the coming turn, placed by the chop functions.
    prediction::WheelShape corners;
    // A false result leaves this shape undrawn.
    if (! prediction::predictWheelShape (j, shape, context, fillShown, turnPosition, corners))
        return;

    const int n = corners.numCorners;
    // The index is clamped to 0..3 for the flash array; without a view state there is no flash.
    const float flash = viewState != nullptr ? viewState->flash[j < 0 ? 0 : (j > 3 ? 3 : j)] : 0.0f;
    const juce::Colour colour = laneColour (j);

    juce::Point<float> points[prediction::maxCorners];
    // points[i] is in chop order. The outline visits the points through angularOrder, while the
    // dots below use chop order, the order of their silenced flags.
    for (int i = 0; i < n; ++i)
        points[i] = pointOnCircle (centre, radius, corners.corners[i].fraction);

    // One corner draws a spoke from the centre, two give an open line, and three or more give a
    // closed, filled polygon.
    if (n == 1)
    {
        g.setColour (colour.withAlpha (0.5f));
        g.drawLine ({centre, points[0]}, 1.4f);
    }
    else
    {
        juce::Path polygon;
        polygon.startNewSubPath (points[corners.angularOrder[0]]);
        for (int i = 1; i < n; ++i)
            polygon.lineTo (points[corners.angularOrder[i]]);
        if (n >= 3)
        {
            polygon.closeSubPath();
            // At flash 0 the fill is 5% alpha and the outline 55% alpha at 1.6 pixels; at flash 1
            // they are 15% and full alpha at 3 pixels.
            g.setColour (colour.withAlpha (flash * 0.1f + 0.05f));
            g.fillPath (polygon);
        }
        g.setColour (colour.withAlpha (flash * 0.45f + 0.55f));
        g.strokePath (polygon, juce::PathStrokeType (flash * 1.4f + 1.6f));
    }

    // Corner dots in chop order: filled when the chop sounds, a ring when it is silenced.
    for (int i = 0; i < n; ++i)
    {
        if (corners.corners[i].silenced)
        {
            g.setColour (colour.withAlpha (0.6f));
            g.drawEllipse (circleBounds (points[i], 7.0f), 1.2f);
        }
        else
        {
            g.setColour (colour);
            g.fillEllipse (circleBounds (points[i], 7.0f));
        }
    }

    if (flash > 0.01f)
    {
        const juce::Point<float> q = pointOnCircle (centre, radius, corners.passedFraction);
        // The flash ring grows from 10 to 36 pixels as flash rises, with a filled core half that
        // size.
        const float s = flash * 26.0f + 10.0f;
        g.setColour (colour.withAlpha (flash * 0.5f));
        g.drawEllipse (circleBounds (q, s), 2.0f);
        g.setColour (colour.withAlpha (flash * 0.35f));
        g.fillEllipse (circleBounds (q, s * 0.5f));
    }
}
