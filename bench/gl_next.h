#pragma once

// The driver's own entry point of a GL function the benchmark program defines itself: its
// definitions take the libraries' calls and forward them here.

#include <dlfcn.h>

namespace bench {

template <typename F>
F NextGL(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace bench
