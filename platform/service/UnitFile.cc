// The unit file: its text, written and read back as systemd splits it.

#include "platform/service/ServiceDetail.h"

#include "platform/paths/Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace fw::service {

using namespace detail;

namespace {

// systemd expands %specifiers everywhere in a value, and $VARIABLES in
// command lines.
std::string EscapeSpecifiers(const std::string& s) {
    // UnescapeSpecifiers and SplitWords undo the doubling: 50% is written as 50%% and read back as
    // 50%.
    std::string r;
    for (char c : s) {
        if (c == '%') r += "%%";
        else r += c;
    }
    return r;
}

std::string UnescapeSpecifiers(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        // A pair yields one % and the index skips its second half, so %%%% gives %%. A single %,
        // as in %i, is kept and not expanded.
        r += s[i];
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    }
    return r;
}

std::string QuoteWord(const std::string& w) {
    // An empty word is not plain: without its quotes it would vanish from the command line and
    // shift the arguments after it.
    bool plain = !w.empty();
    for (unsigned char c : w) {
        if (!(std::isalnum(c) || std::strchr("/._-=:,+@", c))) {
            plain = false;
            break;
        }
    }
    std::string r;
    if (plain) {
        r = w;
    } else {
        r = "\"";
        for (char c : w) {
            if (c == '\\' || c == '"') r += '\\';
            if (c == '$') r += '$';
            r += c;
        }
        r += "\"";
    }
    // Runs last, on the quoted form, and adds no quotes of its own. The word a b$5% is first
    // quoted as "a b$$5%" and leaves here as "a b$$5%%"; SplitWords turns that back into the first
    // form.
    return EscapeSpecifiers(r);
}

// Splits a unit value into words as systemd does: blanks separate, quotes
// group, backslash escapes, %% stands for %. A command line also drops its
// execution prefixes ("-", "@", ":", "+", "!") and reads $$ as $.
std::vector<std::string> SplitWords(const std::string& value, bool command) {
    // The command value -/bin/x "a b"c gives two words, /bin/x and a bc: the prefix is dropped,
    // and a quote groups text without ending the word.
    std::vector<std::string> words;
    size_t i = 0;
    // Leading execution prefixes do not belong to the path.
    while (command && i < value.size() && std::strchr("-@:+!", value[i])) ++i;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        if (i >= value.size()) break;
        std::string w;
        // Holds the quote character that is open, or 0 outside quotes. Just the same character
        // closes it, so a ' inside "..." is ordinary text.
        char quote = 0;
        for (; i < value.size(); ++i) {
            char c = value[i];
            if (quote) {
                if (c == quote) {
                    quote = 0;
                    continue;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
                continue;
            } else if (c == ' ' || c == '\t') {
                break;
            }
            // Works inside both kinds of quotes as well as outside, and comes after the quote
            // tests, so an escaped quote neither opens nor closes a group. A backslash that ends
            // the value has nothing to escape and is kept.
            if (c == '\\' && i + 1 < value.size()) {
                char n = value[++i];
                switch (n) {
                case 'n': w += '\n'; break;
                case 't': w += '\t'; break;
                case 's': w += ' '; break;
                default: w += n; break;
                }
                continue;
            }
            if ((c == '%' || (command && c == '$')) && i + 1 < value.size() && value[i + 1] == c) ++i;
            w += c;
        }
        // Reached for "" too, which gives an empty word, the counterpart of QuoteWord's quoted
        // empty argument. A quote that is never closed takes the rest of the value.
        words.push_back(w);
    }
    return words;
}

std::vector<std::string> SplitCommand(const std::string& value) { return SplitWords(value, true); }

bool IsTrue(const std::string& v) { return v == "yes" || v == "true" || v == "1" || v == "on"; }

bool IsBelow(const std::string& path, const char* folder) {
    const size_t n = std::strlen(folder);
    // The character after the prefix must be a slash or the end: /tmp and /tmp/x are below /tmp,
    // /tmpfiles is not.
    return path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/');
}

// The data root the service's command line names ("--root DIR"), if any.
std::string RootOf(const std::vector<std::string>& args) {
    // The bound is i + 1 so that a --root in last place, with no folder after it, counts as none.
    // The first pair wins.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--root") return args[i + 1];
    return {};
}

