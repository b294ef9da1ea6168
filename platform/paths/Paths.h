#pragma once

#include <string>
#include <vector>

// Where every program keeps its files. Defaults follow the FHS; a root given
// by --root DIR (or FLEETWARDEN_ROOT) moves all of them below DIR.
namespace fw::paths {

// Sets the root; an empty text returns to the FHS defaults.
void SetRoot(const std::string& root);
const std::string& Root();

// Takes "--root DIR" / "--root=DIR" out of argv (so the remaining words are
// the program's own), else falls back to FLEETWARDEN_ROOT. Returns false
// when --root is given without a directory.
bool InitFromArgs(std::vector<std::string>& args);

std::string SettingsDir();   // /etc/fleetwarden
std::string StateDir();      // /var/lib/fleetwarden
std::string LogDir();        // /var/log/fleetwarden
// /usr/share/fleetwarden, or PREFIX/share/fleetwarden beside an installed
// program; below a root: DIR/share, or the installed data when DIR has none.
std::string DataDir();
std::string UserConfigDir(); // ~/.config/fleetwarden
std::string UserCacheDir();  // ~/.cache/fleetwarden

// Folder names the programs use below those.
std::string CfgFileDir();        // state/CfgFile
std::string HierarchiesDir();    // state/Hierarchies
std::string FiltersDir();        // state/Filters
std::string TrapLogDir();        // log/TrapLog
std::string MibDir();            // data/mibs
std::string StyleSheetsDir();    // data/StyleSheets
std::string DefaultCfgFileDir(); // data/DefaultCfgFile

// Creates the directory and its parents; true when it exists afterwards.
// The state and settings folders, when this creates them (also as a
// parent), are made 0700: they hold the data sources, the settings and the
// machine key.
bool MakeDirs(const std::string& dir);

// A name that stays one entry of the folder it is joined to: not empty, not
// "." or "..", no path separator and no control character.
bool IsPlainFileName(const std::string& name);

// Creates the state folder 0700 when missing and narrows an existing one of
// ours to 0700; true when it exists afterwards.
bool MakePrivateStateDir();

// A folder only this user can enter: a real folder (not a link) of this
// process's user, without access for group or others.
bool IsPrivateFolder(const std::string& path);
// Creates the folder and its parents (as MakeDirs) and, when it is a real
// folder of this process's user, takes access for group and others away
// from it; a link or another user's folder is left as it is. True when a
// folder exists at the path afterwards.
bool MakePrivateDir(const std::string& dir);

// A folder held open (O_PATH) so that the names in it are reached through
// the descriptor: its path is checked once, and a name below a deep folder
// still fits a Unix socket address (about 107 bytes). With `mustBePrivate`,
// only a folder only this user can enter, never reached through a link.
// -1, with why in `error`, when it cannot be used.
int OpenFolderForNames(const std::string& folder, bool mustBePrivate, std::string& error);
// The name in a folder held open as `folder`: /proc/self/fd/N/NAME.
std::string NameThroughFolder(int folder, const std::string& name);

// The system account (and group) the installed service runs as.
extern const char* const kServiceAccount;   // "fleetwarden"

// A root-run tool writing the real folders (no root set) hands what it wrote
// to the service account, when that account exists, so the service can read
// it: the settings folder with its files, and `more`. Does nothing for other
// users, below a root or without the account. False when a change of owner
// failed.
bool GiveToServiceAccount(const std::vector<std::string>& more = {}, const std::string& account = kServiceAccount);

} // namespace fw::paths
