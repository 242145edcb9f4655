/*
 * Runs a script under the node program named by KRV_BENCH_NODE as a child process and talks to it
 * line by line over two pipes. The constructor waits for the child's first line, "ready". Run
 * sends one command and reads one answer as a number. ReadLine keeps bytes past a newline in
 * pending_ for the next call. Any failure clears ok_, and Run then returns -1.
 */
#include "bench/node_peer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace krvbench {

NodePeer::NodePeer(const std::string& script, const std::vector<std::string>& arguments) {
  int in[2];
  int out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> words{KRV_BENCH_NODE, script};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into words, so words must stay alive until execv.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit skips the parent's copied exit handlers.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
  ok_ = pid_ > 0 && ReadLine() == "ready";
}

NodePeer::~NodePeer() {
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  // Closing to_ before waitpid gives the child end of input.
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

double NodePeer::Run(const std::string& command) {
  if (!ok_) return -1;
  const std::string line = command + "\n";
  if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    ok_ = false;
    return -1;
  }
  const std::string answer = ReadLine();
  char* end = nullptr;
  const double us = std::strtod(answer.c_str(), &end);
  // An empty answer or one that does not start with a number marks the peer as failed.
  if (answer.empty() || end == answer.c_str()) {
    ok_ = false;
    return -1;
  }
  return us;
}

std::string NodePeer::ReadLine() {
  for (;;) {
    const size_t eol = pending_.find('\n');
    if (eol != std::string::npos) {
      std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      return line;
    }
    char buffer[4096];
    const ssize_t got = read(from_, buffer, sizeof buffer);
    // End of file or a read error gives an empty line, and any unfinished bytes stay in pending_.
    if (got <= 0) return {};
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace krvbench
