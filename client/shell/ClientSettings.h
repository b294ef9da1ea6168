#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

class CCollectionPollingManager;

// The operator's client settings: one INI file below the user's config
// folder, every value in the section "FWNClient". Secrets go through the
// protected-value layer with the user key and are never stored in clear.
//
// Reads and writes work on the values in memory; a thread of the registry's
// own writes the changes to the file soon after they are made, so a write
// to a slow disk (the file is flushed to it) never holds up the caller's
// thread.

class CClientRegistry {
public:
    static constexpr const char* kSection = "FWNClient";

    // The INI file in fw::paths::UserConfigDir() (created on first write).
    CClientRegistry();
    explicit CClientRegistry(const QString& file);
    // Writes what is still to be written before it returns.
    ~CClientRegistry();
    CClientRegistry(const CClientRegistry&) = delete;
    CClientRegistry& operator=(const CClientRegistry&) = delete;

    static QString DefaultFile();

    // Empty / 0 when missing; `missing` tells.
    QString GetString(const char* name, bool* missing = nullptr) const;
    uint32_t GetDword(const char* name, bool* missing = nullptr) const;
    bool ValueExists(const char* name) const;
    void SetString(const char* name, const QString& text);
    void SetDword(const char* name, uint32_t value);
    void Remove(const char* name);

    // A secret: stored protected; an unprotected legacy value reads as it
    // is. An empty text removes the value.
    QString GetSecret(const char* name, bool* missing = nullptr) const;
    void SetSecret(const char* name, const QString& plain);

    // Every change made so far is in the file when it returns (and what
    // another process wrote there meanwhile is read back).
    void Sync();
    QString FileName() const;

private:
    class CWriter;
    QString Key(const char* name) const;

    std::unique_ptr<CWriter> m_writer;
};

// The auto-detection defaults (read at start, written at exit).
struct CDetectionSettings {
    // The community of "DetectCommunity" until the operator sets one: the
    // one place the client names it.
    static QString DefaultCommunity() { return "kelvas"; }

    uint32_t type = 0;
    uint32_t changeTimeout = 0;
    uint32_t defTimeout = 2000;
    uint32_t defRetry = 2;
    int subIp[3] = {-1, -1, -1};
    uint32_t version = 0;
    uint32_t port = 161;
    uint32_t timeout = 2000;
    uint32_t retry = 2;
    QString community = DefaultCommunity();
    uint32_t maxRep = 10;
    uint32_t nonRep = 5;
    QString securityName;
    QString contextName;
    uint32_t authProto = 0;
    uint32_t privProto = 0;
    uint32_t securityLevel = 1;
    QString authPass;
    QString privPass;
};

struct CLastConnection {
    QString address;
    uint32_t port = 0;
    QString userName;
    QString password;
};

// The process-wide values the application keeps in memory.
struct CClientOptions {
    int viewOption = 0;  // 0 MAC, 1 friendly name, 2 IP address, 3 sysName
    bool gridIndexColumn = false;
    int gridIndexColumnWidth = 50;
    bool gridLines = false;
    bool editionRefreshData = false;
    int iconeTreeOption = 0;
    QString telnetCommandLine = DefaultTelnetCommandLine();
    QString telnetParameters = "%ADDR%";
    QString browserCommandLine = DefaultBrowserCommandLine();
    QString browserUrl = "http://%ADDR%/";
    int restoreLastConnection = 0;
    bool hideUnits = false;
    std::vector<QString> addresses;      // newest first, upper case
    std::vector<QString> recentSearches; // newest first
    QString vendorMacPrefix;             // a MAC search starts with it; none by default
    int pollingState = 1;
    int pollingTime = 10;
    // FWEPollingIntervalMs: a shorter period than whole minutes (the demo
    // sets the server's); 0 when the minutes apply.
    uint32_t pollingIntervalMs = 0;
    CDetectionSettings detection;
    bool localMode = false;
    bool firstConnection = true;

    static QString DefaultTelnetCommandLine() { return "x-terminal-emulator -e ssh"; }
    static QString DefaultBrowserCommandLine() { return "xdg-open"; }
};

// The one set of values of this process.
CClientOptions& ClientOptions();

// Start-up reading and exit writing of the application values (without the
// polling, detection and last-connection values, which have their own).
void ReadApplicationSettings(const CClientRegistry& registry, CClientOptions& options);
void WriteApplicationSettings(CClientRegistry& registry, const CClientOptions& options);
void ReadPollingSettings(const CClientRegistry& registry, CClientOptions& options);
void WritePollingSettings(CClientRegistry& registry, const CClientOptions& options);
// The period in force in seconds when it is set in milliseconds; 0: the
// minutes apply.
unsigned PollingSeconds(const CClientOptions& options);
// The minutes, or the period in milliseconds where one is set.
void ApplyPollingPeriod(const CClientOptions& options, CCollectionPollingManager& polling);
void ReadDetectionSettings(const CClientRegistry& registry, CDetectionSettings& detection);
void WriteDetectionSettings(CClientRegistry& registry, const CDetectionSettings& detection);

// True only when an address is stored and port, user name and password are
// all there (local names in local mode).
bool ReadLastConnection(const CClientRegistry& registry, const CClientOptions& options, CLastConnection& last);
// The port and user name of the last connection, whatever "Remember" says,
// for the connect dialog; what is not stored is left as it is.
bool ReadLastPortAndUser(const CClientRegistry& registry, const CClientOptions& options, uint32_t& port,
                         QString& userName);
// Removes the stored passwords of the last connections (remote and local).
void ForgetLastConnectionPasswords(CClientRegistry& registry);
// Reads RestoreLastConnection (kept when present); when on, ReadLastConnection.
bool LoadStartupConnection(const CClientRegistry& registry, CClientOptions& options, CLastConnection& last);
// The local names only for the first connection of a run in local mode. The
// password is kept only while "Remember" is on; otherwise a stored one goes.
void WriteLastConnection(CClientRegistry& registry, const CClientOptions& options, const CLastConnection& last);

// Newest first, without a duplicate (addresses: upper case, compared without
// regard to case; searches: compared exactly).
void AddRecentAddress(std::vector<QString>& list, const QString& address);
void AddRecentSearch(std::vector<QString>& list, const QString& text);

// The folder of the MIB module cache files.
QString MibCacheDir();

// Accessors of the process-wide values.
bool GetGridIndexColumnSetting();
bool GetGridLinesSetting();
bool GetEditionRefreshDataSetting();
int GetIconeTreeOptionSetting();
QString GetTelnetCommandLine();
QString GetTelnetParameters();
QString GetBrowserCommandLine();
QString GetBrowserUrl();
int GetRestoreLastConnectionSetting();
bool IsLocalMode();
