/*
 * Keeps the client's settings in memory over an INI file and maps them to and from the option
 * structs the application works with. A Set or Remove goes through Key and CWriter::Change, which
 * updates the values in memory at once and queues the change. The writer thread takes the queue in
 * batches, writes it to the file and reads the file back. Getters look only at memory, so they see
 * a change before it is on disk. The Read and Write functions below convert between these values
 * and CClientOptions, CDetectionSettings or CLastConnection, with range checks on some of the
 * values read. Sync, or destroying the registry, waits until the queued changes have been handed
 * to the file.
 */
#include "client/shell/ClientSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "client/session/CollectionPollingManager.h"
#include "client/snmptools/mib/MibModuleCache.h"
#include "platform/paths/Paths.h"
#include "platform/protect/Protect.h"

// The values in memory, and the thread that writes their changes to the
// file. Its QSettings lives on that thread, which runs no event loop, so
// the file is written only where Run says so. The one thread of the client
// that is not a worker of the application's: the registry is made before
// the application and outlives it (the exit writes the settings last), and
// it never calls a server or a unit.
class CClientRegistry::CWriter {
public:
    // The path is made absolute here, so a later change of the working directory does not move the
    // file.
    explicit CWriter(const QString& file) : m_file(QFileInfo(file).absoluteFilePath())
    {
        m_thread = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(m_lock);
        // Waits until Run has read the file once; without this the first Get could find an empty
        // table and report stored values as missing.
        m_done.wait(lock, [&] { return m_loaded; });
    }

    ~CWriter()
    {
        {
            // The flag is set under the lock so that Run cannot test its wait condition, find
            // nothing to do and then miss the wake-up.
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        // Run returns only once the queue is empty, so the join also waits for the last write.
        m_thread.join();
    }

    // Gives an invalid QVariant for a key that is not there; GetString and GetDword take that as
    // "missing".
    QVariant Get(const QString& key) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_values.value(key);
    }

    bool Contains(const QString& key) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_values.contains(key);
    }

    // An invalid value removes the key. A value the file already holds is
    // not written again: an exit that changed nothing waits for no disk.
    void Change(const QString& key, const QVariant& value)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto held = m_values.constFind(key);
            // With a value to set, there is nothing to do if an equal one is held; with a removal,
            // nothing to do if the key is absent.
            if (value.isValid() ? held != m_values.cend() && Same(held.value(), value) : held == m_values.cend()) return;
            // Memory and queue change under one lock, so a Get that follows sees the value and Run
            // cannot take a table and a queue that disagree.
            Apply(m_values, key, value);
            m_queue.push_back({key, value});
        }
        m_wake.notify_one();
    }

    const QString& File() const { return m_file; }

    // Blocks the caller until a pass of Run that began after this request has finished its file
    // work.
    void Sync()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Each call takes its own number. With m_asked and m_written both at 4, this call gets 5
        // and returns when m_written reaches 5; a pass already under way finishes with 4 and does
        // not release it.
        const uint64_t mine = ++m_asked;
        m_wake.notify_one();
        m_done.wait(lock, [&] { return m_written >= mine; });
    }

