#pragma once

namespace quorvel {
class TFHome;
}

namespace quorvel::integration {

class IntegrationTimers;

// Puts the integration timers on the home window: the settings start and
// stop them, the running flag follows the order-file tick, return notices
// become alerts, and an open order window is closed for the import and
// opened again afterwards. The timers belong to the home window.
IntegrationTimers *attachIntegrationTimers(TFHome &home);

} // namespace quorvel::integration
