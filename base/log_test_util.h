#pragma once

// Helpers for tests of code that writes to standard error or ends the process. Header-only and
// used only by test binaries.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace base_test {

struct ChildOutcome {
  bool aborted = false;  // ended by SIGABRT
  int exit_code = -1;    // when it exited normally
  std::string stderr_text;
};

inline std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Runs fn in a forked child whose standard error goes into a pipe; the child exits with 0 when
// fn returns.
template <typename Fn>
ChildOutcome RunInChild(Fn fn) {
  ChildOutcome outcome;
  int fds[2];
  if (pipe(fds) != 0) return outcome;
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The test framework's crash handler must not report the expected abort as a failure.
    signal(SIGABRT, SIG_DFL);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    fn();
    fflush(stderr);
    _exit(0);
  }
  close(fds[1]);
  outcome.stderr_text = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

// Runs fn in this process with standard error sent to a temporary file; answers what was
// written.
template <typename Fn>
std::string CaptureStderr(Fn fn) {
  fflush(stderr);
  FILE* file = tmpfile();
  if (file == nullptr) return "";
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(file), STDERR_FILENO);
  fn();
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  rewind(file);
  const std::string text = ReadAll(fileno(file));
  fclose(file);
  return text;
}

}  // namespace base_test
