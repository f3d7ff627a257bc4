// Runs a shell command line for tests that drive the built tools or the peer
// tools, and collects its standard output and exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct ShellResult {
    int status;  // the exit status, or -1 when the command did not exit normally
    std::string out;
};

inline ShellResult Shell(const std::string& command) {
    ShellResult run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A path or argument in single quotes for the shell.
inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

#ifdef THUMBKP_BINARY_DIR
// The native thumbkp-cli with `arguments`, its errors joined to its output.
inline ShellResult Cli(const std::string& arguments) {
    return Shell(Quoted(std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli") + " " + arguments + " 2>&1");
}
#endif

}  // namespace testsupport
