#pragma once

namespace alzw {

// The everyday command line, `alzw [OPTION]... [FILE]...`: each FILE is
// packed into a frame under FILE.alzw, restored, tested or listed; with no
// FILE or with "-", standard input is filtered to standard output. Messages
// go to standard error as "alzw: FILE: reason". Returns the exit status: 0,
// 1 when any file failed (the others are still done), 2 for a command line
// that cannot be run.
int run_everyday(int argc, char** argv);

}  // namespace alzw
