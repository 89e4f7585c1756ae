/*
 * Hands the command line to runProgram and returns its exit code.
 */
#include "app/ui/Startup.h"

int main(int argc, char **argv)
{
    return quorvel::runProgram(argc, argv);
}
