#pragma once

#include <string>

// Seam for the crash tests: called after the new file was written and synced
// under its temp name, before it replaces the hive file. Null by default.
namespace fw::registry::testing {

using BeforeRenameHook = void (*)(const std::string& tempPath);
void SetBeforeRenameHook(BeforeRenameHook hook);

} // namespace fw::registry::testing
