// The text check before JUCE's XML reader, on its own: standard C++ only, so the sanitizer
// configuration runs it, the quick fuzz below included, with every read of the text checked.

#include "XmlTextCheck.h"
#include "HostileFragments.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// The text in a heap block of exactly its size: a read past the end is an AddressSanitizer error.
bool passes (const std::string& text)
{
    const auto exact = std::make_unique<char[]> (text.size());
    std::copy (text.begin(), text.end(), exact.get());
    return xmlTextIsSafeToParse (exact.get(), text.size());
}

std::string nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a x=\"1\">";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string state = declaration + "<ZORV preset=\"3\"><PARAM id=\"mix\" value=\"0.25\"/><PARAM id=\"ut\" "
                                        "value=\"-1.5e-05\"/><SCENER><SCEN nr=\"2\" mix=\"0.5\" l1_amt=\"1.0\"/>"
                                        "</SCENER></ZORV>";
const std::string settings = declaration + "\n\n<PROPERTIES>\n  <VALUE name=\"sprak\" val=\"en\"/>\n</PROPERTIES>\n";

std::string inValue (const std::string& fragment)
{
    return declaration + "<ZORV preset=\"" + fragment + "\"/>";
}

struct Case
{
    const char* name;
    std::string text;
    bool safe;
};

const Case cases[] = {
    {"a state as JUCE writes it", state, true},
    {"the settings file as JUCE writes it", settings, true},
    {"no declaration", "<ZORV preset=\"3\"/>", true},
    {"empty text", "", true},
    {"the five predefined entities", inValue ("&amp;&lt;&gt;&quot;&apos;"), true},
    {"references at their limits",
     inValue ("&#0000065;&#x10FFFF;&#xE000;&#xFFFD;&#55295;&#9;&#10;&#13;&#x00041;&#xaB;"), true},
    {"characters of two, three and four bytes",
     inValue ("\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e\xed\x9f\xbf\xee\x80\x80"
              "\xf4\x8f\xbf\xbf\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80"),
     true},
    {"'>' and the other quote inside a value", "<ZORV a=\">\" b='\"'/>", true},
    {"eight levels", nested (8), true},
    {"eight levels again after closing", nested (8) + nested (8), true},
    {"a document that ends inside its root's tag", "<ZORV preset=\"3", true},

    {"nine levels", nested (9), false},
    {"nine levels of elements that never close", "<a><a><a><a><a><a><a><a><a>", false},
    {"stray continuation byte", inValue ("\x80"), false},
    {"stray continuation byte that reads as '&'", inValue ("0\xa6"), false},
    {"truncated two-byte sequence", inValue ("\xc3"), false},
    {"truncated three-byte sequence", inValue ("\xe2\x82"), false},
    {"truncated four-byte sequence", inValue ("\xf0\x9f\x98"), false},
    {"sequence truncated by the end of the text", "<ZORV a=\"\xe2\x82", false},
    {"overlong two-byte form", inValue ("\xc0\xaf"), false},
    {"overlong three-byte form", inValue ("\xe0\x9f\xbf"), false},
    {"overlong four-byte form", inValue ("\xf0\x8f\xbf\xbf"), false},
    {"surrogate", inValue ("\xed\xa0\x80"), false},
    {"above U+10FFFF", inValue ("\xf4\x90\x80\x80"), false},
    {"lead byte F5", inValue ("\xf5\x80\x80\x80"), false},
    {"byte FF", inValue ("\xff"), false},
    {"NUL", inValue (std::string (1, '\0')), false},
    {"stray '&'", inValue ("a & b"), false},
    {"'&' without ';'", inValue ("&amp"), false},
    {"'&' at the very end", "<ZORV a=\"&", false},
    {"unknown entity", inValue ("&nbsp;"), false},
    {"entity in upper case", inValue ("&AMP;"), false},
    {"reference without digits", inValue ("&#;"), false},
    {"hexadecimal reference without digits", inValue ("&#x;"), false},
    {"hexadecimal reference with an upper-case X", inValue ("&#X41;"), false},
    {"eight decimal digits", inValue ("&#00000065;"), false},
    {"seven hexadecimal digits", inValue ("&#x0000041;"), false},
    {"reference to NUL", inValue ("&#0;"), false},
    {"reference to a control character", inValue ("&#8;"), false},
    {"reference to a surrogate", inValue ("&#xD800;"), false},
    {"reference to U+FFFE", inValue ("&#xFFFE;"), false},
    {"reference above U+10FFFF", inValue ("&#x110000;"), false},
    {"decimal reference above U+10FFFF", inValue ("&#1114112;"), false},
    {"reference with a sign", inValue ("&#-1;"), false},
    {"reference that ends in a letter", inValue ("&#12a;"), false},
    {"document type", declaration + "<!DOCTYPE ZORV><ZORV/>", false},
    {"document type with an internal entity", declaration + "<!DOCTYPE ZORV [<!ENTITY a \"&a;&a;\">]><ZORV a=\"&a;\"/>",
     false},
    {"comment", "<ZORV><!-- x --></ZORV>", false},
    {"comment in front", "<!-- x --><ZORV/>", false},
    {"CDATA section", "<ZORV><![CDATA[x]]></ZORV>", false},
    {"'<!' alone", "<ZORV><!", false},
    {"processing instruction", "<ZORV><?x?></ZORV>", false},
    {"processing instruction in front", "<?x?><ZORV/>", false},
    {"a second declaration", declaration + declaration + "<ZORV/>", false},
    {"the declaration after a blank", " " + declaration + "<ZORV/>", false},
    {"a name that starts like the declaration", "<?xml-stylesheet href=\"a\"?><ZORV/>", false},
    {"the declaration without a blank", "<?xml?><ZORV/>", false},
    {"unterminated declaration", "<?xml version=\"1.0\"", false},
    {"'<' inside the declaration", "<?xml version=\"<\"?><ZORV/>", false},
    {"'<' inside a value", inValue ("<"), false},
    {"'<' inside a tag", "<ZORV <PARAM/>", false},
    {"'<' at the very end", "<ZORV/><", false},
    // JUCE's reader ends the declaration at the first "?>" and reads on after an unexpected
    // quote in a tag: neither quote may hide the nesting behind it.
    {"quote in the declaration hiding nesting", "<?xml a=\"?>" + nested (9), false},
    {"stray quote in a tag hiding nesting", "<ZORV><A \">" + nested (9), false},
};
} // namespace

