#pragma once

namespace krvcore {
namespace base {

// Deletes every non-null owned pointer of the container, first to last, then empties it.
// Does nothing for a null container.
template <class Container>
void STLDeleteElements(Container* container) {
  if (container == nullptr) return;
  for (auto& element : *container) delete element;
  container->clear();
}

// Deletes every owned pointer in the range; the container is left as it is.
template <class Iterator>
void STLDeleteContainerPointers(Iterator begin, Iterator end) {
  while (begin != end) {
    auto* p = *begin;
    ++begin;
    delete p;
  }
}

// The same for the keys or the values of the entries of a map range. The iterator moves past an
// entry before its member is deleted.
template <class Iterator>
void STLDeleteContainerPairFirstPointers(Iterator begin, Iterator end) {
  while (begin != end) {
    auto* p = begin->first;
    ++begin;
    delete p;
  }
}

template <class Iterator>
void STLDeleteContainerPairSecondPointers(Iterator begin, Iterator end) {
  while (begin != end) {
    auto* p = begin->second;
    ++begin;
    delete p;
  }
}

}  // namespace base
}  // namespace krvcore
