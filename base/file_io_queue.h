#pragma once

#include <functional>

// The services write their small files (client parameters, pending user events) on one serial
// queue at background priority, each block inside a background task so that a write survives
// the application going to the background.

// Runs the block on the file-I/O queue inside a background task named "FileIOBlock". Blocks run
// one at a time, in the order scheduled. Any thread.
void KRVScheduleFileIOBlock(std::function<void()> block);

// Waits until every scheduled block has finished or the time-out (seconds, counted in whole
// milliseconds) has passed; answers whether all finished.
bool KRVWaitForFileIOQueueWithTimeout(double seconds);
