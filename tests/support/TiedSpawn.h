// Programs a test starts (servers, the programs of the build it runs as
// children) end with the test process, also when the test is killed by a
// signal or a time-out: each is started with a parent-death signal
// (SIGKILL, set by setpriv before the program runs). The kernel sends that
// signal when the thread that started the program ends, so every program
// is started by one thread that lasts as long as the test process.
// A server that forks (smbd) sees its children end with it.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// posix_spawn of `argv` (argv[0] a full path) on the test's starting
// thread, with the parent-death signal (its name, as kill names it); the
// attributes and actions as posix_spawn takes them (either may be null).
// The posix_spawn result (0 or an error number); the child's pid in `pid`.
int spawn_tied_to_test(pid_t* pid, const std::vector<std::string>& argv, char* const* envp,
                       const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attr,
                       const char* death_signal = "KILL");

}  // namespace testsupport
