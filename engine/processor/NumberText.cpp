/*
 * Converts doubles to text and text to doubles without any locale. printed formats through
 * std::to_chars, and trimmed and documentDecimals shape that output into JUCE's document text.
 * read parses by hand into a plain string that std::from_chars converts. Output always uses '.' as
 * the decimal point, while read accepts '.' or ','.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace numbertext
{
namespace
{
// std::to_chars writes exactly what printf does in the "C" locale, and never looks at a locale.
std::string printed (double value, std::chars_format format, int precision)
{
    char buffer[400]; // a double's longest fixed text with 20 decimals is 330 characters
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, format, precision);
    // A failed conversion gives an empty string, which the public functions pass on as an empty
    // juce::String.
    return result.ec == std::errc{} ? std::string (buffer, result.ptr) : std::string{};
}

// JUCE's trimming of a double's text for documents, step for step: trailing zeros of the
// fraction go, but one stays after the point; an exponent loses its "+" and leading zeros, and a
// zero exponent goes altogether.
std::string trimmed (const std::string& input)
{
    const size_t end = input.size();
    // Texts of zero or one character have nothing to trim.
    if (end < 2)
        return input;
    size_t trimStart = end, trimEnd = end, exponentTrimStart = end, exponentTrimEnd = end;
    char current = '\0';

    // Scans from the back and stops before index 0, so the first character is never cut. Right
    // after an 'e', trimStart is reset, so the zeros counted next are the fraction's zeros in
    // front of the exponent.
    for (size_t c = end - 1; c > 0; --c)
    {
        current = input[c];
        if (current == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (current == '.')
        {
            // Keeps one zero after the point: "2.000" is cut to "2.0", while "1.500" becomes
            // "1.5".
            if (trimStart == c + 1 && trimStart != end && input[trimStart] == '0')
                ++trimStart;
            break;
        }
        else if (current == 'e' || current == 'E')
        {
            auto next = c + 1;
            if (next != end)
            {
                if (input[next] == '-')
                    ++next;
                exponentTrimStart = next;
                if (next != end && input[next] == '+')
                    ++next;
                exponentTrimEnd = next;
            }
            // Drops the exponent's leading zeros: "1.000000000000000e-06" ends as "1.0e-6". If
            // only zeros follow, the 'e' goes too.
            while (next != end && input[next++] == '0')
                exponentTrimEnd = next;
            if (exponentTrimEnd == end)
                exponentTrimStart = c;
            trimStart = c;
            trimEnd = trimStart;
        }
    }

    const auto piece = [&input] (size_t from, size_t to) { return input.substr (from, to - from); };
    // Fraction zeros are cut only when the scan stopped at a point.
    if ((trimStart != trimEnd && current == '.') || exponentTrimStart != exponentTrimEnd)
    {
        if (trimStart == trimEnd)
            return piece (0, exponentTrimStart) + piece (exponentTrimEnd, end);
        if (exponentTrimStart == exponentTrimEnd)
            return piece (0, trimStart) + piece (trimEnd, end);
        // Handles the case where the fraction's cut zeros run right up to the exponent's cut.
        if (trimEnd == exponentTrimStart)
            return piece (0, trimStart) + piece (exponentTrimEnd, end);
        return piece (0, trimStart) + piece (trimEnd, exponentTrimStart) + piece (exponentTrimEnd, end);
    }
    return input;
}

// As many decimals as JUCE gives a double of this size in a document.
int documentDecimals (double magnitude)
{
    // Only magnitudes between 1e-5 and 1e6 arrive here; 0.05, for example, gets 17 decimals.
    if (magnitude < 1.0)
    {
        if (magnitude >= 1.0e-3)
        {
            if (magnitude >= 1.0e-1)
                return 16;
            if (magnitude >= 1.0e-2)
                return 17;
            return 18;
        }
        if (magnitude >= 1.0e-4)
            return 19;
        return 20;
    }
    if (magnitude < 1.0e3)
    {
        if (magnitude < 1.0e1)
            return 15;
        if (magnitude < 1.0e2)
            return 14;
        return 13;
    }
    if (magnitude < 1.0e4)
        return 12;
    if (magnitude < 1.0e5)
        return 11;
    return 10;
}

juce::String ascii (const std::string& text)
{
    return juce::String (text.data(), text.size());
}

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}
} // namespace

juce::String fixed (double value, int decimals)
{
    return ascii (printed (value, std::chars_format::fixed, juce::jlimit (0, 20, decimals)));
}

juce::String forDocument (double value)
{
    // to_chars writes "inf", "-inf" or "nan" here.
    if (! std::isfinite (value))
        return ascii (printed (value, std::chars_format::general, 6));

    const auto magnitude = std::abs (value);
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return ascii (trimmed (printed (value, std::chars_format::scientific, 15)));
    // The int cast only sees magnitudes below 1e6, so it always fits. Whole numbers print as
    // "1.0".
    if (static_cast<double> (static_cast<int> (value)) == value)
        return ascii (printed (value, std::chars_format::fixed, 1));
    return ascii (trimmed (printed (value, std::chars_format::fixed, documentDecimals (magnitude))));
}

std::optional<double> read (const juce::String& text, const juce::String& unit)
{
    const auto trimmedText = text.trimStart();
    auto p = trimmedText.getCharPointer();

    // The number is copied in the form std::from_chars reads, which takes no sign and no comma.
    std::string number;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';

    int mantissaDigits = 0;
    while (isDigit (*p))
    {
        number += static_cast<char> (p.getAndAdvance());
        ++mantissaDigits;
    }
    if (*p == '.' || *p == ',')
    {
        ++p;
        number += '.';
        while (isDigit (*p))
        {
            number += static_cast<char> (p.getAndAdvance());
            ++mantissaDigits;
        }
    }
    // A bare sign or point is not a number, but ".5" and "5." are.
    if (mantissaDigits == 0)
        return {};

    if (*p == 'e' || *p == 'E')
    {
        number += 'e';
        ++p;
        if (*p == '+' || *p == '-')
            number += static_cast<char> (p.getAndAdvance());
        // An 'e' must be followed by digits, so "1e" and "1e+" are rejected.
        if (! isDigit (*p))
            return {};
        while (isDigit (*p))
            number += static_cast<char> (p.getAndAdvance());
    }

    const auto rest = juce::String (p).trim();
    // The text after the number must be empty or equal to unit in any case. With an empty unit,
    // nothing may follow.
    if (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unit))
        return {};

    double value = 0.0;
    const auto result = std::from_chars (number.data(), number.data() + number.size(), value);
    // Overflow makes from_chars fail, and a value like "1e400" is rejected here. The sign is
    // applied afterwards, so "-0" reads as -0.0.
    if (result.ec != std::errc{} || result.ptr != number.data() + number.size() || ! std::isfinite (value))
        return {};
    return negative ? -value : value;
}
} // namespace numbertext
