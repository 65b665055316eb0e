#include "StateBlocks.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>

// Tens of thousands of blocks, each call bounded by a watchdog (a call that hangs fails the test
// with its block kept in the build tree): every one must be survived, and afterwards the
// processor must hold a whole state: parameters finite and in range, a preset index of the table
// or none, scene slots of known ids with legal values, and a state that reads back into itself.
// Text that JUCE's XML reader must not see is rejected whole.

namespace
{
using namespace stateblocks;

Watchdog& watchdog()
{
    static Watchdog dog (ZORV_HOSTILE_INPUT_DIR);
    return dog;
}

// A load bounded by the watchdog; returns the seconds it took.
double guardedLoad (ZorvProcessor& p, const juce::MemoryBlock& block, const std::string& name)
{
    return watchdog().time (block.getData(), block.getSize(), name, [&] { load (p, block); });
}

void expectWhole (ZorvProcessor& p, bool readsBackIntoItself = true)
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

    if (! readsBackIntoItself)
        return;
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
// ---- Text that JUCE's XML reader must not see, and text next to it that it may.

enum class Kind
{
    malformedUtf8,
    malformedUtf8WithAmpersand,
    strayAmpersand,
    reference,
    documentType,
    comment,
    cdata,
    processingInstruction,
    count
};

const char* const kindNames[] = {"malformed UTF-8",
                                 "malformed UTF-8 with a stray &",
                                 "stray &",
                                 "entity or character reference",
                                 "document type with internal entities",
                                 "comment",
                                 "CDATA section",
                                 "processing instruction"};

constexpr int numKinds = static_cast<int> (Kind::count);

// What a generator made: the text to insert and whether a block holding it must be rejected.
struct Fragment
{
    std::string text;
    bool mustReject = true;
};

class Generator
{
public:
    explicit Generator (unsigned seed) : random (seed) {}

    size_t pick (size_t n) { return static_cast<size_t> (random() % n); }
    bool oneIn (unsigned n) { return random() % n == 0; }
    unsigned char between (unsigned lo, unsigned hi)
    {
        return static_cast<unsigned char> (lo + random() % (hi - lo + 1));
    }
    std::string bytes (std::initializer_list<unsigned char> list) { return std::string (list.begin(), list.end()); }
    unsigned char continuation() { return between (0x80, 0xbf); }

    // Every way UTF-8 goes wrong, as JUCE's reader meets it.
    std::string malformedUtf8()
    {
        switch (random() % 9)
        {
        case 0: // lone continuation bytes, which JUCE reads as ASCII ('&' is 0xa6, ';' 0xbb, '"' 0xa2)
        {
            std::string s;
            for (size_t n = 1 + pick (4); n > 0; --n)
                s += static_cast<char> (oneIn (3) ? (oneIn (2) ? 0xa6 : 0xbb) : continuation());
            return s;
        }
        case 1: // a two-byte sequence cut short
            return bytes ({between (0xc2, 0xdf)});
        case 2: // a three-byte sequence cut short
            return oneIn (2) ? bytes ({between (0xe1, 0xec)}) : bytes ({between (0xe1, 0xec), continuation()});
        case 3: // a four-byte sequence cut short
        {
            std::string s = bytes ({between (0xf1, 0xf3)});
            for (size_t n = pick (3); n > 0; --n)
                s += static_cast<char> (continuation());
            return s;
        }
        case 4: // overlong forms
            switch (random() % 3)
            {
            case 0:
                return bytes ({between (0xc0, 0xc1), continuation()});
            case 1:
                return bytes ({0xe0, between (0x80, 0x9f), continuation()});
            default:
                return bytes ({0xf0, between (0x80, 0x8f), continuation(), continuation()});
            }
        case 5: // surrogates
            return bytes ({0xed, between (0xa0, 0xbf), continuation()});
        case 6: // above U+10FFFF
            return oneIn (2) ? bytes ({0xf4, between (0x90, 0xbf), continuation(), continuation()})
                             : bytes ({between (0xf5, 0xf7), continuation(), continuation(), continuation()});
        case 7: // bytes that never occur
            return bytes ({between (0xf8, 0xff)});
        default: // a NUL inside the text
            return std::string (1, '\0');
        }
    }

    std::string junkAfterAmpersand()
    {
        // Never an allowed reference, even with a ';' after it.
        const char* const junk[] = {"", "x", "AMP", " ", "#", "#x", "#x-", "foo", "a b", "\"", "Lt", "#12a", "am p"};
        return junk[pick (std::size (junk))];
    }

