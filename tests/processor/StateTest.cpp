/*
 * Tests the saved state: the block's byte layout, the document inside it (a root carrying the
 * preset, one PARAM per parameter, then the scene list), and the round trip of parameters, preset
 * and scene slots. It also tests how loading treats blocks that are broken, out of range, hostile
 * or huge. A load that rejects a block must leave the state byte for byte as it was. Most cases
 * therefore load a known good block, try the bad one, then compare the rewritten state with the
 * good block. Variants are built by inserting fragments at fixed places in a real state's text,
 * and a watchdog bounds each hostile load.
 */
#include "HostileFragments.h"
#include "ParameterReads.h"
#include "StateBlocks.h"
#include "Watchdog.h"
#include "XmlTextCheck.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace stateblocks;

// Parses the XML back out of a freshly written block; a null result means the block did not parse.
std::unique_ptr<juce::XmlElement> documentOf (ZorvProcessor& p)
{
    const auto block = stateOf (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Moves every parameter, the preset index and some scene slots to values drawn from the seed.
void scramble (ZorvProcessor& p, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (unit (random));
    // The result, random() % 35 - 1, ranges from -1 to 33. That covers "no preset" and both ends
    // of the range PresetIndexOutsideTheTableReadsAsNone accepts.
    p.currentPreset.store (static_cast<int> (random() % 35) - 1);
    // Roughly half the slots are saved. Each saved slot holds the scrambled parameter values,
    // since saveScene captures the live ones.
    for (int slot = 0; slot < ZorvProcessor::numSceneSlots; ++slot)
        if (random() % 2 == 0)
            p.saveScene (slot);
}

std::string textOf (const juce::MemoryBlock& block)
{
    // Drops the eight-byte header in front and the zero byte at the end, leaving size - 9
    // characters.
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Where a fragment goes into a real state's text.
enum class Place
{
    valueStart, // at the start of the mix parameter's value
    valueEnd,   // right before the closing quote of that value
    betweenElements,
    header,      // inside the XML declaration
    afterHeader, // between the declaration and the root
    terminator   // the text cut inside the value, the fragment last before the block's zero byte
};

std::string placed (std::string text, const std::string& fragment, Place place)
{
    // Finds id="mix", then the value= after it, then the opening quote. Adding one gives the index
    // of the value's first character.
    const auto value = text.find ("\"", text.find ("value=", text.find ("id=\"mix\""))) + 1;
    switch (place)
    {
    case Place::valueStart:
        return text.insert (value, fragment);
    case Place::valueEnd:
        return text.insert (text.find ('"', value), fragment);
    case Place::betweenElements:
        return text.insert (text.find ('<', value), fragment);
    case Place::header:
        return text.insert (text.find ("encoding"), fragment);
    case Place::afterHeader:
        return text.insert (declaration.size(), fragment);
    case Place::terminator:
        // Keeps everything up to and including the first two characters of the value, then appends
        // the fragment. The text ends with no closing quote and no end tags.
        return text.substr (0, value + 2) + fragment;
    }
    // Reached only for a value outside the six enumerators.
    return text;
}

// A fragment as a case name: bytes outside printable ASCII in hexadecimal.
std::string printable (const std::string& fragment)
{
    std::string name;
    for (const unsigned char c : fragment)
        name += c >= 0x20 && c < 0x7f ? std::string (1, static_cast<char> (c))
                                      : "\\x" + juce::String::toHexString (c).paddedLeft ('0', 2).toStdString();
    return name;
}

const std::pair<Place, const char*> places[] = {
    {Place::valueStart, "at the start of a value"}, {Place::valueEnd, "before a closing quote"},
    {Place::betweenElements, "between elements"},   {Place::header, "in the declaration"},
    {Place::afterHeader, "after the declaration"},  {Place::terminator, "before the terminator"},
};
} // namespace

TEST (PluginState, FreshProcessorWritesItsParametersPresetAndAnEmptySceneList)
{
    ZorvProcessor processor;
    const auto xml = documentOf (processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("ZORV"));
    ASSERT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getAttributeName (0), "preset");
    // A fresh processor writes preset "0" as the root's only attribute.
    EXPECT_EQ (xml->getAttributeValue (0), "0");

    juce::StringArray ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ids.add (param->getStringAttribute ("id"));
        EXPECT_TRUE (param->hasAttribute ("value"));
    }
    // Both lists are sorted so that only the set of ids is compared, not their order.
    ids.sort (false);
    auto expected = parameterIDs();
    expected.sort (false);
    EXPECT_EQ (ids, expected);

    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_NE (last, nullptr);
    EXPECT_TRUE (last->hasTagName ("SCENER"));
    EXPECT_EQ (last->getNumChildElements(), 0);
    // 50 children: one PARAM for each of the 49 parameters (the count SavingAndRecallingScenes
    // shows), with SCENER last.
    EXPECT_EQ (xml->getNumChildElements(), 50);
}

