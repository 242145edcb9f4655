#pragma once

#include <GL/glu.h>

namespace krvcore::model {

// GLU takes every tessellation callback, whatever its parameters, as one untyped function
// pointer; it calls each back with the parameters of the callback kind it was registered for.
template <class F>
_GLUfuncptr GluCallback(F f) {
  return reinterpret_cast<_GLUfuncptr>(f);
}

}  // namespace krvcore::model