    Fragment make (Kind kind)
    {
        switch (kind)
        {
        case Kind::malformedUtf8:
            return {malformedUtf8()};
        case Kind::malformedUtf8WithAmpersand:
        {
            // The found class: malformed bytes and a '&' in one value, in any order, with or
            // without a ';' after it.
            std::string s;
            bool ampersand = false;
            bool malformed = false;
            while (! (ampersand && malformed) || oneIn (3))
            {
                switch (random() % 4)
                {
                case 0:
                    s += "&";
                    ampersand = true;
                    break;
                case 1:
                    s += malformedUtf8();
                    malformed = true;
                    break;
                case 2:
                    s += ";";
                    break;
                default:
                    s += junkAfterAmpersand();
                    break;
                }
            }
            return {s};
        }
        case Kind::strayAmpersand:
            return {"&" + junkAfterAmpersand() + (oneIn (2) ? ";" : "")};
        case Kind::reference:
            return reference();
        case Kind::documentType:
            return {documentType()};
        case Kind::comment:
        {
            const char* const comments[] = {
                "<!-- x -->",        "<!---->", "<!-- -- -->", "<!-- <ZORV preset=\"1\"/> -->",
                "<!-- unterminated", "<!--->",  "<!- x ->",    "<!-- &a; -->"};
            return {comments[pick (std::size (comments))]};
        }
        case Kind::cdata:
        {
            const char* const sections[] = {"<![CDATA[x]]>", "<![CDATA[<PARAM id=\"mix\" value=\"1\"/>]]>",
                                            "<![CDATA[",     "<![CDATA[]]]]>",
                                            "<![cdata[x]]>", "<![CDATA[&a;]]>"};
            return {sections[pick (std::size (sections))]};
        }
        case Kind::processingInstruction:
        default:
        {
            const char* const instructions[] = {"<?x?>",
                                                "<?xml version=\"1.0\"?>",
                                                "<?xml-stylesheet href=\"a\"?>",
                                                "<?\?>",
                                                "<?",
                                                "<?php echo 1; ?>",
                                                "<?x ?> <?y?>",
                                                "<?xml"};
            return {instructions[pick (std::size (instructions))]};
        }
        }
    }

    // The five entities and numeric references, as JUCE's writer writes them or not.
    Fragment reference()
    {
        switch (random() % 4)
        {
        case 0:
        {
            const char* const allowed[] = {"&amp;",       "&lt;",     "&gt;",         "&quot;",
                                           "&apos;",      "\xc3\xa4", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                           "\xef\xbf\xbd"};
            return {allowed[pick (std::size (allowed))], false};
        }
        case 1:
        {
            const char* const refused[] = {"&AMP;", "&Amp;",  "&nbsp;", "&a;",    "&#;",    "&#x;",  "&#X41;", "&amp",
                                           "&lt",   "& amp;", "&#-1;",  "&#x-1;", "&#12a;", "&#xG;", "&%a;",   "&#+1;"};
            return {refused[pick (std::size (refused))]};
        }
        default:
        {
            // A numeric reference of up to one digit too many, to any value around the legal ranges.
            const bool hexadecimal = oneIn (2);
            const std::uint32_t edges[] = {0,      8,       9,        10,       13,     31,     32,
                                           65,     0xd7ff,  0xd800,   0xdfff,   0xe000, 0xfffd, 0xfffe,
                                           0xffff, 0x10000, 0x10ffff, 0x110000, 9999999};
            std::uint32_t value =
                oneIn (2) ? edges[pick (std::size (edges))] : static_cast<std::uint32_t> (random() % 0x120000);
            std::ostringstream digits;
            if (hexadecimal)
                digits << std::hex << (oneIn (2) ? std::uppercase : std::nouppercase);
            digits << value;
            auto text = digits.str();
            const size_t limit = hexadecimal ? 6 : 7;
            while (text.size() < limit + 1 && oneIn (3))
                text = "0" + text;
            const bool legal = value == 0x9 || value == 0xa || value == 0xd || (value >= 0x20 && value <= 0xd7ff) ||
                               (value >= 0xe000 && value <= 0xfffd) || (value >= 0x10000 && value <= 0x10ffff);
            return {std::string (hexadecimal ? "&#x" : "&#") + text + ";", ! legal || text.size() > limit};
        }
        }
    }

