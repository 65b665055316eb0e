#include "StateBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

// Thousands of blocks: every one must be survived, and afterwards the processor must hold a whole
// state: parameters finite and in range, a preset index of the table or none, scene slots of known
// ids with legal values, and a state that reads back into itself.

namespace
{
using namespace stateblocks;

void expectWhole (ZorvProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const float v = p.parameterTree.getRawParameterValue (ranged->paramID)->load();
        ASSERT_TRUE (std::isfinite (v)) << ranged->paramID;
        ASSERT_GE (v, ranged->getNormalisableRange().start) << ranged->paramID;
        ASSERT_LE (v, ranged->getNormalisableRange().end) << ranged->paramID;
    }
    const int preset = p.currentPreset.load();
    ASSERT_TRUE (preset >= -1 && preset < numFactoryPresets) << preset;
    for (const auto& slot : p.sceneSlots)
        for (const auto& entry : slot)
        {
            auto* param = p.parameterTree.getParameter (entry.parameterId);
            ASSERT_NE (param, nullptr) << entry.parameterId;
            ASSERT_TRUE (std::isfinite (entry.value));
            ASSERT_GE (entry.value, param->getNormalisableRange().start);
            ASSERT_LE (entry.value, param->getNormalisableRange().end);
        }

    const auto block = stateOf (p);
    ZorvProcessor echo;
    load (echo, block);
    ASSERT_EQ (stateOf (echo), block);
}

// Text-level changes that keep the document XML but put hostile values into it.
const char* const hostileValues[] = {
    "nan",           "-nan",          "inf",    "-inf",       "1e39",     "-1e39", "1e-320",
    "1e99999999999", "2e-2147483649", "1e",     ".",          "-.5e+0",   "",      "abc",
    "0x10",          "  7  ",         "3,5",    "9999999999", "-1",       "8",     "2.5",
    "&amp;",         "&#0;",          "&#x41;", "\xc3\x28",   "\xff\xfe", "34",    "-2"};
const char* const hostileNames[] = {"nr",    "mix",  "l1_sides", "l9_on",  "preset", "id",
                                    "value", "ZORV", "_x",       "l0_amt", "SCEN"};

std::string mutateText (std::string text, std::mt19937& random)
{
    const auto pick = [&random] (size_t n) { return static_cast<size_t> (random() % n); };
    const int edits = 1 + static_cast<int> (random() % 4);
    for (int e = 0; e < edits && ! text.empty(); ++e)
    {
        switch (random() % 6)
        {
        case 0: // replace an attribute value
        {
            const auto q = text.find ("=\"", pick (text.size()));
            if (q == std::string::npos)
                break;
            const auto end = text.find ('"', q + 2);
            if (end == std::string::npos)
                break;
            text.replace (q + 2, end - q - 2, hostileValues[pick (std::size (hostileValues))]);
            break;
        }
        case 1: // rename an attribute
        {
            const auto q = text.find ("=\"", pick (text.size()));
            if (q == std::string::npos)
                break;
            const auto start = text.rfind (' ', q);
            if (start == std::string::npos)
                break;
            text.replace (start + 1, q - start - 1, hostileNames[pick (std::size (hostileNames))]);
            break;
        }
        case 2: // duplicate a stretch
        {
            const auto a = pick (text.size());
            const auto n = pick (juce::jmin<size_t> (400, text.size() - a) + 1);
            text.insert (pick (text.size()), text.substr (a, n));
            break;
        }
        case 3: // cut a stretch
        {
            const auto a = pick (text.size());
            text.erase (a, pick (200));
            break;
        }
        case 4: // one random byte
            text[pick (text.size())] = static_cast<char> (random());
            break;
        default: // a stray element
            text.insert (pick (text.size()),
                         random() % 2 ? "<SCEN nr=\"3\" mix=\"0.5\"/>" : "<PARAM id=\"ut\" value=\"-30\"/>");
            break;
        }
    }
    return text;
}

juce::MemoryBlock mutateBytes (juce::MemoryBlock block, std::mt19937& random)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    const auto size = block.getSize();
    switch (random() % 4)
    {
    case 0:
        for (int i = 0; i < 8; ++i)
            bytes[random() % size] ^= static_cast<juce::uint8> (1u << (random() % 8));
        break;
    case 1:
        block.setSize (random() % size);
        break;
    case 2: // the length field
    {
        const auto length = static_cast<juce::uint32> (random());
        std::memcpy (bytes + 4, &length, sizeof (length));
    }
    break;
    default:
        bytes[random() % juce::jmin<size_t> (8, size)] = static_cast<juce::uint8> (random());
        break;
    }
    return block;
}

juce::MemoryBlock scrambledState (unsigned seed)
{
    ZorvProcessor p;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (unit (random));
    p.currentPreset.store (static_cast<int> (random() % 34));
    for (int slot = 0; slot < ZorvProcessor::numSceneSlots; slot += 2)
        p.saveScene (slot);
    return stateOf (p);
}
} // namespace

TEST (StateFuzz, MutatedDocumentsLeaveAWholeState)
{
    const auto seedBlock = scrambledState (7);
    const std::string seedText (static_cast<const char*> (seedBlock.getData()) + 8, seedBlock.getSize() - 9);
    std::mt19937 random (1234);
    ZorvProcessor processor;
    for (int i = 0; i < 1500; ++i)
    {
        load (processor, blockOfText (mutateText (seedText, random)));
        ASSERT_NO_FATAL_FAILURE (expectWhole (processor)) << "iteration " << i;
    }
}

TEST (StateFuzz, DamagedBlocksAreRejectedOrReadWhole)
{
    const auto seedBlock = scrambledState (11);
    std::mt19937 random (99);
    ZorvProcessor processor;
    int unchanged = 0;
    for (int i = 0; i < 1500; ++i)
    {
        const auto before = stateOf (processor);
        load (processor, mutateBytes (seedBlock, random));
        unchanged += stateOf (processor) == before ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE (expectWhole (processor)) << "iteration " << i;
    }
    EXPECT_GT (unchanged, 100); // many of these blocks cannot be read at all
}

TEST (StateFuzz, RandomBytesNeverChangeAnything)
{
    ZorvProcessor processor;
    load (processor, scrambledState (3));
    const auto before = stateOf (processor);
    std::mt19937 random (5);
    for (int i = 0; i < 3000; ++i)
    {
        juce::MemoryBlock junk (random() % 2048);
        for (size_t b = 0; b < junk.getSize(); ++b)
            static_cast<juce::uint8*> (junk.getData())[b] = static_cast<juce::uint8> (random());
        // Half of them start like a state block, so the reader gets past the header.
        if (junk.getSize() >= 8 && i % 2 == 0)
        {
            const juce::uint32 magic = 0x21324356u;
            std::memcpy (junk.getData(), &magic, sizeof (magic));
        }
        load (processor, junk);
        ASSERT_EQ (stateOf (processor), before) << "iteration " << i;
    }
}
