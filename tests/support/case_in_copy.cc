/*
 * Starts programs with posix_spawn and collects their standard output and error through one pipe,
 * and builds the sanitizer variables such programs need. RunCaseInCopy finds the running test
 * executable through /proc/self/exe and reruns it through RunProgram, limited to one case.
 */
#include "tests/support/case_in_copy.h"

#include <doctest/doctest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/directories_test_support.h"

extern char** environ;

namespace krv_testing {

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& variables) {
  // argv needs mutable char*, so the const path and arguments are copied into strings owned here,
  // which live until the spawn.
  std::string program = path;
  std::vector<std::string> words = arguments;
  std::vector<char*> argv = {program.data()};
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment(variables);
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int fds[2];
  // O_CLOEXEC closes the pipe's own descriptors in the child at exec; the dup2 copies onto
  // standard output and error do not carry the flag and stay open.
  REQUIRE(pipe2(fds, O_CLOEXEC) == 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The write end must be closed here, or read would never see end-of-file and would block after
  // the child exits.
  close(fds[1]);
  ProgramRun run;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
    // Waiting only after the pipe is drained keeps a child that fills the pipe buffer from
    // blocking against a parent stuck in waitpid.
    REQUIRE(waitpid(pid, &run.status, 0) == pid);
  }
  close(fds[0]);
  // Checked only after the read end is closed, so a failed spawn leaves no descriptor open.
  REQUIRE_MESSAGE(spawned == 0, "cannot start " << path);
  return run;
}

std::vector<std::string> SanitizerVariablesForProgram(const std::string& folder) {
  const std::string suppressions = folder + "/lsan.supp";
  platform::testing::WriteTextFile(suppressions, kLeakSuppressions);
  std::string asanOptions = kAddressSanitizerOptions;
  std::string lsanOptions = "suppressions=" + suppressions + ":print_suppressions=0";
  if (const char* own = std::getenv("ASAN_OPTIONS")) asanOptions = std::string(own) + ":" + asanOptions;
  if (const char* own = std::getenv("LSAN_OPTIONS")) lsanOptions = std::string(own) + ":" + lsanOptions;
  return {"ASAN_OPTIONS=" + asanOptions, "LSAN_OPTIONS=" + lsanOptions};
}

bool IsSanitizerVariable(const std::string& entry) {
  return entry.starts_with("ASAN_OPTIONS=") || entry.starts_with("LSAN_OPTIONS=");
}

ProgramRun RunCaseInCopy(const std::string& testCase, const std::vector<std::string>& variables) {
  std::vector<char> path(4096);
  // readlink writes no terminating NUL, so the returned length bounds the path.
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  REQUIRE(length > 0);
  // doctest's --test-case filter runs only the cases matching that name.
  return RunProgram(std::string(path.data(), static_cast<size_t>(length)),
                    {"--test-case=" + testCase}, variables);
}

}  // namespace krv_testing