TEST (XmlTextCheck, FixedCases)
{
    for (const auto& c : cases)
        EXPECT_EQ (passes (c.text), c.safe) << c.name;
}

// Every length of a document cut short, each in a block of exactly that size.
TEST (XmlTextCheck, EveryPrefixIsReadWithinItsLength)
{
    for (const auto& text : {state, settings, inValue ("&#x10FFFF;\xf0\x9d\x84\x9e&quot;")})
        for (size_t n = 0; n <= text.size(); ++n)
            passes (text.substr (0, n));
    EXPECT_TRUE (passes (state));
}

// A quick fuzz of the check alone. Whatever is put into a document that passes, at any place:
// malformed UTF-8, a reference that is not allowed, any "<!" construct or processing
// instruction, or a NUL, the result no longer passes; allowed references between elements keep
// it passing; random trees pass exactly when they are nested no deeper than the limit.
TEST (XmlTextCheck, QuickFuzz)
{
    const char* const allowed[] = {"&amp;",  "&lt;",       "&gt;",     "&quot;",           "&apos;", "&#65;",
                                   "&#x41;", "&#x10FFFF;", "\xc3\xa4", "\xf0\x9f\x98\x80", " "};
    const std::vector<std::string> documents = {state, settings, nested (8), "<ZORV preset=\"3\"/>"};

    std::mt19937 random (2718);
    const auto pick = [&random] (size_t n) { return static_cast<size_t> (random() % n); };
    for (int i = 0; i < 20000; ++i)
    {
        const auto& document = documents[pick (documents.size())];
        auto text = document;
        const std::string fragment = hostile::fragments[pick (std::size (hostile::fragments))];
        // Anywhere at all, but not in front of a document without a declaration, where a
        // declaration would be allowed.
        text.insert (1 + pick (text.size()), fragment);
        ASSERT_FALSE (passes (text)) << "iteration " << i << ": " << text;

        text = document;
        auto at = text.find ('>', pick (text.size()));
        if (at != std::string::npos)
        {
            text.insert (at + 1, allowed[pick (std::size (allowed))]);
            ASSERT_TRUE (passes (text)) << "iteration " << i << ": " << text;
        }
    }

    // Random trees: elements with attributes, empty ones (which JUCE's reader does not descend
    // into) and text between them.
    for (int i = 0; i < 5000; ++i)
    {
        std::string text;
        int depth = 0;
        int deepest = 0;
        for (int step = 0; step < 60; ++step)
        {
            switch (random() % 4)
            {
            case 0:
                text += "<e a=\"1\" b='x'>";
                deepest = std::max (deepest, ++depth);
                break;
            case 1:
                if (depth > 0)
                {
                    text += "</e>";
                    --depth;
                }
                break;
            case 2:
                text += "<e v=\"&amp;\"/>";
                break;
            default:
                text += " t&#x41;> ";
                break;
            }
        }
        ASSERT_EQ (passes (text), deepest <= maximumXmlDepth) << text;
    }

    // Random bytes from the characters that matter to the check, in blocks of their exact size.
    const char alphabet[] = "<>/?!&#;x\"'= aZ09-[]\x80\xa6\xbf\xc3\xe2\xed\xf0\xf4\xff";
    for (int i = 0; i < 100000; ++i)
    {
        std::string text (pick (48), ' ');
        for (auto& c : text)
            c = alphabet[pick (sizeof (alphabet) - 1)];
        passes (text);
    }
}
