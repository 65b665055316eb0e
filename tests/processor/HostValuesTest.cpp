#include "TestPlayHead.h"
#include "ZorvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

// What a careless host sends as a parameter's normalised value, through the real processor: a
// value that is not a number (a broken modulator, a script, a damaged automation lane) is no value,
// and the one that stood keeps playing; infinities and values outside 0..1 play as JUCE clamps
// them. Either way the audio, the host's text and the state go on as if the host had sent that.
namespace hostvalues
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// A processor playing at 120 BPM with the transport running: a tone with a thump on every beat,
// so that the kick detector, kick guard and pump have something to work on.
struct Session
{
    ZorvProcessor processor;
    TestPlayHead playHead;
    double ppq = 0.0;
    juce::int64 sample = 0;
    std::vector<float> output;

    Session()
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        processor.setPlayHead (&playHead);
    }

    ~Session() { processor.setPlayHead (nullptr); }

    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            playHead.set (120.0, true, ppq);
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto t = static_cast<double> (sample) / rate;
                const auto sinceBeat = std::fmod (t, 0.5);
                const auto thump =
                    std::exp (-sinceBeat * 40.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * sinceBeat);
                const auto tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t);
                buffer.setSample (0, i, static_cast<float> (0.6 * thump + tone));
                buffer.setSample (1, i, static_cast<float> (0.6 * thump - tone));
            }
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                output.insert (output.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
            ppq += blockSize * 120.0 / 60.0 / rate;
        }
    }

    // As JUCE's VST3 client hands a host's value on, from either of its paths.
    void send (const juce::StringArray& ids, float normalised)
    {
        for (const auto& id : ids)
            processor.parameterTree.getParameter (id)->setValueNotifyingHost (normalised);
    }

    std::vector<float> rawValues() const
    {
        std::vector<float> values;
        for (const auto& id : parameterIDs())
            values.push_back (processor.parameterTree.getRawParameterValue (id)->load());
        return values;
    }
};

struct Row
{
    std::string name;
    juce::String id; // one parameter, or empty for all 49 at once
    float sent;      // what the host sends
    float playsAs;   // what it must play as; NaN: the value that stood
};

void PrintTo (const Row& row, std::ostream* out)
{
    *out << row.name;
}

std::vector<Row> rows()
{
    std::vector<Row> list = {
        {"AllNaN", {}, notANumber, notANumber},
        {"AllPlusInfinity", {}, infinity, 1.0f},
        {"AllMinusInfinity", {}, -infinity, 0.0f},
        {"AllMinusOne", {}, -1.0f, 0.0f},
        {"AllTwo", {}, 2.0f, 1.0f},
        {"AllHuge", {}, 1.0e30f, 1.0f},
    };
    for (const auto& id : parameterIDs())
        list.push_back ({"NaN_" + id.toStdString(), id, notANumber, notANumber});
    return list;
}

class HostValue : public ::testing::TestWithParam<Row>
{
};

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float v) { return std::isfinite (v); });
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : std::min (a.size(), b.size());
}

// The subject goes x, then the host's value (sent again and again, as a modulator sends it), then
// x again; the reference holds x where a NaN was sent, or gets the clamped value. Both must play
// sample for sample alike, the host must read the same texts, and a state written meanwhile must
// hold only finite values and bring every parameter back.
TEST_P (HostValue, PlaysAsTheValueThatStandsOrTheClampedOne)
{
    const auto& row = GetParam();
    const juce::StringArray ids = row.id.isNotEmpty() ? juce::StringArray (row.id) : parameterIDs();
    // x plays differently from what a NaN used to read as (index 0, switch off, one corner).
    const float x = 0.7f;

    Session subject, reference;
    subject.send (ids, x);
    reference.send (ids, x);
    subject.play (40);
    reference.play (40);

    juce::MemoryBlock written;
    for (int round = 0; round < 6; ++round)
    {
        subject.send (ids, row.sent);
        if (! std::isnan (row.playsAs))
            reference.send (ids, row.playsAs);
        for (const auto& id : ids)
        {
            auto* p = subject.processor.parameterTree.getParameter (id);
            auto* q = reference.processor.parameterTree.getParameter (id);
            ASSERT_FALSE (std::isnan (p->getValue())) << id;
            // A VST3 host keeps the value it sent and asks for its text: it gets the text of what plays.
            EXPECT_EQ (p->getText (row.sent, 128), q->getCurrentValueAsText()) << id;
            EXPECT_EQ (p->getCurrentValueAsText(), q->getCurrentValueAsText()) << id;
        }
        EXPECT_EQ (subject.rawValues(), reference.rawValues());
        subject.play (12);
        reference.play (12);
        if (round == 3)
            subject.processor.getStateInformation (written);
    }

    subject.send (ids, x);
    reference.send (ids, x);
    subject.play (40);
    reference.play (40);

    EXPECT_TRUE (allFinite (subject.output));
    const auto at = firstDifference (subject.output, reference.output);
    EXPECT_EQ (at, reference.output.size()) << "the output differs from sample " << at;

    // The state written while the host's value was there: finite numbers only, read back whole.
    ASSERT_GT (written.getSize(), 0u);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (written.getData(), static_cast<int> (written.getSize()));
    ASSERT_NE (xml, nullptr);
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value", notANumber)))
            << param->getStringAttribute ("id") << " = " << param->getStringAttribute ("value");
    ZorvProcessor restored;
    restored.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
    Session atThatTime;
    atThatTime.send (ids, std::isnan (row.playsAs) ? x : row.playsAs);
    std::vector<float> expected = atThatTime.rawValues();
    std::vector<float> read;
    for (const auto& id : parameterIDs())
        read.push_back (restored.parameterTree.getRawParameterValue (id)->load());
    EXPECT_EQ (read, expected);
}

INSTANTIATE_TEST_SUITE_P (Rows, HostValue, ::testing::ValuesIn (rows()),
                          [] (const ::testing::TestParamInfo<Row>& row) { return row.param.name; });
} // namespace hostvalues