TEST (PluginState, ByteBlockLayout)
{
    ZorvProcessor processor;
    juce::MemoryBlock block;
    // The block is pre-filled with 100000 bytes of 0xAB. Comparing it with a fresh stateOf shows
    // it was resized to exactly the state and kept none of the old bytes.
    block.setSize (100000);
    block.fillWith (0xAB);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts the text between the eight-byte header and the final zero byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), size - 9);
    EXPECT_EQ (bytes[size - 1], 0);
    const std::string text (reinterpret_cast<const char*> (bytes + 8), size - 9);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    EXPECT_EQ (stateOf (processor), block);
}

TEST (PluginState, SceneSlotsInTheDocument)
{
    ZorvProcessor processor;
    // Assigned directly, bypassing saveScene, to control both the entries and their order.
    processor.sceneSlots[2] = {{"l1_amt", 0.5f}, {"mix", 0.25f}};
    auto xml = documentOf (processor);
    auto* scenes = xml->getChildByName ("SCENER");
    ASSERT_EQ (scenes->getNumChildElements(), 1);
    auto* scene = scenes->getChildElement (0);
    EXPECT_TRUE (scene->hasTagName ("SCEN"));
    ASSERT_EQ (scene->getNumAttributes(), 3);
    // nr comes first, followed by the entries in slot order.
    EXPECT_EQ (scene->getAttributeName (0), "nr");
    EXPECT_EQ (scene->getAttributeValue (0), "2");
    EXPECT_EQ (scene->getAttributeName (1), "l1_amt");
    EXPECT_EQ (scene->getDoubleAttribute ("l1_amt"), 0.5);
    EXPECT_EQ (scene->getAttributeName (2), "mix");
    EXPECT_EQ (scene->getDoubleAttribute ("mix"), 0.25);

    // A repeated id: written once, at its first place, with its last value.
    processor.sceneSlots[2] = {{"mix", 0.1f}, {"l1_amt", 0.5f}, {"mix", 0.9f}};
    // Empty slots are left out, and the written scenes follow in ascending slot order.
    processor.sceneSlots[0] = {{"kaos", 1.0f}};
    processor.sceneSlots[7] = {{"pump", 0.0f}};
    xml = documentOf (processor);
    scenes = xml->getChildByName ("SCENER");
    ASSERT_EQ (scenes->getNumChildElements(), 3);
    EXPECT_EQ (scenes->getChildElement (0)->getIntAttribute ("nr"), 0);
    EXPECT_EQ (scenes->getChildElement (1)->getIntAttribute ("nr"), 2);
    EXPECT_EQ (scenes->getChildElement (2)->getIntAttribute ("nr"), 7);
    scene = scenes->getChildElement (1);
    ASSERT_EQ (scene->getNumAttributes(), 3);
    EXPECT_EQ (scene->getAttributeName (1), "mix");
    EXPECT_FLOAT_EQ (static_cast<float> (scene->getDoubleAttribute ("mix")), 0.9f);
}

