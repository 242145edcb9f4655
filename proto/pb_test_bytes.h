/*
 * Converts between bytes and spaced hexadecimal text for tests, and turns a raised platform
 * exception into its name and reason.
 */
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/exception.h"

// Test helpers: bytes written as hexadecimal pairs ("08 96 01"), and back.
inline platform::Data PBTestBytes(std::string_view hex) {
  std::vector<uint8_t> bytes;
  // -1 while no high digit is waiting; each second digit completes a byte, so "96" becomes 0x96.
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  // A trailing unpaired digit never completes a byte and is dropped.
  return platform::Data(std::move(bytes));
}

inline std::string PBTestHex(const platform::Data& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : data) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Runs body and answers the name and reason of the platform exception it raised.
template <typename Body>
std::pair<std::string, std::string> PBTestRaised(Body body) {
  try {
    body();
  } catch (const platform::Exception& e) {
    return {e.name(), e.reason()};
  }
  // Returned when body finishes without raising, so a test can tell this case from any real
  // exception.
  return {"(nothing raised)", ""};
}
