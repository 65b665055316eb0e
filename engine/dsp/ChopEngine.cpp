#include "ChopEngine.h"

void ChopEngine::prepare(double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void ChopEngine::reset() {}

void ChopEngine::process(const EngineSettings&, double blockBpm, double ppq, float*, float*, int n, const NoteEvent*, int)
{
    if (n <= 0)
        return;
    turnPosition.store(ppq / 4.0, std::memory_order_relaxed);
    bpm.store(blockBpm, std::memory_order_relaxed);
}