    // Document types with internal entities that refer to themselves, to each other, nest, or
    // point outside; the tokens in front move the entity where JUCE's expansion finds itself.
    std::string documentType()
    {
        const char* const declarations[] = {
            "<!ENTITY a \"&a;&a;\">",
            "<!ENTITY a \"&xa;\">",
            "<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">",
            "<!ENTITY a \"&xb;\"> <!ENTITY b \"&xa;\">",
            "<!ENTITY a \"ha\"><!ENTITY b \"&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;\">",
            "<!ENTITY % p \"<!ENTITY a 'x'>\"> %p;",
            "<!ENTITY a SYSTEM \"/etc/passwd\">",
            "<!ELEMENT ZORV ANY><!ATTLIST ZORV preset CDATA \"3\">",
            "<!ENTITY a \"0.5\">"};
        switch (random() % 8)
        {
        case 0:
            return "<!DOCTYPE ZORV>";
        case 1:
            return "<!DOCTYPE ZORV SYSTEM \"/etc/passwd\">";
        case 2:
            return "<!DOCTYPE ZORV [";
        case 3:
            return declarations[pick (std::size (declarations))];
        default:
        {
            std::string padding;
            for (size_t n = pick (5); n > 0; --n)
                padding += "P ";
            return "<!DOCTYPE ZORV [" + padding + declarations[pick (std::size (declarations))] + "]>";
        }
        }
    }

private:
    std::mt19937 random;
};

// Where fragments go in a real state's text: into an attribute value (anywhere in it or right
// before its closing quote), between elements, into the XML declaration or right after it, or
// last before the block's zero byte (the text cut inside a value, or after the whole document).
class Placer
{
public:
    explicit Placer (std::string seedText) : text (std::move (seedText))
    {
        for (auto q = text.find ("=\""); q != std::string::npos; q = text.find ("=\"", q + 1))
            values.push_back ({q + 2, text.find ('"', q + 2)});
        for (auto g = text.find ('>', headerEnd()); g != std::string::npos; g = text.find ('>', g + 1))
            gaps.push_back (g + 1);
    }

    enum Place
    {
        inValue,
        beforeClosingQuote,
        betweenElements,
        inDeclaration,
        afterDeclaration,
        beforeTerminator,
        numPlaces
    };

    size_t headerEnd() const { return text.find ("?>") + 2; }

    size_t positionIn (std::string& t, Place place, Generator& g) const
    {
        const auto& value = values[g.pick (values.size())];
        switch (place)
        {
        case inValue:
            return value.first + g.pick (value.second - value.first + 1);
        case beforeClosingQuote:
            return value.second;
        case betweenElements:
            return gaps[g.pick (gaps.size())];
        case inDeclaration:
            return 6 + g.pick (headerEnd() - 2 - 6 + 1);
        case afterDeclaration:
            return headerEnd();
        default:
            if (g.oneIn (2))
                return t.size();
            t.resize (value.first + g.pick (value.second - value.first + 1));
            return t.size();
        }
    }

    // The seed text with the fragment at the place, and for document types and stray '&' the
    // references and ';' that would send JUCE's reader into them.
    std::string place (const Fragment& fragment, Kind kind, Place where, Generator& g) const
    {
        auto t = text;
        t.insert (positionIn (t, where, g), fragment.text);
        if (kind == Kind::documentType || (kind == Kind::strayAmpersand && g.oneIn (2)))
        {
            const auto& later = values[g.pick (values.size())];
            if (later.first < t.size() && later.second <= t.size())
            {
                const char* const uses[] = {"&a;", "&b;", "&c;", "&xa;", ";"};
                t.insert (later.first + g.pick (later.second - later.first + 1),
                          kind == Kind::strayAmpersand ? std::string (";") : uses[g.pick (std::size (uses) - 1)]);
            }
        }
        return t;
    }

private:
    std::string text;
    std::vector<std::pair<size_t, size_t>> values;
    std::vector<size_t> gaps;
};

// The processor's state without writing it: every parameter, the preset index, the scene and the slots.
bool sameState (ZorvProcessor& p, ZorvProcessor& q)
{
    for (const auto& id : parameterIDs())
        if (p.parameterTree.getRawParameterValue (id)->load() != q.parameterTree.getRawParameterValue (id)->load())
            return false;
    if (p.currentPreset.load() != q.currentPreset.load() || p.currentScene != q.currentScene)
        return false;
    for (size_t s = 0; s < p.sceneSlots.size(); ++s)
    {
        const auto& a = p.sceneSlots[s];
        const auto& b = q.sceneSlots[s];
        if (a.size() != b.size())
            return false;
        for (size_t e = 0; e < a.size(); ++e)
            if (a[e].parameterId != b[e].parameterId || a[e].value != b[e].value)
                return false;
    }
    return true;
}

// How many blocks the hostile-text fuzz feeds: ZORV_FUZZ_BLOCKS when set (make fuzz sets a million).
int hostileBlockCount()
{
    if (const char* count = std::getenv ("ZORV_FUZZ_BLOCKS"))
        return std::max (1, std::atoi (count));
    return 50000;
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
        guardedLoad (processor, blockOfText (mutateText (seedText, random)), "mutated document");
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
        guardedLoad (processor, mutateBytes (seedBlock, random), "damaged block");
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
        guardedLoad (processor, junk, "random bytes");
        ASSERT_EQ (stateOf (processor), before) << "iteration " << i;
    }
}

