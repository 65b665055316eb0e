/*
 * Runs the plug-in's audio path and its message-thread chores around a ChopEngine. The constructor
 * looks up every parameter's raw value once, in the order readSettings takes them, so the
 * settingsSources array and readSettings must stay in step. prepareToPlay either readies the
 * engine and a mono scratch buffer or leaves the processor unprepared. Each block then reads the
 * transport, turns MIDI into note events, hands the settings to the engine and moves its own beat
 * position forward. A 33 ms timer picks up the scene requests the engine raises and recalls them
 * on the message thread.
 */
#include "ZorvProcessor.h"

#include <cmath>
#include <exception>

namespace
{
// The order in which readSettings takes a shape's values.
constexpr const char* settingsShapeOrder[9] = {ParamIDs::on,   ParamIDs::fx,   ParamIDs::sides,
                                               ParamIDs::rot,  ParamIDs::spin, ParamIDs::amt,
                                               ParamIDs::tone, ParamIDs::len,  ParamIDs::cond};

// Truncation toward zero into lo..hi; written so that a NaN lands on lo instead of an undefined cast.
int truncClamped (float x, int lo, int hi)
{
    // Written as a negated comparison so that a NaN fails it and returns lo; for 0..8, -0.5 gives
    // 0, 3.7 gives 3 and 8.9 gives 8.
    if (! (x >= static_cast<float> (lo)))
        return lo;
    if (x >= static_cast<float> (hi))
        return hi;
    return static_cast<int> (x);
}

int roundClamped (float x, int lo, int hi)
{
    // Rounds before clamping, so for 1..16 a value of 15.5 gives 16 and 0.4 gives 1.
    return truncClamped (std::round (x), lo, hi);
}

bool isUsable (const juce::Optional<double>& v)
{
    return v.hasValue() && std::isfinite (*v);
}
} // namespace

ZorvProcessor::ZorvProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "ZORV", createParameterLayout())
{
    // k runs over all shapes, nine values each, then the globals; the result must line up with the
    // reads in readSettings, and the assertion catches an id that is not in the tree.
    size_t k = 0;
    for (int i = 0; i < ParamIDs::numShapes; ++i)
        for (auto* suffix : settingsShapeOrder)
            settingsSources[k++] = parameterTree.getRawParameterValue (shapeParamID (i, suffix));
    for (auto* id : ParamIDs::globals)
        settingsSources[k++] = parameterTree.getRawParameterValue (id);
    for (auto* source : settingsSources)
        jassert (source != nullptr);

    // Reserved here so that push_back in processBlock, which stops at noteCapacity, never
    // allocates on the audio thread.
    noteEvents.reserve (noteCapacity);
    // Sets the parameters to preset 0 and makes it the current preset.
    applyFactoryPreset (0);
    // Polls for scene requests about thirty times a second.
    startTimer (33);
}

ZorvProcessor::~ZorvProcessor()
{
    // Stopped first so that no callback runs while the members are being destroyed.
    stopTimer();
}

const juce::String ZorvProcessor::getName() const
{
    return juce::String (juce::CharPointer_UTF8 (u8"ZÖRV DEMO"));
}

// The VST3 client publishes the single program as a program list, and validators reject a nameless one.
const juce::String ZorvProcessor::getProgramName (int index)
{
    return index == 0 ? getName() : juce::String();
}

// A rate the engine cannot serve (garbage from a host's set-up, a damaged project), or
// buffers that cannot be had, leave the processor unprepared rather than end the host:
// processBlock then passes every block through untouched until a usable prepare.
void ZorvProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    bool prepared = chopEngine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    if (prepared)
    {
        try
        {
            // At least 8192 floats, or twice the block: a block of 512 gets 8192, a block of 8192
            // gets 16384.
            monoScratch.resize (static_cast<size_t> (juce::jmax (8192, 2 * maximumExpectedSamplesPerBlock)), 0.0f);
        }
        catch (const std::exception&) // std::bad_alloc or std::length_error
        {
            prepared = false;
        }
    }
    if (! prepared)
    {
        chopEngine.release();
        // Swapping with an empty vector gives its memory back; clear would keep the capacity.
        std::vector<float>().swap (monoScratch);
    }
}

