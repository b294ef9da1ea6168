#pragma once

#include <string>

// The service's side of the systemd notification protocol: tells whoever
// started the process (systemd, or the program's own runner) how its start
// goes. Nothing happens when the starter asked for nothing (no
// NOTIFY_SOCKET in the environment).
namespace fw::service {

// One or more "KEY=VALUE" lines: "READY=1", "STOPPING=1", "STATUS=text".
void NotifyServiceManager(const std::string& state);

} // namespace fw::service
