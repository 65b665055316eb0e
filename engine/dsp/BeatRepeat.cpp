#include "BeatRepeat.h"

#include <algorithm>
#include <cmath>

// While note 36, 38 or 40 is held the output is replaced by a repeat of what the
// engine has just played: 36 brakes it to a stop over one beat, 38 loops the last
// sixteenth, 40 plays the last beat backwards in a loop. A 4 ms gate fades it in and out.


void ChopEngine::startRepeat(int note)
{
    repeatPlayingNote = note;
    repeatNote = note;
    repeatCounter = 0;

    if (note == 36)
    {
        repeatLength = static_cast<int>(samplesPerBeat);
        repeatReadPos = static_cast<double>(writePos);
        return;
    }

    int length;
    if (note == 38)
    {
        length = static_cast<int>(samplesPerBeat * 0.25);
        length = length < 64 ? 64 : std::min(length, ringLength / 4);
    }
    else
    {
        length = static_cast<int>(samplesPerBeat);
        length = length < 64 ? 64 : std::min(length, ringLength / 2);
    }
    // The loop is the output just before the note-on.
    repeatLength = length;
    repeatStart = writePos - length;
    if (repeatStart < 0)
        repeatStart += ringLength;
}