TEST (PluginState, SavingAndRecallingScenes)
{
    ZorvProcessor processor;
    processor.setParameterPlain ("l3_sides", 11.0f);
    processor.setParameterPlain ("ut", -7.5f);
    processor.saveScene (4);
    EXPECT_EQ (processor.currentScene, 4);
    const auto& slot = processor.sceneSlots[4];
    // saveScene stores all 49 parameters in parameterIDs() order, with the current raw values.
    ASSERT_EQ (slot.size(), 49u);
    for (size_t i = 0; i < slot.size(); ++i)
    {
        EXPECT_EQ (slot[i].parameterId, parameterIDs()[static_cast<int> (i)]);
        EXPECT_EQ (slot[i].value, raw (processor, slot[i].parameterId));
    }
    const auto stored = processor.storedScenes();
    for (int s = 0; s < ZorvProcessor::numSceneSlots; ++s)
        EXPECT_EQ (stored[static_cast<size_t> (s)], s == 4) << s;
    const auto copy = processor.sceneEntries (4);
    ASSERT_EQ (copy.size(), slot.size());
    for (size_t i = 0; i < copy.size(); ++i)
    {
        EXPECT_EQ (copy[i].parameterId, slot[i].parameterId);
        EXPECT_EQ (copy[i].value, slot[i].value);
    }
    EXPECT_TRUE (processor.sceneEntries (6).empty());

    processor.applyFactoryPreset (11);
    processor.setParameterPlain ("ut", 3.0f);
    // Recalling an empty slot keeps both the selected scene and the preset.
    processor.recallScene (6); // empty: nothing happens
    EXPECT_EQ (processor.currentScene, 4);
    EXPECT_EQ (processor.currentPreset.load(), 11);

    processor.recallScene (4);
    EXPECT_EQ (processor.currentScene, 4);
    EXPECT_EQ (processor.currentPreset.load(), -1);
    for (const auto& entry : slot)
        EXPECT_EQ (raw (processor, entry.parameterId), entry.value) << entry.parameterId;

    // Slots -1 and 8 lie outside the slots. Saving, recalling and reading them all do nothing, and
    // the selected scene stays 4.
    for (int bad : {-1, 8})
    {
        processor.saveScene (bad);
        processor.recallScene (bad);
        EXPECT_TRUE (processor.sceneEntries (bad).empty());
    }
    EXPECT_EQ (processor.currentScene, 4);
}

TEST (PluginState, EveryWrittenBlockIsReadBackWhole)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);
        ZorvProcessor original;
        scramble (original, seed);
        // currentScene is set before writing to show that it is not stored: the restored processor
        // reads -1.
        original.currentScene = 3;
        const auto block = stateOf (original);

        ZorvProcessor restored;
        load (restored, block);
        for (const auto& id : parameterIDs())
            ASSERT_EQ (raw (restored, id), raw (original, id)) << id;
        EXPECT_EQ (restored.currentPreset.load(), original.currentPreset.load());
        for (int s = 0; s < ZorvProcessor::numSceneSlots; ++s)
        {
            const auto& a = original.sceneSlots[static_cast<size_t> (s)];
            const auto& b = restored.sceneSlots[static_cast<size_t> (s)];
            ASSERT_EQ (a.size(), b.size()) << s;
            for (size_t e = 0; e < a.size(); ++e)
            {
                EXPECT_EQ (a[e].parameterId, b[e].parameterId);
                EXPECT_EQ (a[e].value, b[e].value);
            }
        }
        EXPECT_EQ (restored.currentScene, -1);
        // A byte-for-byte rewrite shows that nothing was added or dropped on the way through.
        EXPECT_EQ (stateOf (restored), block);
    }
}

TEST (PluginState, UnreadableBlocksChangeNothing)
{
    ZorvProcessor reference;
    scramble (reference, 99);
    const auto good = stateOf (reference);

    // Deep enough to take JUCE's reader off the stack, short enough to be read up to the nesting.
    std::string deep;
    // 100000 opening tags make 600000 characters.
    for (int i = 0; i < 100000; ++i)
        deep += "<ZORV>";

    juce::MemoryBlock wrongMagic = good;
    // Flips the lowest bit of the first byte, so only the magic differs from a good block.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x01;
    juce::MemoryBlock notXml;
    notXml.append ("\x56\x43\x32\x21\x10\x00\x00\x00this is no xml..", 24);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only", juce::MemoryBlock (good.getData(), 8)},
        {"truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2)},
        {"wrong magic", wrongMagic},
        {"not xml", notXml},
        {"wrong root", blockOfText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZORX preset=\"3\"/>")},
        {"root in another case", blockOfText ("<zorv preset=\"3\"/>")},
        {"deep nesting", blockOfText (deep)},
        {"nesting closed in between", blockOfText ("<ZORV preset=\"3\"></X></X></X>" + deep)},
        {"length field zero", blockOfText ("")},
    };
    for (const auto& c : cases)
    {
        ZorvProcessor processor;
        // The good block is loaded first, so any partial read of the bad case would show as a
        // difference.
        load (processor, good);
        load (processor, c.block);
        EXPECT_EQ (stateOf (processor), good) << c.name;
    }

    ZorvProcessor processor;
    load (processor, good);
    // Null data with a positive size and a negative size are both ignored.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), -5);
    EXPECT_EQ (stateOf (processor), good);
}