private:
    // One queued change; an invalid value stands for the removal of the key.
    struct CChange {
        QString key;
        QVariant value;
    };

    // The file gives numbers and flags back as text.
    static bool Same(const QVariant& held, const QVariant& value)
    {
        // Equal variants need no conversion. Otherwise only a held text is compared with a value
        // of another type: "5" read from the file equals the number 5 given to SetDword, so saving
        // it again queues nothing.
        if (held == value) return true;
        return held.typeId() == QMetaType::QString && value.typeId() != QMetaType::QString &&
               value.canConvert<QString>() && held.toString() == value.toString();
    }

    // Used for a change as it is made and again in Run for those made during a write, so both
    // treat a removal alike.
    static void Apply(QHash<QString, QVariant>& values, const QString& key, const QVariant& value)
    {
        if (value.isValid()) {
            values.insert(key, value);
        } else {
            values.remove(key);
        }
    }

    static QHash<QString, QVariant> Read(const QSettings& settings)
    {
        QHash<QString, QVariant> values;
        for (const QString& key : settings.allKeys()) values.insert(key, settings.value(key));
        return values;
    }

    // Body of the writer thread. It holds m_lock except while it waits and while it works on the
    // file, so callers are not held up by the disk.
    void Run()
    {
        QSettings settings(m_file, QSettings::IniFormat);
        std::unique_lock<std::mutex> lock(m_lock);
        // The first read happens under the lock, and the constructor is released only after it.
        m_values = Read(settings);
        m_loaded = true;
        m_done.notify_all();
        for (;;) {
            // Wakes for a stop, a queued change or a Sync not yet answered. A Sync with an empty
            // queue still makes a pass, which reads in what others wrote to the file.
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty() || m_asked > m_written; });
            if (!m_stop && m_asked == m_written) {
                // Changes come in bursts (a dialog's values, a window's
                // layout): one write for the burst, not one each.
                m_wake.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_stop || m_asked > m_written; });
            }
            std::vector<CChange> batch;
            // Takes the whole queue in order, so the later of two changes to one key wins in the
            // file too.
            batch.swap(m_queue);
            // Read under the same lock as the swap: the changes made before any Sync counted here
            // are in this batch or were in an earlier one. A Sync that comes during the write gets
            // a higher number and needs another pass.
            const uint64_t ticket = m_asked;
            lock.unlock();
            for (const CChange& c : batch) {
                if (c.value.isValid()) {
                    settings.setValue(c.key, c.value);
                } else {
                    settings.remove(c.key);
                }
            }
            settings.sync();
            // The file as it is now (another process may have written to
            // it), with the changes made meanwhile on top.
            QHash<QString, QVariant> values = Read(settings);
            lock.lock();
            // Changes queued while the lock was free are not in the file just read. Without this
            // step they would vanish from memory until the next pass; they stay in the queue and
            // are written then.
            for (const CChange& c : m_queue) Apply(values, c.key, c.value);
            m_values.swap(values);
            m_written = ticket;
            // Wakes all waiters, since several threads may be in Sync with different numbers and
            // each checks its own.
            m_done.notify_all();
            // The lock has been held since the replay, so an empty queue here means nothing is
            // left to write. Otherwise the loop makes another pass even when stopping.
            if (m_stop && m_queue.empty()) return;
        }
    }

    // Constant after construction, so File returns it without the lock.
    const QString m_file;
    // Guards the values, the queue, the two counters and the two flags below.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // What the getters see: the file as last read, with the changes made since on top.
    QHash<QString, QVariant> m_values;
    std::vector<CChange> m_queue;
    // Number of the latest Sync request; m_written is the latest one answered and never runs ahead
    // of it.
    uint64_t m_asked = 0;
    uint64_t m_written = 0;
    bool m_loaded = false;
    bool m_stop = false;
    std::thread m_thread;
};

CClientRegistry::CClientRegistry() : CClientRegistry(DefaultFile()) {}

CClientRegistry::CClientRegistry(const QString& file) : m_writer(std::make_unique<CWriter>(file)) {}

// Defined here because the unique_ptr needs the complete CWriter to destroy it; doing so writes
// the rest of the queue and ends the thread.
CClientRegistry::~CClientRegistry() = default;

QString CClientRegistry::DefaultFile()
{
    return QString::fromStdString(fw::paths::UserConfigDir()) + "/client.ini";
}

// QSettings separates the section from the name with a slash: "GridLines" becomes
// "FWNClient/GridLines", which lands under [FWNClient] in the file.
QString CClientRegistry::Key(const char* name) const
{
    return QString(kSection) + "/" + name;
}