TEST (StateFuzz, HostileTextIsRejectedWhole)
{
    // The blocks are made from another state than the one loaded, so a block that got read shows.
    ZorvProcessor processor;
    const auto loaded = scrambledState (3);
    load (processor, loaded);
    ZorvProcessor reference;
    load (reference, loaded);
    const auto seedBlock = scrambledState (7);
    const Placer placer (std::string (static_cast<const char*> (seedBlock.getData()) + 8, seedBlock.getSize() - 9));

    Generator generator (4242);
    std::array<int, numKinds> fed{};
    std::array<int, numKinds> read{};
    int roundTrips = 0;
    double slowest = 0.0;
    std::string slowestKind;
    std::vector<std::string> kept;

    const int blocks = hostileBlockCount();
    for (int i = 0; i < blocks && kept.size() < 5; ++i)
    {
        const auto kind = static_cast<Kind> (generator.pick (numKinds));
        // Document types belong in front of the root; they go there more often than elsewhere.
        const auto where = kind == Kind::documentType && generator.oneIn (2)
                               ? Placer::afterDeclaration
                               : static_cast<Placer::Place> (generator.pick (Placer::numPlaces));
        const auto fragment = generator.make (kind);
        const auto block = blockOfText (placer.place (fragment, kind, where, generator));
        const std::string name = kindNames[static_cast<int> (kind)];
        ++fed[static_cast<size_t> (kind)];

        const double seconds = guardedLoad (processor, block, name + " block " + std::to_string (i));
        if (seconds > slowest)
        {
            slowest = seconds;
            slowestKind = name;
        }

        if (sameState (processor, reference))
            continue;
        ++read[static_cast<size_t> (kind)];
        const auto keep = [&] (const char* why)
        {
            kept.push_back (watchdog().keep (block.getData(), block.getSize(), name + " block " + std::to_string (i)));
            ADD_FAILURE() << "block " << i << " (" << name << "): " << why << "; kept in " << kept.back();
        };
        if (fragment.mustReject)
        {
            keep ("read, though JUCE's reader must never see it");
        }
        else
        {
            // Read: the state must be whole; every sixteenth read block also reads back into itself.
            const bool roundTrip = read[static_cast<size_t> (kind)] % 16 == 1;
            if (roundTrip)
                ++roundTrips;
            const bool failedBefore = HasFailure();
            expectWhole (processor, roundTrip);
            if (! failedBefore && HasFailure())
                keep ("read into a state that is not whole");
        }
        load (processor, loaded);
        if (! sameState (processor, reference))
            keep ("the loaded state did not come back after it");
    }

    int total = 0;
    for (const int n : fed)
        total += n;
    std::cout << "hostile text: " << total << " blocks fed; per kind, how many were fed and how many read (every other "
              << "block was rejected whole):" << std::endl;
    for (int k = 0; k < numKinds; ++k)
        std::cout << "  " << std::left << std::setw (40) << kindNames[k] << std::right << std::setw (8)
                  << fed[static_cast<size_t> (k)] << " fed, " << std::setw (7) << read[static_cast<size_t> (k)]
                  << " read" << std::endl;
    std::cout << "  read blocks that also made the full round trip: " << roundTrips << std::endl;
    std::cout << "  slowest block: " << std::fixed << std::setprecision (3) << slowest * 1000.0 << " ms ("
              << slowestKind << ")" << std::endl;
    std::cout << "  failing blocks kept: " << (kept.empty() ? "none" : "") << std::endl;
    for (const auto& path : kept)
        std::cout << "    " << path << std::endl;
}
