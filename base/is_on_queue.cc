/*
 * Tells whether code runs on a queue by comparing queue labels.
 */
#include "base/is_on_queue.h"

#include <cstring>
#include <string>

bool KRVIsOnQueue(const platform::DispatchQueue& queue) {
  const std::string current = platform::DispatchQueue::currentLabel();
  return std::strcmp(current.c_str(), queue.label().c_str()) == 0;
}
