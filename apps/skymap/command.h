// The `skymap` command's sub-commands register themselves here; main() dispatches by name.
#pragma once

namespace skymap::app {

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the sub-command's name

struct CommandRegistration {
    CommandRegistration(const char* name, CommandFn fn, const char* usage);
};

// Exit codes shared by every sub-command.
constexpr int kExitUsage = 64;     // bad arguments: a usage line on stderr
constexpr int kExitDataErr = 65;   // bad script line

}  // namespace skymap::app

#define SKYMAP_COMMAND(name, fn, usage) \
    static ::skymap::app::CommandRegistration skymap_command_reg_##fn{name, fn, usage}