bool ZorvProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    // Only mono or stereo are accepted, and the input must match the output.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void ZorvProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    // Unprepared, the block passes exactly as it came: audio, MIDI and the own position.
    if (n <= 0 || channels <= 0 || ! chopEngine.isPrepared())
        return;

    // Used when the host gives no usable position: 120 bpm and the processor's own free-running
    // beat position.
    double bpm = 120.0;
    double ppq = freeRunPpq;
    bool playing = false;

    // A non-finite tempo or position counts as absent: it would poison every position derived from it.
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            if (isUsable (position->getBpm()))
                bpm = *position->getBpm();
            // The host's beat position is taken only while it plays; a stopped transport leaves
            // the own position to advance.
            if (position->getIsPlaying())
            {
                playing = true;
                if (isUsable (position->getPpqPosition()))
                    ppq = *position->getPpqPosition();
            }
        }
    }

    // Clamped to 20..400: 10 bpm becomes 20 and 500 becomes 400.
    bpm = bpm < 20.0 ? 20.0 : juce::jmin (bpm, 400.0);
    transportPlaying.exchange (playing);

    float* left = buffer.getWritePointer (0);
    float* right = nullptr;
    if (channels >= 2)
    {
        right = buffer.getWritePointer (1);
    }
    else
    {
        // A mono block runs through the engine with a copy of its one channel as the right side; a
        // block larger than the scratch passes untouched.
        if (monoScratch.size() < static_cast<size_t> (n))
            return;
        std::copy (left, left + n, monoScratch.data());
        right = monoScratch.data();
    }

    // Raw bytes, not MidiMessage: building a message from a long SysEx would allocate.
    noteEvents.clear();
    for (const auto event : midi)
    {
        if (noteEvents.size() >= static_cast<size_t> (noteCapacity))
            break;
        // The masks keep the note and velocity in 0..127. A note-on with velocity 0 is treated as
        // a note-off, and velocity is scaled to 0..1.
        if (event.numBytes < 3)
            continue;
        const auto status = event.data[0] & 0xf0;
        const int note = event.data[1] & 0x7f;
        const int velocity = event.data[2] & 0x7f;
        if (status == 0x90 && velocity > 0)
            noteEvents.push_back ({event.samplePosition, note, static_cast<float> (velocity) * (1.0f / 127.0f), true});
        else if (status == 0x80 || status == 0x90)
            noteEvents.push_back ({event.samplePosition, note, static_cast<float> (velocity) * (1.0f / 127.0f), false});
    }

    const auto settings = readSettings();
    chopEngine.process (settings, bpm, ppq, left, right, n, noteEvents.data(), static_cast<int> (noteEvents.size()));

    // The incoming MIDI is consumed, and the plug-in produces none.
    midi.clear();

    // Both engine outputs are folded back into the single channel as their average.
    if (channels == 1)
        for (int i = 0; i < n; ++i)
            left[i] = (left[i] + right[i]) * 0.5f;

    // Without a known rate the step would be infinite and the position lost for good. A host
    // may set the rate again without preparing (JUCE's VST3 client does so in its set-up).
    if (playing)
        freeRunPpq = ppq;
    else if (ChopEngine::isUsableSampleRate (getSampleRate()))
        freeRunPpq = freeRunPpq + n * bpm / 60.0 / getSampleRate();
}