TEST (PluginState, ReadableBlocksAreCheckedValueByValue)
{
    // Each PARAM and SCEN below tests one reading rule.
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<ZORV preset="12">
  <PARAM id="mix" value="0.25"/>
  <PARAM id="ut" value="99"/>
  <PARAM id="l1_sides" value="7.6"/>
  <PARAM id="l2_fx" value="-4"/>
  <PARAM id="kaos" value="nan"/>
  <PARAM id="pump" value="inf"/>
  <PARAM id="makro" value="lots"/>
  <PARAM id="svang" value=""/>
  <PARAM id="dejavu" value="1e99999999999"/>
  <PARAM id="l3_amt" value="1e"/>
  <PARAM id="l3_tone" value=" 2.5e-1 "/>
  <PARAM id="nosuch" value="0.5"/>
  <PARAM value="0.5"/>
  <SCENER>
    <SCEN nr="1" mix="0.5" bogus="1" kaos="nan" l1_sides="40" mix="0.75"/>
    <SCEN nr="8" mix="0.5"/>
    <SCEN nr="-1" mix="0.5"/>
    <SCEN nr="2.5" mix="0.5"/>
    <SCEN nr="x" mix="0.5"/>
    <SCEN mix="0.5"/>
    <SCEN nr="6" nosuch="3"/>
  </SCENER>
</ZORV>)";

    ZorvProcessor processor;
    processor.setParameterPlain ("kaos", 0.3f);
    processor.setParameterPlain ("pump", 0.4f);
    processor.setParameterPlain ("makro", 0.6f);
    processor.setParameterPlain ("svang", 0.7f);
    processor.setParameterPlain ("l4_tone", 0.123f);
    // Slots 5 and 6 are saved before the load. The block gives no valid entry for either, and both
    // come back empty because a load replaces the whole scene list.
    processor.saveScene (5);
    processor.saveScene (6);
    load (processor, blockOfText (text));

    EXPECT_FLOAT_EQ (raw (processor, "mix"), 0.25f);
    // ut 99 is clamped to 12, l1_sides 7.6 is rounded to 8, and l2_fx -4 is clamped to 0.
    EXPECT_EQ (raw (processor, "ut"), 12.0f);
    EXPECT_EQ (raw (processor, "l1_sides"), 8.0f);
    EXPECT_EQ (raw (processor, "l2_fx"), 0.0f);
    // Values that are no number are ignored, and parameters the block leaves out keep theirs.
    EXPECT_FLOAT_EQ (raw (processor, "kaos"), 0.3f);
    EXPECT_FLOAT_EQ (raw (processor, "pump"), 0.4f);
    EXPECT_FLOAT_EQ (raw (processor, "makro"), 0.6f);
    EXPECT_FLOAT_EQ (raw (processor, "svang"), 0.7f);
    EXPECT_FLOAT_EQ (raw (processor, "dejavu"), 0.0f);
    EXPECT_FLOAT_EQ (raw (processor, "l3_amt"), 0.5f);
    // Whitespace around a number is accepted.
    EXPECT_FLOAT_EQ (raw (processor, "l3_tone"), 0.25f);
    EXPECT_FLOAT_EQ (raw (processor, "l4_tone"), 0.123f);
    EXPECT_EQ (processor.currentPreset.load(), 12);
    // Loading clears the selected scene.
    EXPECT_EQ (processor.currentScene, -1);

    for (int s = 0; s < ZorvProcessor::numSceneSlots; ++s)
        EXPECT_EQ (processor.sceneSlots[static_cast<size_t> (s)].empty(), s != 1) << s;
    const auto& slot = processor.sceneSlots[1];
    // Slot 1 drops the unknown bogus and the NaN kaos. It keeps mix at its first place with its
    // last value, 0.75, and clamps l1_sides 40 to 16. Scenes numbered 8, -1, 2.5 or x, or with no
    // number, are dropped; slot 6's only attribute is unknown, so that slot stays empty.
    ASSERT_EQ (slot.size(), 2u);
    EXPECT_EQ (slot[0].parameterId, "mix");
    EXPECT_FLOAT_EQ (slot[0].value, 0.75f);
    EXPECT_EQ (slot[1].parameterId, "l1_sides");
    EXPECT_EQ (slot[1].value, 16.0f);
}

