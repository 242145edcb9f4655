#pragma once

#include <optional>
#include <string>

#include "platform/foundation/error.h"

// Reads a text file that an application hands the map (a style, for instance), detecting its
// encoding the way text editors save it: UTF-8 with or without a byte-order mark, UTF-16 in
// either byte order with a byte-order mark, or UTF-16 without one when the text starts with an
// ASCII character (which leaves one zero byte in the first code unit). Answers UTF-8 text. A
// read failure passes the file error on; bytes in none of these encodings fail in
// "NSCocoaErrorDomain" with code 264.
std::optional<std::string> KRVReadTextFileDetectingEncoding(
    const std::string& path, std::optional<platform::Error>* error = nullptr);
