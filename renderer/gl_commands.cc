#include "renderer/gl_commands.h"

namespace krvcore {
namespace renderer {

namespace {
// One per thread, like the GL context it stands for.
thread_local GLCommands* current_commands = nullptr;
}  // namespace

GLCommands* GLCommands::Current() { return current_commands; }

void GLCommands::SetCurrent(GLCommands* commands) { current_commands = commands; }

}  // namespace renderer
}  // namespace krvcore