// A stored empty text is not missing; only an absent key is.
QString CClientRegistry::GetString(const char* name, bool* missing) const
{
    const QVariant v = m_writer->Get(Key(name));
    if (missing) *missing = !v.isValid();
    return v.isValid() ? v.toString() : QString();
}

// A value that is not a whole number, such as "abc", counts as missing and gives 0. A negative one
// wraps: "-1" gives 4294967295, which callers that cast to int see as -1 again.
uint32_t CClientRegistry::GetDword(const char* name, bool* missing) const
{
    const QVariant v = m_writer->Get(Key(name));
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (missing) *missing = !v.isValid() || !ok;
    return ok ? static_cast<uint32_t>(n) : 0;
}

// Tells only whether the key is there; GetDword can still report the same value as missing if it
// is not a number.
bool CClientRegistry::ValueExists(const char* name) const
{
    return m_writer->Contains(Key(name));
}

void CClientRegistry::SetString(const char* name, const QString& text)
{
    m_writer->Change(Key(name), text);
}

void CClientRegistry::SetDword(const char* name, uint32_t value)
{
    // Widened to a signed 64-bit number, which holds every uint32_t, and GetDword parses it back
    // with toLongLong.
    m_writer->Change(Key(name), static_cast<qlonglong>(value));
}

void CClientRegistry::Remove(const char* name)
{
    // The invalid QVariant is what Change and Run take as a removal.
    m_writer->Change(Key(name), QVariant());
}

QString CClientRegistry::GetSecret(const char* name, bool* missing) const
{
    bool absent = false;
    const QString stored = GetString(name, &absent);
    // `missing` speaks of the stored entry only. An entry that is there but cannot be unprotected
    // gives an empty text with `missing` false.
    if (missing) *missing = absent;
    if (absent) return QString();
    std::string plain;
    if (!fw::protect::Protector::For(fw::protect::Scope::User).Unprotect(stored.toStdString(), plain)) {
        return QString();
    }
    return QString::fromStdString(plain);
}

void CClientRegistry::SetSecret(const char* name, const QString& plain)
{
    if (plain.isEmpty()) {
        Remove(name);
        return;
    }
    std::string stored;
    if (fw::protect::Protector::For(fw::protect::Scope::User).Protect(plain.toStdString(), stored)) {
        SetString(name, QString::fromStdString(stored));
    } else {
        // Never fall back to clear text; a stale secret must not survive either.
        Remove(name);
    }
}

void CClientRegistry::Sync()
{
    m_writer->Sync();
}

QString CClientRegistry::FileName() const
{
    return m_writer->File();
}

CClientOptions& ClientOptions()
{
    // Built with its defaults on the first call. The accessors at the end read this same object,
    // so a change through the reference shows in them at once.
    static CClientOptions options;
    return options;
}

namespace {

// Reads a DWORD into `out` only when present.
template <class T>
void ReadIfPresent(const CClientRegistry& registry, const char* name, T& out)
{
    bool missing = false;
    // A text that is no number is reported as missing as well, so `out` then keeps the default it
    // came with.
    const uint32_t v = registry.GetDword(name, &missing);
    if (!missing) out = static_cast<T>(v);
}

// Replaces the list with the stored slots 0 to 3. Empty slots are skipped and the rest close up:
// slots "A", "", "B" give a list of two.
void ReadList(const CClientRegistry& registry, const char* format, std::vector<QString>& list)
{
    list.clear();
    for (int i = 0; i < 4; ++i) {
        const QString v = registry.GetString(QString::asprintf(format, i).toUtf8().constData());
        if (!v.isEmpty()) list.push_back(v);
    }
}

void WriteList(CClientRegistry& registry, const char* format, const std::vector<QString>& list)
{
    // Only the first four entries are stored. Lists are kept newest first, so of six addresses the
    // four latest go to MRU0 to MRU3.
    for (size_t i = 0; i < list.size() && i < 4; ++i) {
        registry.SetString(QString::asprintf(format, static_cast<int>(i)).toUtf8().constData(), list[i]);
    }
}

// Both values of a pair, or neither.
void ReadPair(const CClientRegistry& registry, const char* first, const char* second, QString& a, QString& b)
{
    bool missingA = false;
    bool missingB = false;
    const QString va = registry.GetString(first, &missingA);
    const QString vb = registry.GetString(second, &missingB);
    // A stored empty text counts as present, so an emptied command line replaces the default too.
    if (!missingA && !missingB) {
        a = va;
        b = vb;
    }
}

} // namespace

