/*
 * Runs systemd-analyze through the shared process fixture and counts substrings in text.
 */
#include "TestProcess.h"

#include <stdexcept>

namespace fwtest {

bool CanVerifyUnits() {
    try {
        return RunProgram({"/usr/bin/systemd-analyze", "--version"}).exitCode == 0;
    } catch (const std::exception&) {
        return false;
    }
}

Outcome VerifyUnit(const std::string& path) {
    return RunProgram({"/usr/bin/systemd-analyze", "verify", "--man=no", path});
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Skips past each whole match, so "aa" in "aaaa" counts 2; `part` must not be empty, or the
    // position never advances.
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++n;
    return n;
}

} // namespace fwtest
