#include "ChopEngine.h"

#include <algorithm>

// Fixed note numbers play the engine: 36, 38 and 40 hold beat repeats, 37 and 41 turn
// the wheel at double or half speed and 39 forces fill while held (read at the next
// block's start), 48..51 fire shapes 1..4 at once, 60..67 ask for scenes 1..8.

void ChopEngine::handleNote(const NoteEvent& event, const EngineSettings& settings)
{
    const int note = event.note;
    if (note < 0 || note > 127)
        return;

    heldNotes[note] = event.noteOn;

    if (! event.noteOn)
    {
        if (note == repeatNote)
            repeatNote = -1;
        return;
    }

    if (note == 36 || note == 38 || note == 40)
    {
        startRepeat(note);
    }
    else if (note >= 48 && note <= 51)
    {
        // A played shape bypasses everything that governs scheduled chops.
        const int s = note - 48;
        if (settings.linjar)
            for (int v = 0; v < 4; ++v)
                if (v != s)
                    forceRelease(voices[v]);

        float accent = event.velocity * 0.5f + 0.5f;
        // Written so that a NaN velocity gives the lowest accent rather than a NaN one.
        accent = ! (accent >= 0.55f) ? 0.55f : std::min(accent, 1.0f);

        startVoice(s, settings.shapes[s], accent);
        lastChop[s] = sampleCounter;
        hitCount[s].fetch_add(1, std::memory_order_relaxed);
    }
    else if (note >= 60 && note <= 67)
    {
        midiSceneRequest.store(note - 60, std::memory_order_relaxed);
    }
}
