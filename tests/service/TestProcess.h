#pragma once

#include <string>

#include "tests/fixtures/process/ChildProcess.h"

// The service suite's own checks on top of the shared process fixture.
namespace fwtest {

// True when systemd-analyze runs here (it needs no running systemd).
bool CanVerifyUnits();
// systemd-analyze verify on one unit file.
Outcome VerifyUnit(const std::string& path);

size_t Count(const std::string& text, const std::string& part);

} // namespace fwtest
