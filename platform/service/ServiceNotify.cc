#include "platform/service/ServiceNotify.h"

#include <systemd/sd-daemon.h>

namespace fw::service {

void NotifyServiceManager(const std::string& state) {
    // A starter that is gone (the runner's command has ended) changes
    // nothing for the service.
    (void)sd_notify(0, state.c_str());
}

} // namespace fw::service