EngineSettings ZorvProcessor::readSettings() const
{
    EngineSettings s;
    size_t k = 0;
    // Each call takes the next raw value in the constructor's order; relaxed loads suffice because
    // each value stands alone.
    const auto next = [this, &k] { return settingsSources[k++]->load (std::memory_order_relaxed); };

    for (auto& shape : s.shapes)
    {
        // Switch parameters count as on above 0.5.
        shape.on = next() > 0.5f;
        shape.fx = truncClamped (next(), 0, 8);
        shape.sides = roundClamped (next(), 1, 16);
        shape.rot = next();
        shape.spin = next();
        shape.amt = next();
        shape.tone = next();
        shape.len = next();
        shape.cond = truncClamped (next(), 0, 9);
    }

    // Choice parameters index these tables: a raw value of 2 gives 8 beats per turn, and a loop
    // value of 3 gives 4 turns.
    static constexpr double beatsPerTurn[4] = {2.0, 4.0, 8.0, 16.0};
    static constexpr int loopTurns[6] = {0, 1, 2, 4, 8, 16};
    static constexpr int phraseBars[5] = {0, 2, 4, 8, 16};

    s.beatsPerTurn = beatsPerTurn[truncClamped (next(), 0, 3)];
    s.svang = next();
    s.kaos = next();
    s.makro = next();
    s.linjar = next() > 0.5f;
    s.loopTurns = loopTurns[truncClamped (next(), 0, 5)];
    s.dejavu = next();
    s.fyll = next() > 0.5f;
    s.phraseBars = phraseBars[truncClamped (next(), 0, 4)];
    s.kspar = next() > 0.5f;
    s.pump = next();
    s.mix = next();
    // Converts decibels to a linear factor: -6 dB gives about 0.5.
    s.outGain = juce::Decibels::decibelsToGain (next());
    return s;
}

void ZorvProcessor::setParameterPlain (const juce::String& parameterId, float plainValue)
{
    auto* parameter = parameterTree.getParameter (parameterId);
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    parameter->beginChangeGesture();
    // The plain value is snapped into the range, then normalised, inside its own gesture so the
    // host records a user change.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    parameter->endChangeGesture();
}

void ZorvProcessor::applyFactoryPreset (int index)
{
    // An index outside the preset list changes nothing, including currentPreset.
    const auto& presets = getFactoryPresets();
    if (index < 0 || index >= static_cast<int> (presets.size()))
        return;
    const auto& p = presets[static_cast<size_t> (index)];

    for (int j = 0; j < ParamIDs::numShapes; ++j)
    {
        const auto& shape = p.shapes[j];
        setParameterPlain (shapeParamID (j, ParamIDs::on), shape.on ? 1.0f : 0.0f);
        setParameterPlain (shapeParamID (j, ParamIDs::fx), static_cast<float> (shape.fx));
        setParameterPlain (shapeParamID (j, ParamIDs::sides), static_cast<float> (shape.sides));
        // Presets hold rotation in degrees and the parameter takes a fraction of a turn: 90
        // degrees gives 0.25.
        setParameterPlain (shapeParamID (j, ParamIDs::rot), shape.rotDegrees / 360.0f);
        setParameterPlain (shapeParamID (j, ParamIDs::spin), shape.spin);
        setParameterPlain (shapeParamID (j, ParamIDs::amt), shape.amt);
        setParameterPlain (shapeParamID (j, ParamIDs::tone), shape.tone);
        setParameterPlain (shapeParamID (j, ParamIDs::len), shape.len);
        setParameterPlain (shapeParamID (j, ParamIDs::cond), static_cast<float> (shape.cond));
    }

    // Parameters not set here keep their current values.
    setParameterPlain (ParamIDs::takt, static_cast<float> (p.takt));
    setParameterPlain (ParamIDs::svang, p.svang);
    setParameterPlain (ParamIDs::kaos, p.kaos);
    setParameterPlain (ParamIDs::makro, p.makro);
    setParameterPlain (ParamIDs::linjar, p.linjar ? 1.0f : 0.0f);
    setParameterPlain (ParamIDs::loop, static_cast<float> (p.loop));
    setParameterPlain (ParamIDs::dejavu, p.dejavu);
    setParameterPlain (ParamIDs::zorvfyll, static_cast<float> (p.zorvfyll));
    setParameterPlain (ParamIDs::kspar, p.kspar ? 1.0f : 0.0f);
    setParameterPlain (ParamIDs::pump, p.pump);

    // Published only after every parameter has been set.
    currentPreset.exchange (index);
}

void ZorvProcessor::timerCallback()
{
    // The exchange takes the request and leaves -1, so each request is recalled once; numbers
    // outside the slots are dropped.
    const int request = chopEngine.midiSceneRequest.exchange (-1);
    if (request >= 0 && request < numSceneSlots)
        recallScene (request);
}
