#pragma once

#include <doctest/doctest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <utility>

#include "platform/foundation/log_sink.h"

namespace base_test {

// Runs body in a child process with standard error on a pipe (and the log sink back on standard
// error); returns the child's output and its wait status. For code that ends the process.
template <class Body>
std::pair<std::string, int> RunInChildWithStatus(Body body) {
  int fds[2];
  REQUIRE(pipe(fds) == 0);
  const pid_t pid = fork();
  REQUIRE(pid >= 0);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    platform::LogSink::Install(nullptr);
    // The test framework's crash handlers are the parent's: a child that ends by a signal ends
    // the way the code under test made it, not through a handler that formats a report.
    for (int signal : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM}) {
      std::signal(signal, SIG_DFL);
    }
    body();
    _exit(0);
  }
  close(fds[1]);
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {output, status};
}

}  // namespace base_test
