#pragma once

// Helpers of the services tests (header only, so they stay out of the library).

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/foundation/data.h"

namespace services_test {

inline platform::Data Bytes(std::initializer_list<uint8_t> bytes) {
  return platform::Data(std::vector<uint8_t>(bytes));
}

inline platform::Data FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return platform::Data(std::move(bytes));
}

// Runs a shell command and answers its standard output; ok tells whether it exited with 0.
inline std::string RunCommand(const std::string& command, bool* ok) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *ok = false;
    return output;
  }
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  *ok = pclose(pipe) == 0;
  return output;
}

}  // namespace services_test
