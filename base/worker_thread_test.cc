/*
 * Tests for KRVx_QXBSimpleWorkerThread and the free block functions, covering the order and thread
 * on which blocks run, a block sent from the worker to itself running at once, stop waiting for a
 * running block, a thread cancelled before start never running, renaming a running thread, and
 * blocks sent to the main run loop from its own thread, another thread and the background.
 */
#include "base/worker_thread.h"

#include <doctest/doctest.h>
#include <pthread.h>

#include <thread>
#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread_name.h"

namespace {

using State = KRVx_QXBSimpleWorkerThread::State;

TEST_CASE("A worker thread runs blocks in order on its own thread") {
  KRVx_QXBSimpleWorkerThread worker;
  std::vector<int> order;
  // Sent before the thread runs: they wait for it.
  worker.KRVx_qxb_performBlock([&] { order.push_back(-1); });
  worker.start();
  // The check right after start expects start to return with the thread already executing.
  CHECK(worker.isExecuting());
  std::thread::id worker_id;
  for (int i = 0; i < 50; ++i) {
    worker.KRVx_qxb_performBlock([&, i] {
      order.push_back(i);
      worker_id = std::this_thread::get_id();
    });
  }
  bool nested_ran_first = false;
  // Waiting here also makes sure the 50 blocks queued before it have run, since blocks run in
  // queue order, so the checks below see all of them.
  worker.KRVx_qxb_performWaitingUntilDone(true, [&] {
    bool ran = false;
    // Sent from the worker to itself: runs before the call returns.
    worker.KRVx_qxb_performBlock([&] { ran = true; });
    nested_ran_first = ran;
  });
  CHECK(nested_ran_first);
  REQUIRE(order.size() == 51);
  // The block sent before start comes first, so 51 entries read -1, 0, 1, …, 49.
  for (int i = 0; i < 51; ++i) CHECK(order[i] == i - 1);
  CHECK(worker_id != std::this_thread::get_id());

  worker.stop();
  CHECK(worker.state() == State::Finished);
  CHECK(worker.isFinished());
  CHECK_FALSE(worker.isExecuting());
  // A stopped thread never runs again.
  worker.start();
  CHECK(worker.state() == State::Finished);
}

TEST_CASE("Stop returns only after a running block and the body have ended") {
  KRVx_QXBSimpleWorkerThread worker;
  worker.start();
  std::atomic<bool> release{false}, in_block{false}, block_done{false};
  worker.KRVx_qxb_performBlock([&] {
    in_block = true;
    while (!release) std::this_thread::yield();
    block_done = true;
  });
  while (!in_block) std::this_thread::yield();
  std::thread stopper([&] { worker.stop(); });
  release = true;
  stopper.join();
  CHECK(block_done);
  CHECK(worker.isFinished());
  CHECK(worker.isCancelled());
}

TEST_CASE("A worker thread cancelled before start never runs") {
  KRVx_QXBSimpleWorkerThread worker;
  bool ran = false;
  worker.KRVx_qxb_performBlock([&] { ran = true; });
  worker.cancel();
  CHECK(worker.state() == State::Finished);
  CHECK(worker.isFinished());
  worker.start();
  CHECK_FALSE(worker.isExecuting());
  // With nothing left to run the block, a waiting call throws instead of blocking forever.
  CHECK_THROWS_AS(worker.KRVx_qxb_performWaitingUntilDone(true, [] {}), platform::Exception);
  worker.stop();
  CHECK_FALSE(ran);
}

TEST_CASE("Renaming a running worker renames the thread from inside") {
  KRVx_QXBSimpleWorkerThread worker;
  worker.setName("com.orvane.Maps.LabelingBehavior");
  worker.start();
  auto names = [&] {
    std::pair<std::string, std::string> seen;
    worker.KRVx_qxb_performWaitingUntilDone(true, [&] {
      char os_name[32] = {};
      pthread_getname_np(pthread_self(), os_name, sizeof os_name);
      seen = {platform::CurrentThreadName(), os_name};
    });
    return seen;
  };
  CHECK(names() ==
        std::pair<std::string, std::string>{"com.orvane.Maps.LabelingBehavior", "com.orvane.Maps"});
  worker.setName("Labels");
  CHECK(worker.name() == "Labels");
  CHECK(names() == std::pair<std::string, std::string>{"Labels", "Labels"});
}

TEST_CASE("Blocks reach a run loop at once on its thread and queued elsewhere") {
  auto main = platform::RunLoop::main();
  bool ran = false;
  KRVx_qxb_performBlock(main, [&] { ran = true; });
  CHECK(ran);

  ran = false;
  std::thread([&] { KRVx_qxb_performBlock(main, [&] { ran = true; }); }).join();
  // Sent from another thread, the block is only queued; it runs when the main loop runs.
  CHECK_FALSE(ran);
  main->runUntilIdle();
  CHECK(ran);

  std::atomic<bool> background{false};
  KRVx_qxb_performBlockInBackground([&] { background = true; });
  // The background block sets the flag; the main loop runs until it sees it.
  CHECK(main->runUntil([&] { return background.load(); }, 10));
}

}  // namespace