// The service may bind the low ports and write its own folders, nothing
// else: the usual systemd sandbox (judged by systemd-analyze security). A
// data root is writable, and a folder that holds it is not hidden.
std::string SandboxLines(const std::string& root) {
    const bool inTemp = IsBelow(root, "/tmp") || IsBelow(root, "/var/tmp");
    const bool inHome = IsBelow(root, "/home") || IsBelow(root, "/root") || IsBelow(root, "/run/user");
    std::string t;
    t += "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n";
    t += "NoNewPrivileges=yes\n";
    t += "UMask=0077\n";
    t += "StateDirectory=fleetwarden\n";
    t += "StateDirectoryMode=0700\n";
    t += "LogsDirectory=fleetwarden\n";
    t += "LogsDirectoryMode=0750\n";
    if (root.empty()) {
        t += "ReadWritePaths=/etc/fleetwarden\n";
    } else {
        // Quoted whatever it holds, since a blank would split the path in two. Unlike in
        // QuoteWord, $ is not doubled: this is no command line, and systemd expands no variables
        // here.
        std::string quoted;
        for (char c : root) {
            if (c == '\\' || c == '"') quoted += '\\';
            quoted += c;
        }
        t += "ReadWritePaths=\"" + EscapeSpecifiers(quoted) + "\"\n";
    }
    t += inHome ? "ProtectHome=no\n" : "ProtectHome=yes\n";
    // PrivateTmp=yes would put an empty /tmp and /var/tmp in front of the service, and a data root
    // there would be out of its sight.
    t += inTemp ? "PrivateTmp=no\n" : "PrivateTmp=yes\n";
    // The order of the two SystemCallFilter lines matters: the first allows a set, and the second,
    // with its ~, takes groups out of it again.
    for (const char* line :
         {"ProtectSystem=strict", "PrivateDevices=yes", "PrivateMounts=yes",
          "DevicePolicy=closed", "ProtectKernelTunables=yes", "ProtectKernelModules=yes", "ProtectKernelLogs=yes",
          "ProtectControlGroups=yes", "ProtectClock=yes", "ProtectHostname=yes", "ProtectProc=invisible",
          "ProcSubset=pid", "KeyringMode=private", "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK",
          "RestrictNamespaces=yes", "RestrictRealtime=yes", "RestrictSUIDSGID=yes", "RemoveIPC=yes",
          "LockPersonality=yes", "MemoryDenyWriteExecute=yes", "SystemCallArchitectures=native",
          "SystemCallFilter=@system-service", "SystemCallFilter=~@privileged @resources",
          "SystemCallErrorNumber=EPERM"})
        t += std::string(line) + "\n";
    return t;
}

} // namespace

namespace detail {

bool HasControlChar(const std::string& s) {
    // Read as unsigned, so the bytes of UTF-8 text (0x80 and above) pass. A line break must not:
    // in a unit file it would end the value and start a new directive.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsAssignment(const std::string& word) {
    const size_t eq = word.find('=');
    // A=b and _X= pass; =b, 1A=b and a word without = do not. The value after the = is not looked
    // at.
    if (eq == 0 || eq == std::string::npos || std::isdigit(static_cast<unsigned char>(word[0]))) return false;
    for (size_t i = 0; i < eq; ++i)
        if (!(std::isalnum(static_cast<unsigned char>(word[i])) || word[i] == '_')) return false;
    return true;
}

void SetVariable(std::vector<std::string>& env, const std::string& assignment) {
    // The key keeps its =, so setting PATH= leaves PATH2= alone. The word must have passed
    // IsAssignment: without an =, npos + 1 wraps to 0, and the empty key would match and erase
    // every entry.
    const std::string key = assignment.substr(0, assignment.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(key, 0) == 0; }),
              env.end());
    env.push_back(assignment);
}

} // namespace detail

std::string UnitDir() {
    const std::string& root = paths::Root();
    return root.empty() ? std::string("/etc/systemd/system") : root + "/etc/systemd/system";
}

std::string UnitPath(const std::string& name) { return UnitDir() + "/" + UnitFileName(name); }