// Fills the options from the registry. RestoreLastConnection is not read here but in
// LoadStartupConnection, although WriteApplicationSettings writes it.
void ReadApplicationSettings(const CClientRegistry& registry, CClientOptions& o)
{
    bool missing = false;
    const uint32_t view = registry.GetDword("ViewOption", &missing);
    // An unknown view leaves the option as it was; the value is unsigned, so the upper bound is
    // enough.
    if (!missing && view <= 3) o.viewOption = static_cast<int>(view);
    ReadList(registry, "MRU%d", o.addresses);
    ReadList(registry, "MRSearch%d", o.recentSearches);
    // Read only: WriteApplicationSettings does not store it, so the entry stays as it is in the
    // file.
    o.vendorMacPrefix = registry.GetString("VendorMacPrefix");
    // For the flags a missing value reads as 0 and so turns the option off, whatever it was
    // before.
    o.gridIndexColumn = registry.GetDword("GridIndexColumn") != 0;
    const uint32_t width = registry.GetDword("GridIndexColumnWidth", &missing);
    // Widths outside 5 to 2000 are ignored and the current width stands.
    if (!missing && width >= 5 && width <= 2000) o.gridIndexColumnWidth = static_cast<int>(width);
    o.gridLines = registry.GetDword("GridLines") != 0;
    o.editionRefreshData = registry.GetDword("EditionRefreshData") != 0;
    o.iconeTreeOption = static_cast<int>(registry.GetDword("IconeTreeOption"));
    ReadPair(registry, "TelnetCommandLine", "TelnetCommandLineParameters", o.telnetCommandLine, o.telnetParameters);
    ReadPair(registry, "InternetBrowserCommandLine", "InternetBrowserURL", o.browserCommandLine, o.browserUrl);
    o.hideUnits = registry.GetDword("HideUnits") != 0;
}

// Values equal to those held are dropped in Change, so calling this with unchanged options queues
// nothing.
void WriteApplicationSettings(CClientRegistry& registry, const CClientOptions& o)
{
    registry.SetDword("ViewOption", static_cast<uint32_t>(o.viewOption));
    registry.SetDword("GridIndexColumn", o.gridIndexColumn ? 1 : 0);
    registry.SetDword("GridIndexColumnWidth", static_cast<uint32_t>(o.gridIndexColumnWidth));
    registry.SetDword("GridLines", o.gridLines ? 1 : 0);
    registry.SetDword("EditionRefreshData", o.editionRefreshData ? 1 : 0);
    registry.SetDword("IconeTreeOption", static_cast<uint32_t>(o.iconeTreeOption));
    registry.SetString("TelnetCommandLine", o.telnetCommandLine);
    registry.SetString("TelnetCommandLineParameters", o.telnetParameters);
    registry.SetString("InternetBrowserCommandLine", o.browserCommandLine);
    registry.SetString("InternetBrowserURL", o.browserUrl);
    registry.SetDword("RestoreLastConnection", static_cast<uint32_t>(o.restoreLastConnection));
    registry.SetDword("HideUnits", o.hideUnits ? 1 : 0);
    WriteList(registry, "MRU%d", o.addresses);
    WriteList(registry, "MRSearch%d", o.recentSearches);
}

