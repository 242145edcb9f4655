#pragma once

// A peer benchmark running in node: a script that answers each line it reads on standard input
// with one line holding the microseconds its run took. Keeping one process for the whole
// program lets the project's runs and the peer's interleave without paying node's start-up.

#include <string>
#include <vector>

namespace krvbench {

class NodePeer {
 public:
  // Starts node with the script and its arguments; ok() tells whether it answered "ready".
  NodePeer(const std::string& script, const std::vector<std::string>& arguments);
  ~NodePeer();
  NodePeer(const NodePeer&) = delete;
  NodePeer& operator=(const NodePeer&) = delete;

  bool ok() const { return ok_; }
  // Sends one command line; the microseconds answered, or a negative value when the peer failed.
  double Run(const std::string& command);

 private:
  std::string ReadLine();

  int pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool ok_ = false;
  std::string pending_;
};

}  // namespace krvbench