std::string UnitText(const ServiceSpec& spec, int* error) {
    if (error) *error = 0;
    // Checked before any text is built, because each of these values lands on a single line of the
    // unit. A slash in the name would lead UnitPath into another folder.
    bool bad = HasControlChar(spec.name) || HasControlChar(spec.user) || HasControlChar(spec.displayName) ||
               HasControlChar(spec.description) || HasControlChar(spec.executable) ||
               spec.name.find('/') != std::string::npos || spec.executable.empty() ||
               spec.executable[0] != '/';
    for (const auto& a : spec.args) bad = bad || HasControlChar(a);
    if (bad) {
        if (error) *error = EINVAL;
        return {};
    }
    std::string description = spec.displayName;
    if (!spec.description.empty()) description += ": " + spec.description;

    std::string exec = QuoteWord(spec.executable);
    for (const auto& a : spec.args) exec += " " + QuoteWord(a);

    std::string t;
    t += "[Unit]\n";
    t += "Description=" + EscapeSpecifiers(description) + "\n";
    t += "After=network.target\n";
    // A disabled service cannot be started at all, not even by hand.
    if (spec.startType == StartType::Disabled) t += "RefuseManualStart=yes\n";
    t += "\n[Service]\n";
    // A notifying service has started once it said so: both starters,
    // systemd and the runner, wait for its READY=1.
    t += spec.notifiesReady ? "Type=notify\n" : "Type=simple\n";
    t += "ExecStart=" + exec + "\n";
    t += "Restart=on-failure\n";
    t += "RestartSec=3\n";
    if (!spec.user.empty()) {
        t += "User=" + EscapeSpecifiers(spec.user) + "\n";
        // The group takes the user's name, so a group of that name has to exist.
        t += "Group=" + EscapeSpecifiers(spec.user) + "\n";
    }
    // Lets a user other than root bind ports below 1024. The bounding set in SandboxLines must
    // keep this capability, or it could not be granted.
    t += "AmbientCapabilities=CAP_NET_BIND_SERVICE\n";
    // Each client connection is a descriptor: room for many beyond 1024.
    t += "LimitNOFILE=65536\n";
    // The root comes from the same arguments that ExecStart carries, so the writable path matches
    // the folder the service is told to use. Without a user there are no sandbox lines at all.
    if (!spec.user.empty()) t += SandboxLines(RootOf(spec.args));
    t += "\n[Install]\n";
    t += "WantedBy=multi-user.target\n";
    return t;
}

int ReadUnit(const std::string& path, UnitInfo& info) {
    // Asked first for the sake of errno, since a stream that fails to open gives no dependable
    // reason. On either error return the caller's info is still untouched.
    if (::access(path.c_str(), R_OK) != 0) return errno;
    std::ifstream in(path);
    if (!in) return EIO;
    info = UnitInfo{};
    std::string line, section;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#' || line[b] == ';') continue;
        line = line.substr(b);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        if (line.front() == '[') {
            // Kept with its brackets, which is how the comparisons below spell it. Keys ahead of
            // the first section match none of them.
            section = line;
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        std::string value = line.substr(eq + 1);
        // A value of blanks alone becomes empty instead of passing npos to erase as a count.
        value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
        // A repeated key replaces the earlier one, so an empty ExecStart= clears the command;
        // Environment below adds up instead.
        if (section == "[Service]" && key == "ExecStart") info.command = SplitCommand(value);
        else if (section == "[Service]" && key == "User") info.user = UnescapeSpecifiers(value);
        else if (section == "[Service]" && key == "Group") info.group = UnescapeSpecifiers(value);
        else if (section == "[Unit]" && key == "RefuseManualStart") info.refuseStart = IsTrue(value);
        else if (section == "[Service]" && key == "Type") info.notifiesReady = value == "notify";
        else if (section == "[Service]" && key == "UMask") {
            // Octal, as systemd reads it; a value it would reject keeps the default.
            char* end = nullptr;
            // 077 gives 63. In 089 the parse stops at the 8, so end is not at the terminator and
            // the value is ignored; 1000 is 512, above the limit of 511, and is ignored too.
            const unsigned long mask = std::strtoul(value.c_str(), &end, 8);
            if (!value.empty() && end && *end == '\0' && mask <= 0777) info.umask = static_cast<mode_t>(mask);
        }
        else if (section == "[Service]" && key == "Environment") {
            // An empty assignment clears the list; a word that assigns
            // nothing is skipped, as systemd skips it.
            if (value.empty()) info.environment.clear();
            // Split as a plain value, so $$ stays two characters. A later assignment of the same
            // name replaces the earlier one and moves to the end of the list.
            for (const std::string& word : SplitWords(value, false))
                if (IsAssignment(word)) SetVariable(info.environment, word);
        }
    }
    return 0;
}

} // namespace fw::service