void ReadPollingSettings(const CClientRegistry& registry, CClientOptions& o)
{
    int state = static_cast<int>(registry.GetDword("FWEPollingState"));
    int time = static_cast<int>(registry.GetDword("FWEPollingTime"));
    // The period decides whether anything was set. State 0 with time 0 becomes state 1 and 10
    // minutes, while state 0 with time 5 is taken as stored, so a polling switched off stays off
    // as long as a period is saved with it.
    if (time == 0) {
        // Nothing stored (or a period of 0): polling on, every 10 minutes.
        if (state == 0) state = 1;
        time = 10;
    }
    o.pollingState = state;
    o.pollingTime = time;
    // Missing reads as 0, which means the minutes apply.
    o.pollingIntervalMs = registry.GetDword("FWEPollingIntervalMs");
}

void WritePollingSettings(CClientRegistry& registry, const CClientOptions& o)
{
    registry.SetDword("FWEPollingState", static_cast<uint32_t>(o.pollingState));
    registry.SetDword("FWEPollingTime", static_cast<uint32_t>(o.pollingTime));
    // 0 is kept as an absent entry, which ReadPollingSettings reads back as 0.
    if (o.pollingIntervalMs != 0)
        registry.SetDword("FWEPollingIntervalMs", o.pollingIntervalMs);
    else
        registry.Remove("FWEPollingIntervalMs");
}

unsigned PollingSeconds(const CClientOptions& o)
{
    // Whole seconds, rounded down but at least 1: 2500 ms gives 2 and 400 ms gives 1. The floor
    // keeps a short period from turning into 0, which means that none is set.
    return o.pollingIntervalMs != 0 ? std::max<uint32_t>(1, o.pollingIntervalMs / 1000) : 0;
}

void ApplyPollingPeriod(const CClientOptions& o, CCollectionPollingManager& polling)
{
    // The minutes are set first, so that a period in seconds, where there is one, has the last
    // word.
    polling.SetPeriod(o.pollingTime);
    if (const unsigned seconds = PollingSeconds(o); seconds != 0) polling.SetPeriodSeconds(static_cast<int>(seconds));
}

// Values that are missing keep what `d` holds, normally its defaults; the two passphrases are the
// exception.
void ReadDetectionSettings(const CClientRegistry& registry, CDetectionSettings& d)
{
    ReadIfPresent(registry, "DetectType", d.type);
    ReadIfPresent(registry, "DetectChangeTimeout", d.changeTimeout);
    ReadIfPresent(registry, "DetectDefTimeout", d.defTimeout);
    ReadIfPresent(registry, "DetectDefRetry", d.defRetry);
    bool missing[3];
    int ip[3];
    const char* names[3] = {"DetectSubIp1", "DetectSubIp2", "DetectSubIp3"};
    bool usable = true;
    for (int i = 0; i < 3; ++i) {
        ip[i] = static_cast<int>(registry.GetDword(names[i], &missing[i]));
        // The three parts are taken together or not at all. The unset default -1 is written as
        // 4294967295 and comes back as -1 here, so the check refuses it and `d.subIp` is left
        // alone.
        usable = usable && !missing[i] && ip[i] >= 0 && ip[i] <= 255;
    }
    if (usable) {
        for (int i = 0; i < 3; ++i) d.subIp[i] = ip[i];
    }
    ReadIfPresent(registry, "DetectVersion", d.version);
    ReadIfPresent(registry, "DetectPort", d.port);
    ReadIfPresent(registry, "DetectTimeout", d.timeout);
    ReadIfPresent(registry, "DetectRetry", d.retry);
    bool absent = false;
    QString text = registry.GetString("DetectCommunity", &absent);
    if (!absent) d.community = text;
    ReadIfPresent(registry, "DetectMaxRep", d.maxRep);
    ReadIfPresent(registry, "DetectNonRep", d.nonRep);
    text = registry.GetString("Snmpv3SecurityName", &absent);
    if (!absent) d.securityName = text;
    text = registry.GetString("Snmpv3ContextName", &absent);
    if (!absent) d.contextName = text;
    ReadIfPresent(registry, "Snmpv3AuthProto", d.authProto);
    ReadIfPresent(registry, "Snmpv3PrivProto", d.privProto);
    ReadIfPresent(registry, "Snmpv3SecurityLevel", d.securityLevel);
    // Assigned without a check, so a missing passphrase empties the field instead of keeping it.
    d.authPass = registry.GetSecret("Snmpv3AuthProtoPass");
    d.privPass = registry.GetSecret("Snmpv3PrivProtoPass");
}

