#pragma once

#include <cstddef>

// The text check that every XML document from outside (a host's state block, the language
// settings file) passes before JUCE's XML reader sees it. That reader loops without end on
// malformed UTF-8 next to an ampersand, recurses without end on a document type whose entity
// refers to itself, and recurses once per nesting level; our documents need none of what it
// stumbles over. Standard library only, one pass, no allocation.

// Our documents are three levels deep; JUCE's reader takes a few hundred thousand levels off the stack.
constexpr int maximumXmlDepth = 8;

// True when the text is safe to parse: well-formed UTF-8 without a NUL; no markup declaration,
// comment, CDATA section or other "<!" construct; no processing instruction but an XML declaration
// at the very start; every '&' one of the five predefined entities or a numeric character
// reference (at most 7 decimal or 6 hexadecimal digits) to a legal XML character; no '<' inside a
// tag or an attribute value; and elements nested no deeper than maximumXmlDepth. JUCE's writer
// writes our documents in exactly this form.
bool xmlTextIsSafeToParse (const char* text, std::size_t length);
