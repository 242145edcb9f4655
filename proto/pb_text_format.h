#pragma once

#include <optional>
#include <string>

class KRVx_PBGeneratedMessage;
class KRVx_PBUnknownFieldSet;

// The readable text form of messages, for descriptions and logs only (nothing parses it back).
// Fields marked sensitive in their schema print "<redacted>" in place of their value.

// None for no message; an absent indent counts as "".
std::optional<std::string> KRVx_PBTextFormatForMessage(const KRVx_PBGeneratedMessage* message,
                                                       const std::string& lineIndent);
std::optional<std::string> KRVx_PBTextFormatForUnknownFieldSet(const KRVx_PBUnknownFieldSet* set,
                                                               const std::string& lineIndent);
void AppendTextFormatForMessage(const KRVx_PBGeneratedMessage& message, std::string& output,
                                const std::string& lineIndent);
// A double quote, the bytes with C escapes (octal for anything unprintable), a double quote.
void AppendBufferAsString(const std::string& bytes, std::string& output);
// The same escapes for a UTF-8 string; characters from U+0020 up, non-ASCII included, stay.
void AppendStringEscaped(const std::string& text, std::string& output);
