/*
 * Declares runProgram, the program's entry point returning the exit code.
 */
#pragma once

namespace quorvel {
int runProgram(int argc, char **argv);
}
