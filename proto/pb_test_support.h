#pragma once

#include <cstdio>
#include <string>

#include "platform/foundation/data.h"
#include "tests/support/test_paths.h"

// Helpers shared by the message tests (header only, so it stays out of the library).

inline platform::Data PBTestBytes(std::initializer_list<uint8_t> bytes) {
  return platform::Data(std::vector<uint8_t>(bytes));
}

inline platform::Data PBTestFromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return platform::Data(std::move(bytes));
}

// Runs the protobufjs checker over the given schemas (the test schemas unless told otherwise)
// and answers its standard output; an empty answer with ok == false when it failed.
inline std::string PBTestRunMessageCheck(
    const std::string& command, const std::string& type, const std::string& argument, bool* ok,
    const std::string& schemas =
        "proto/testdata/all_types.proto proto/testdata/all_types_extensions.proto") {
  std::string quoted = "'";
  for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string& root = krv_testing::RepoRoot();
  std::string line = krv_testing::NodeExecutable() + " " + root +
                     "/tools/wirecheck/message_check.js " + root + " " + schemas + " -- " +
                     command + " " + type + " " + quoted;
  FILE* pipe = popen(line.c_str(), "r");
  std::string output;
  if (pipe == nullptr) {
    *ok = false;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  *ok = pclose(pipe) == 0;
  return output;
}
