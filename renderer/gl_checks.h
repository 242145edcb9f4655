#pragma once

#include <cstdint>

namespace krvcore {
namespace renderer {

// Debugging aids; nothing on the drawing path calls them.

// Reads every error GL has recorded on the current context, logs each as "<tag> <name> 0x<code>"
// and answers whether there was any (the call stack is then reported too). The current context
// must be one of the engine's: anything else is a fatal misuse.
bool CheckGlError(const char* tag);

// Checks the location a glGetUniformLocation or glGetAttribLocation call answered: a negative
// one is logged with the call, the variable and where it was asked, together with the call
// stack, and answers true; a found location answers false.
bool CheckGLProgramVar(int32_t location, const char* call, const char* variable, const char* file,
                       int line);
bool CheckGLProgramVar(int32_t location, const char* call);

namespace gl {

// Hooks for GL debuggers: a name shown for a GL object (type as in KHR_debug: GL_TEXTURE,
// GL_BUFFER_KHR, GL_PROGRAM_KHR, GL_SHADER_KHR, GL_FRAMEBUFFER, GL_RENDERBUFFER), and nested
// groups of commands. They reach the driver through KHR_debug when the current context offers
// it and do nothing otherwise (nor without a current context, nor for a name that is no object
// of that type, so they never leave an error behind for the code that follows).
void LabelObject(uint32_t type, uint32_t name, const char* label);
void PushGroupMarker(const char* text);
void PopGroupMarker();

}  // namespace gl

}  // namespace renderer
}  // namespace krvcore
