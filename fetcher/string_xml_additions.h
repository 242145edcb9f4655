#pragma once

#include <string>
#include <string_view>

// Text made fit for an XML document: every character XML 1.0 does not allow is removed (controls
// other than tab, line feed and carriage return, U+FFFE and U+FFFF, and, as the check runs
// over UTF-16 code units, every character beyond the Basic Multilingual Plane), and the five
// special characters become entities.
std::string KRVx_qxb_stringBySanitizingAndEscapingForXML(std::string_view text);
// Only removes the characters.
std::string KRVx_qxb_stringBySanitizingToXMLSpec(std::string_view text);
