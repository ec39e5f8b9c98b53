// The `skymap` command's sub-commands register themselves here; main() dispatches by name.
#pragma once

namespace skymap::app {

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the sub-command's name

struct CommandRegistration {
    // `summary`: one line for `skymap --help`; each command prints its own options on `--help`.
    CommandRegistration(const char* name, CommandFn fn, const char* summary);
};

// Exit codes shared by every sub-command.
constexpr int kExitFailure = 1;    // the command could not do its job (the reason on stderr)
constexpr int kExitNotFound = 3;   // a search found nothing
constexpr int kExitUsage = 64;     // bad arguments: the cause and a usage line on stderr
constexpr int kExitDataErr = 65;   // bad script line

// The largest screen or picture side: memory for a frame grows with its square.
constexpr int kMaxScreenSide = 8192;

}  // namespace skymap::app

#define SKYMAP_COMMAND(name, fn, summary) \
    static ::skymap::app::CommandRegistration skymap_command_reg_##fn{name, fn, summary}
