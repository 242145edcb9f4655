#pragma once

// Test support (included by tests only): a second process for a test case.

#include <doctest/doctest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

// The other process of a test about two processes: the test binary itself, started again to run
// only that test case, with the variables below naming a directory both use, the part the copy
// plays (for a test whose copies play more than one) and a pipe each way. In the started copy,
// PeerProcess::directory() answers that directory and the test case plays the other process's
// part; the first process sees nullopt there.
class PeerProcess {
 public:
  static constexpr const char kDirectoryVariable[] = "KRV_PEER_DIRECTORY";
  static constexpr const char kReadVariable[] = "KRV_PEER_READ";
  static constexpr const char kWriteVariable[] = "KRV_PEER_WRITE";
  static constexpr const char kRoleVariable[] = "KRV_PEER_ROLE";

  // Starts the copy for the test case (a name without commas or wildcards).
  PeerProcess(const std::string& testCase, const std::string& directory,
              const std::string& role = "") {
    int down[2], up[2];
    REQUIRE(pipe(down) == 0);
    REQUIRE(pipe(up) == 0);
    // Everything the child needs is made before the fork: it only calls execve.
    std::vector<std::string> arguments = {ExecutablePath(), "--test-case=" + testCase};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      // A copy that starts a copy of its own gives it its own part, not the one it plays.
      if (std::string_view(*entry).starts_with("KRV_PEER_")) continue;
      environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kDirectoryVariable) + "=" + directory);
    environment.push_back(std::string(kReadVariable) + "=" + std::to_string(down[0]));
    environment.push_back(std::string(kWriteVariable) + "=" + std::to_string(up[1]));
    environment.push_back(std::string(kRoleVariable) + "=" + role);
    std::vector<char*> argv, envp;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = fork();
    REQUIRE(pid_ >= 0);
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    write_ = down[1];
    read_ = up[0];
  }
  ~PeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(read_);
    close(write_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The directory of the test in the started copy; nullopt in the first process.
  static std::optional<std::string> directory() {
    const char* value = std::getenv(kDirectoryVariable);
    if (!value) return std::nullopt;
    return std::string(value);
  }
  // The part the copy plays; empty in the first process.
  static std::string role() {
    const char* value = std::getenv(kRoleVariable);
    return value ? std::string(value) : std::string();
  }
  // In the copy: tells the first process, and waits for its word.
  static bool tellFirst() { return WriteByte(VariableFd(kWriteVariable)); }
  static bool awaitFirst() { return ReadByte(VariableFd(kReadVariable)); }

  // In the first process: tells the copy, and waits for its word.
  bool tell() { return WriteByte(write_); }
  bool await() { return ReadByte(read_); }
  // Waits for the copy to end; true when its test case passed.
  bool succeeded() {
    int status = 0;
    const bool ended = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  static std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    REQUIRE(length > 0);
    return std::string(buffer.data(), static_cast<size_t>(length));
  }
  static int VariableFd(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : -1;
  }
  static bool WriteByte(int fd) {
    const char byte = 1;
    return write(fd, &byte, 1) == 1;
  }
  static bool ReadByte(int fd) {
    char byte = 0;
    return read(fd, &byte, 1) == 1;
  }

  pid_t pid_ = -1;
  int read_ = -1;
  int write_ = -1;
};

}  // namespace platform::testing
