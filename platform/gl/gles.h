#pragma once

// The one way code above the platform layer reaches OpenGL ES 2.0: the core entry points and the
// extension enums and function-pointer types. The extension entry points themselves are looked
// up at run time through platform::GLExtensions, never linked by name.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