void WriteDetectionSettings(CClientRegistry& registry, const CDetectionSettings& d)
{
    registry.SetDword("DetectType", d.type);
    registry.SetDword("DetectChangeTimeout", d.changeTimeout);
    registry.SetDword("DetectDefTimeout", d.defTimeout);
    registry.SetDword("DetectDefRetry", d.defRetry);
    registry.SetDword("DetectSubIp1", static_cast<uint32_t>(d.subIp[0]));
    registry.SetDword("DetectSubIp2", static_cast<uint32_t>(d.subIp[1]));
    registry.SetDword("DetectSubIp3", static_cast<uint32_t>(d.subIp[2]));
    registry.SetDword("DetectVersion", d.version);
    registry.SetDword("DetectPort", d.port);
    registry.SetDword("DetectTimeout", d.timeout);
    registry.SetDword("DetectRetry", d.retry);
    registry.SetString("DetectCommunity", d.community);
    registry.SetDword("DetectMaxRep", d.maxRep);
    registry.SetDword("DetectNonRep", d.nonRep);
    registry.SetString("Snmpv3SecurityName", d.securityName);
    registry.SetString("Snmpv3ContextName", d.contextName);
    registry.SetDword("Snmpv3AuthProto", d.authProto);
    registry.SetDword("Snmpv3PrivProto", d.privProto);
    registry.SetDword("Snmpv3SecurityLevel", d.securityLevel);
    // An empty passphrase removes its entry, so a cleared one does not come back at the next
    // start.
    registry.SetSecret("Snmpv3AuthProtoPass", d.authPass);
    registry.SetSecret("Snmpv3PrivProtoPass", d.privPass);
}

namespace {

// The four entry names of one stored connection. The pointers refer to string literals, so the
// struct can be copied and returned freely.
struct CConnectionNames {
    const char* address;
    const char* port;
    const char* user;
    const char* password;
};

CConnectionNames ConnectionNames(bool local)
{
    if (local) {
        return {"LastLocalConnectionAddress", "LastLocalConnectionPort", "LastLocalConnectionUsername",
                "LastLocalConnectionPassword"};
    }
    return {"LastConnectionAddress", "LastConnectionPort", "LastConnectionUsername", "LastConnectionPassword"};
}

} // namespace

// Fills `last` as far as it can even when it returns false, so callers must go by the result.
// Without an address it stops at once and leaves port, user name and password untouched.
bool ReadLastConnection(const CClientRegistry& registry, const CClientOptions& options, CLastConnection& last)
{
    const CConnectionNames names = ConnectionNames(options.localMode);
    last.address = registry.GetString(names.address);
    if (last.address.isEmpty()) return false;
    bool missingPort = false;
    bool missingUser = false;
    bool missingPassword = false;
    last.port = registry.GetDword(names.port, &missingPort);
    last.userName = registry.GetString(names.user, &missingUser);
    last.password = registry.GetSecret(names.password, &missingPassword);
    // The password entry is absent when "Remember" was off, and also when the password was empty,
    // since SetSecret removes it then; both give false here.
    return !missingPort && !missingUser && !missingPassword;
}