TEST (PluginState, PresetIndexOutsideTheTableReadsAsNone)
{
    // 34 lies past the last index, 33. Negative, fractional, textual, empty and overlarge values
    // all read as -1, while the parameter in the same block still loads.
    for (const char* preset : {"34", "-2", "3.5", "abc", "", "1e9"})
    {
        ZorvProcessor processor;
        load (processor,
              blockOfText (std::string ("<ZORV preset=\"") + preset + "\"><PARAM id=\"mix\" value=\"0.5\"/></ZORV>"));
        EXPECT_EQ (processor.currentPreset.load(), -1) << preset;
        EXPECT_FLOAT_EQ (raw (processor, "mix"), 0.5f) << preset;
    }
    ZorvProcessor processor;
    // 33 and -1 are the ends of the accepted range.
    load (processor, blockOfText ("<ZORV preset=\"33\"/>"));
    EXPECT_EQ (processor.currentPreset.load(), 33);
    load (processor, blockOfText ("<ZORV preset=\"-1\"/>"));
    EXPECT_EQ (processor.currentPreset.load(), -1);
}

// Text that JUCE's XML reader must never see. Every case is made from a state other than the one
// loaded, so a block that got read would show; each call is bounded by a watchdog.
TEST (PluginState, HostileTextIsRejectedWhole)
{
    Watchdog watchdog (ZORV_HOSTILE_INPUT_DIR);
    ZorvProcessor reference;
    scramble (reference, 99);
    const auto good = stateOf (reference);
    ZorvProcessor other;
    scramble (other, 5);
    const auto otherText = textOf (stateOf (other));

    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<ZORV>";
    // Inserts a DOCTYPE between the declaration and the root, and an &a; reference at the start of
    // the mix value.
    const auto selfReferring = [&otherText] (const std::string& doctype)
    { return placed (placed (otherText, doctype, Place::afterHeader), "&a;", Place::valueStart); };

    struct Case
    {
        std::string name;
        std::string text;
    };
    std::vector<Case> cases = {
        // JUCE's reader decodes the stray continuation bytes as ';' and '!', steps back over them
        // to the '&' and reads the entity again, appending to the value without end.
        {"malformed UTF-8 and a stray & in a value", placed (otherText, "&\xbb\xa1", Place::valueEnd)},
        {"stray continuation bytes before the terminator", "<?\?><Z t=\"\"><M d=\"l\xa6\xbb\xa1"},
        // JUCE's reader expands an entity that refers to itself until the stack runs out.
        {"document type whose entity refers to itself", selfReferring ("<!DOCTYPE ZORV [P P <!ENTITY a \"&a;&a;\">]>")},
        {"entity that refers to itself through another name", selfReferring ("<!DOCTYPE ZORV [<!ENTITY a \"&xa;\">]>")},
        {"the plain self-referring entity", selfReferring ("<!DOCTYPE ZORV [<!ENTITY a \"&a;&a;\">]>")},
        // Quotes that JUCE's reader does not take as quotes hid the nesting from the depth check.
        {"declaration whose quote hides deep nesting", "<?xml a=\"?>" + deep},
        {"quote inside a tag hiding deep nesting", declaration + "<ZORV><A \">" + deep},
        {"value holding markup", placed (otherText, "<ZORV>", Place::valueStart)},
    };

    // Every fragment from the shared list is tried at each of the six places.
    for (const char* fragment : hostile::fragments)
        for (const auto& [place, where] : places)
            cases.push_back ({printable (fragment) + " " + where, placed (otherText, fragment, place)});
    // A NUL inside the text that the length field gives.
    cases.push_back ({"NUL inside a value", placed (otherText, std::string (1, '\0'), Place::valueStart)});

    // One processor serves all cases, and ASSERT_EQ stops at the first case whose load changed
    // anything.
    ZorvProcessor processor;
    load (processor, good);
    for (const auto& c : cases)
    {
        const auto block = blockOfText (c.text);
        // The load runs under the watchdog's time bound. The block bytes and case name are passed
        // along, so a load that hangs can be identified.
        watchdog.time (block.getData(), block.getSize(), c.name, [&] { load (processor, block); });
        ASSERT_EQ (stateOf (processor), good) << c.name;
    }
}

