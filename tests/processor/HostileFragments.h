#pragma once

// Text that the XML text check must refuse wherever it stands in a document, and so text that
// JUCE's XML reader must never see: the state tests put it into blocks, the check's own tests
// into bare documents.
namespace hostile
{
inline const char* const fragments[] = {
    // malformed UTF-8 of every kind: stray continuation bytes, truncated and overlong sequences,
    // surrogates, code points above U+10FFFF, bytes that never start a sequence
    "\x80", "\xbf", "\xa6", "\xa6\xbb", "\xa6\xbb\xa1", "\xc3", "\xdf", "\xe2\x82", "\xef\xbf", "\xf0\x9f\x98",
    "\xf4\x8f\xbf", "\xc0\x80", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x80\xaf", "\xe0\x9f\xbf",
    "\xf0\x80\x80\x80", "\xf0\x80\x80\xaf", "\xf0\x8f\xbf\xbf", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80",
    "\xf5\x80\x80\x80", "\xf7\xbf\xbf\xbf", "\xf8", "\xfe", "\xff",
    // stray ampersands and references JUCE would look up in a document type or that name no
    // legal character
    "&", "&x", "&;", "& ;", "&a;", "&a b;", "&AMP;", "&Lt;", "&amp", "&nbsp;", "&#;", "&#x;", "&#X41;", "&#00000065;",
    "&#x0000041;", "&#0;", "&#x0;", "&#8;", "&#31;", "&#xD800;", "&#xDFFF;", "&#xFFFE;", "&#xFFFF;", "&#x110000;",
    "&#1114112;", "&#x-1;", "&#12a;",
    // markup declarations, comments, CDATA sections, processing instructions
    "<!DOCTYPE ZORV>", "<!DOCTYPE ZORV SYSTEM \"/etc/passwd\">", "<!DOCTYPE ZORV [<!ENTITY a \"&a;\">]>",
    "<!ENTITY a \"x\">", "<!ELEMENT ZORV ANY>", "<!-- x -->", "<!---->", "<!-- unterminated", "<![CDATA[x]]>",
    "<![CDATA[<PARAM id=\"mix\" value=\"1\"/>]]>", "<!", "<?x?>", "<?xml version=\"1.0\"?>", "<?\?>",
    "<?php echo 1; ?>", "<?unterminated", "<?"};
} // namespace hostile
