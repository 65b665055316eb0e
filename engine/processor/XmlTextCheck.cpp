#include "XmlTextCheck.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace
{
// The length of the well-formed UTF-8 sequence that starts with the byte s[0] >= 0x80, or 0 for
// a stray continuation byte, a truncated or overlong sequence, a surrogate or a code point above
// U+10FFFF. JUCE's reader decodes such bytes as ASCII characters ('&', ';', quotes) and then
// steps back over them, which is where it loops.
std::size_t utf8SequenceLength (const unsigned char* s, std::size_t available)
{
    const unsigned lead = s[0];
    std::size_t length = 0;
    unsigned secondLow = 0x80;
    unsigned secondHigh = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            secondLow = 0xa0; // overlong below U+0800
        else if (lead == 0xed)
            secondHigh = 0x9f; // surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            secondLow = 0x90; // overlong below U+10000
        else if (lead == 0xf4)
            secondHigh = 0x8f; // above U+10FFFF
    }
    else
    {
        return 0;
    }

    if (available < length || s[1] < secondLow || s[1] > secondHigh)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((s[k] & 0xc0) != 0x80)
            return 0;
    return length;
}

bool isXmlCharacter (std::uint32_t c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) ||
           (c >= 0x10000 && c <= 0x10ffff);
}

int digitValue (char c, bool hexadecimal)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hexadecimal && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hexadecimal && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the reference that starts with the '&' at s[0], or 0 when it is not one of the
// five predefined entities or a numeric reference to a legal character. Anything else sends
// JUCE's reader looking for a document type's entity.
std::size_t referenceLength (const char* s, std::size_t available)
{
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    {
        const auto length = std::strlen (entity);
        if (available >= length && std::memcmp (s, entity, length) == 0)
            return length;
    }

    if (available < 2 || s[1] != '#')
        return 0;
    const bool hexadecimal = available > 2 && s[2] == 'x';
    const std::size_t maximumDigits = hexadecimal ? 6 : 7;
    std::size_t i = hexadecimal ? 3 : 2;
    std::size_t digits = 0;
    std::uint32_t value = 0;
    for (; i < available && digits <= maximumDigits; ++i, ++digits)
    {
        const int d = digitValue (s[i], hexadecimal);
        if (d < 0)
            break;
        value = value * (hexadecimal ? 16u : 10u) + static_cast<std::uint32_t> (d);
    }
    if (digits == 0 || digits > maximumDigits || i >= available || s[i] != ';' || ! isXmlCharacter (value))
        return 0;
    return i + 1;
}

bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

bool xmlTextIsSafeToParse (const char* text, std::size_t length)
{
    enum class Inside
    {
        content,
        declaration,
        tag,
        quotedValue
    };

    Inside inside = Inside::content;
    int depth = 0;
    bool closingTag = false;
    char quote = 0;
    char previous = 0; // the last character of the tag so far: '/' before '>' closes it at once

    // A tag ends at its '>' or at the end of the text: a closing tag goes up a level, any other
    // one that does not close itself goes down one.
    const auto tagEnds = [&]
    {
        if (closingTag)
            depth = depth > 0 ? depth - 1 : 0;
        else if (previous != '/' && ++depth > maximumXmlDepth)
            return false;
        return true;
    };

    std::size_t i = 0;
    while (i < length)
    {
        const auto byte = static_cast<unsigned char> (text[i]);
        if (byte >= 0x80)
        {
            const auto sequence = utf8SequenceLength (reinterpret_cast<const unsigned char*> (text + i), length - i);
            if (sequence == 0)
                return false;
            i += sequence;
            previous = 0;
            continue;
        }

        const char c = text[i];
        if (c == 0)
            return false;
        if (c == '&')
        {
            const auto reference = referenceLength (text + i, length - i);
            if (reference == 0)
                return false;
            i += reference;
            previous = ';';
            continue;
        }

        switch (inside)
        {
        case Inside::content:
            if (c == '<')
            {
                if (i + 1 >= length || text[i + 1] == '!')
                    return false;
                if (text[i + 1] == '?')
                {
                    // Only the XML declaration in front. It ends at the first "?>", as JUCE reads it.
                    if (i != 0 || length < 6 || std::memcmp (text, "<?xml", 5) != 0 || ! isBlank (text[5]))
                        return false;
                    inside = Inside::declaration;
                    i += 6;
                    continue;
                }
                inside = Inside::tag;
                closingTag = text[i + 1] == '/';
                previous = 0;
            }
            break;

        case Inside::declaration:
            if (c == '<')
                return false;
            if (c == '?' && i + 1 < length && text[i + 1] == '>')
            {
                inside = Inside::content;
                i += 2;
                continue;
            }
            break;

        case Inside::tag:
            // A '<' here or in a value would let the quotes hide elements that JUCE's reader,
            // which recovers from the error and reads on, would nest.
            if (c == '<')
                return false;
            if (c == '>')
            {
                if (! tagEnds())
                    return false;
                inside = Inside::content;
                ++i;
                continue;
            }
            if (c == '"' || c == '\'')
            {
                quote = c;
                inside = Inside::quotedValue;
            }
            previous = c;
            break;

        case Inside::quotedValue:
            if (c == '<')
                return false;
            if (c == quote)
                inside = Inside::tag;
            previous = c;
            break;
        }
        ++i;
    }

    switch (inside)
    {
    case Inside::content:
        return true;
    case Inside::declaration:
        return false;
    case Inside::tag:
    case Inside::quotedValue:
        // JUCE's reader takes a document that ends inside its root's tag as that element.
        return tagEnds();
    }
    return false;
}