TEST (PluginState, ReferencesAndCharactersThatPassAreRead)
{
    ZorvProcessor other;
    scramble (other, 5);
    const auto otherBlock = stateOf (other);
    const auto otherText = textOf (otherBlock);

    // Named, decimal and hexadecimal references, plus two- and four-byte UTF-8 characters, all of
    // which must be accepted.
    for (const char* reference : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#65;", "&#x41;", "&#0000065;",
                                  "&#x00041;", "&#9;", "&#xE000;", "&#x10FFFF;", "\xc3\xa4", "\xf0\x9f\x98\x80"})
    {
        // Placed between elements or inside the declaration, they change no value, so the state
        // must equal the other processor's block exactly.
        for (const auto place : {Place::betweenElements, Place::header})
        {
            ZorvProcessor processor;
            load (processor, blockOfText (placed (otherText, reference, place)));
            EXPECT_EQ (stateOf (processor), otherBlock) << reference;
        }
    }

    // A value spelt with character references reads as its characters.
    ZorvProcessor processor;
    // References inside values are decoded: the preset reads as 3 and mix as 0.25.
    load (processor, blockOfText ("<ZORV preset=\"&#51;\"><PARAM id=\"mix\" value=\"&#48;&#x2e;25\"/></ZORV>"));
    EXPECT_EQ (processor.currentPreset.load(), 3);
    EXPECT_FLOAT_EQ (raw (processor, "mix"), 0.25f);
}

TEST (PluginState, EveryWrittenStatePassesTheTextCheck)
{
    std::mt19937 random (77);
    for (int n = 0; n < 300; ++n)
    {
        ZorvProcessor processor;
        for (auto* param : processor.getParameters())
        {
            // The ends of each range as often as values inside it.
            const auto pick = random() % 3;
            // A pick of 0 gives 0, a pick of 1 gives 1, and a pick of 2 draws from the open range.
            param->setValueNotifyingHost (pick == 0   ? 0.0f
                                          : pick == 1 ? 1.0f
                                                      : std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
        }
        processor.currentPreset.store (static_cast<int> (random() % 35) - 1);
        for (int slot = 0; slot < ZorvProcessor::numSceneSlots; ++slot)
            if (random() % 3 != 0)
                processor.saveScene (slot);
        const auto text = textOf (stateOf (processor));
        // Nothing this processor writes may be flagged by xmlTextIsSafeToParse.
        ASSERT_TRUE (xmlTextIsSafeToParse (text.data(), text.size())) << text;
    }
}

// Shapes of block whose size JUCE's reader or ours would turn into minutes of work.
TEST (PluginState, LargeBlocksAreAnsweredAtOnce)
{
    Watchdog watchdog (ZORV_HOSTILE_INPUT_DIR);
    ZorvProcessor reference;
    scramble (reference, 99);
    const auto good = stateOf (reference);

    // One scene of ninety thousand attributes: read in one pass, the last value of an id kept.
    std::string scene = "<ZORV preset=\"4\"><SCENER><SCEN nr=\"1\"";
    // 90001 mix attributes in one scene, with the last set to 0.75.
    for (int i = 0; i < 90000; ++i)
        scene += " mix=\"0.5\"";
    scene += " mix=\"0.75\"/></SCENER></ZORV>";
    ZorvProcessor processor;
    load (processor, good);
    const auto block = blockOfText (scene);
    watchdog.time (block.getData(), block.getSize(), "a scene of ninety thousand attributes",
                   [&] { load (processor, block); });
    // A repeated id is kept once, holding its last value.
    ASSERT_EQ (processor.sceneSlots[1].size(), 1u);
    EXPECT_EQ (processor.sceneSlots[1][0].value, 0.75f);
    EXPECT_EQ (processor.currentPreset.load(), 4);

    // Far longer than any state: JUCE keeps every distinct attribute name in a sorted pool.
    std::string names = "<ZORV preset=\"4\"><SCENER><SCEN nr=\"1\"";
    // 200000 distinct attribute names, far more than any state holds. The whole block is rejected
    // and the state stays equal to the good block.
    for (int i = 0; i < 200000; ++i)
        names += " a" + std::to_string (i) + "=\"1\"";
    names += "/></SCENER></ZORV>";
    load (processor, good);
    const auto namesBlock = blockOfText (names);
    watchdog.time (namesBlock.getData(), namesBlock.getSize(), "two hundred thousand attribute names",
                   [&] { load (processor, namesBlock); });
    EXPECT_EQ (stateOf (processor), good);
}
