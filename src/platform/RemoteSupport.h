#pragma once

#include <QString>

namespace quorvel::platform {

// The outside remote-support program.
class RemoteSupport
{
public:
    enum class Action { ShownRunning, ClosedOtherVersion, StartedLocal, Missing };

    // A running copy of major version 11 is brought forward; a running copy
    // of another version is closed; otherwise the copy in the program folder
    // is started; Missing when there is none.
    static Action activate(const QString &programFolder);
};

} // namespace quorvel::platform
