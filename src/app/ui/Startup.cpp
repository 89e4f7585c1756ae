#include "app/ui/Startup.h"

#include <QApplication>

namespace quorvel {
int runProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    return 0;
}
} // namespace quorvel
