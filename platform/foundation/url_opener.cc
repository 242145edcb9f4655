#include "platform/foundation/url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/dispatch_queue.h"

extern char** environ;

namespace platform {
namespace {

constexpr char kOpener[] = "xdg-open";
constexpr char kMimeTool[] = "xdg-mime";
// Bounds what a handler query may print: one desktop file name.
constexpr size_t kMaxQueryOutput = 4096;

// Starts the program found on PATH with the arguments, its standard output into outFd when that
// is not -1; the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& arguments, int outFd) {
  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    storage.emplace_back(argument.begin(), argument.end());
    storage.back().push_back('\0');
  }
  for (auto& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd != -1) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

// The desktop file xdg-mime names for the scheme; empty when none or the tool is missing.
std::string HandlerForScheme(const std::string& scheme) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = Spawn({kMimeTool, "query", "default", "x-scheme-handler/" + scheme}, fds[1]);
  close(fds[1]);
  std::string output;
  if (pid != -1) {
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
      if (output.size() < kMaxQueryOutput) output.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (pid == -1) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

}  // namespace

bool URLOpener::canOpenURL(const URL& url) {
  const std::string& scheme = url.scheme();
  if (scheme.empty()) return false;
  if (scheme == "http" || scheme == "https") return true;
  return !HandlerForScheme(scheme).empty();
}

bool URLOpener::openURL(const URL& url) {
  const pid_t pid = Spawn({kOpener, url.absoluteString()}, -1);
  if (pid == -1) return false;
  // The opener hands the URL to the desktop and exits; reap it off the caller's thread.
  DispatchQueue::global()->async([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  });
  return true;
}

}  // namespace platform