bool ReadLastPortAndUser(const CClientRegistry& registry, const CClientOptions& options, uint32_t& port,
                         QString& userName)
{
    // The names the next connection of this run writes.
    const CConnectionNames names = ConnectionNames(options.localMode && options.firstConnection);
    bool missingPort = false;
    bool missingUser = false;
    const uint32_t stored = registry.GetDword(names.port, &missingPort);
    const QString user = registry.GetString(names.user, &missingUser);
    // A stored port outside 1 to 65535, such as 0 or 70000, leaves the caller's port as it was.
    if (!missingPort && stored >= 1 && stored <= 65535) port = stored;
    if (!missingUser) userName = user;
    // One of the two entries being there is enough for true.
    return !missingPort || !missingUser;
}

void ForgetLastConnectionPasswords(CClientRegistry& registry)
{
    // Both sets of names are cleared, whichever mode this run is in.
    for (bool local : {false, true}) registry.Remove(ConnectionNames(local).password);
    // The operator asked for them to go: gone from the disk before going on.
    registry.Sync();
}

bool LoadStartupConnection(const CClientRegistry& registry, CClientOptions& options, CLastConnection& last)
{
    bool missing = false;
    const uint32_t restore = registry.GetDword("RestoreLastConnection", &missing);
    if (!missing) options.restoreLastConnection = static_cast<int>(restore);
    // With the restore off, `last` is not touched and no password is read.
    if (options.restoreLastConnection == 0) return false;
    return ReadLastConnection(registry, options, last);
}

void WriteLastConnection(CClientRegistry& registry, const CClientOptions& options, const CLastConnection& last)
{
    // In local mode the first connection goes to the LastLocal names; once firstConnection is
    // false, later ones go to the ordinary names, and the stored local connection stays.
    const CConnectionNames names = ConnectionNames(options.localMode && options.firstConnection);
    registry.SetString(names.address, last.address);
    registry.SetDword(names.port, last.port);
    registry.SetString(names.user, last.userName);
    if (options.restoreLastConnection != 0) {
        registry.SetSecret(names.password, last.password);
    } else {
        registry.Remove(names.password);
    }
}

// Moves a known address to the front instead of adding it twice: "A", "B" with "b" added becomes
// "B", "A". The length is not limited here; WriteList stores the first four.
void AddRecentAddress(std::vector<QString>& list, const QString& address)
{
    const QString upper = address.toUpper();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->compare(upper, Qt::CaseInsensitive) == 0) {
            // Erasing invalidates the iterator, so the loop must end here. One match is enough, as
            // a list built by this function holds no address twice.
            list.erase(it);
            break;
        }
    }
    list.insert(list.begin(), upper);
}

// Upper and lower case matter here, unlike for addresses: "Abc" and "abc" are kept as two entries.
void AddRecentSearch(std::vector<QString>& list, const QString& text)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == text) {
            list.erase(it);
            break;
        }
    }
    list.insert(list.begin(), text);
}

QString MibCacheDir()
{
    return QString::fromStdString(CMibModuleCache::CacheRoot());
}

// These accessors read the process-wide options and not the registry, so until the start-up
// reading has run they give the defaults of CClientOptions.
bool GetGridIndexColumnSetting() { return ClientOptions().gridIndexColumn; }
bool GetGridLinesSetting() { return ClientOptions().gridLines; }
bool GetEditionRefreshDataSetting() { return ClientOptions().editionRefreshData; }
int GetIconeTreeOptionSetting() { return ClientOptions().iconeTreeOption; }
QString GetTelnetCommandLine() { return ClientOptions().telnetCommandLine; }
QString GetTelnetParameters() { return ClientOptions().telnetParameters; }
QString GetBrowserCommandLine() { return ClientOptions().browserCommandLine; }
QString GetBrowserUrl() { return ClientOptions().browserUrl; }
int GetRestoreLastConnectionSetting() { return ClientOptions().restoreLastConnection; }
bool IsLocalMode() { return ClientOptions().localMode; }
