// The client shell without a server: settings file, dialogs, the exception
// dialog, the main frame's bars and placement, the automation socket and
// the start-up flow up to the connect dialog.
#include <gtest/gtest.h>

#include <ctime>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QMdiArea>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/controls/TableEditModel.h"
#include "client/session/CollectionPollingManager.h"
#include "client/shell/AutomationEntry.h"
#include "client/shell/CorbaSafeDialog.h"
#include "client/shell/DetectionValues.h"
#include "client/shell/MainFrame.h"
#include "idl/OrbInit.h"
#include "platform/paths/Paths.h"
#include "tests/fixtures/db/TempRoot.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "client/pages/PageCatalog.h"
#include "client/shell/fleetview/PageRegistry.h"

namespace {
// The program plugs the pages into its windows; so do these tests.
const bool kPagesPlugged = (SetPageRegistration(&RegisterConfigurationPages), true);
} // namespace

namespace {

// Checks the shell by giving each test a temporary root, a registry of its own and default global
// options, then reading results back through a second registry, the raw file text or the widgets.
// A prompter records the questions asked and supplies the answers. Tests that need the running
// application use the derived fixture below, which starts the application on the same registry and
// lets a script answer its dialogs. Destroying the application is part of many of those tests,
// because that is when it writes its settings.
class ShellTest : public ::testing::Test {
protected:
    // ClientOptions() hands out one object for the whole process, so it is reset here. Without
    // that, a test that sets localMode or viewOption would change what the next test starts from.
    void SetUp() override {
        TestApplication();
        ClientOptions() = CClientOptions();
    }
    CClientRegistry& Registry() { return m_registry; }
    QString File() const { return m_registry.FileName(); }

    // The root is declared before the registry, so it is built first and destroyed last. The
    // registry writes what is left when it goes, and its file's folder must still be there then.
    fw::test::CTempRoot m_root;
    CClientRegistry m_registry;
};

// --- settings ----------------------------------------------------------------

struct ReadCase {
    const char* what;
    // The variant's type decides how a value is stored: text goes through SetString, anything else
    // through SetDword as an unsigned number.
    std::map<std::string, QVariant> stored;
    // Runs after all three readers have filled the options. An ASSERT inside it leaves only the
    // lambda, so the remaining cases still run.
    std::function<void(const CClientOptions&)> check;
};

TEST_F(ShellTest, StoredValuesReadAsTheClientUsesThem) {
    const ReadCase cases[] = {
        {"nothing stored: defaults, polling on every 10 minutes",
         {},
         [](const CClientOptions& o) {
             EXPECT_EQ(o.viewOption, 0);
             EXPECT_EQ(o.gridIndexColumnWidth, 50);
             EXPECT_EQ(o.telnetParameters, "%ADDR%");
             EXPECT_EQ(o.pollingState, 1);
             EXPECT_EQ(o.pollingTime, 10);
             EXPECT_EQ(o.detection.community, "kelvas");
             EXPECT_EQ(o.detection.port, 161u);
             // -1 in the first byte means that no subnet range is set.
             EXPECT_EQ(o.detection.subIp[0], -1);
             EXPECT_TRUE(o.addresses.empty());
         }},
        {"ViewOption 3 is the SNMP sysName", {{"ViewOption", 3}}, [](const CClientOptions& o) {
             EXPECT_EQ(o.viewOption, 3);
         }},
        {"ViewOption 7 is ignored", {{"ViewOption", 7}}, [](const CClientOptions& o) { EXPECT_EQ(o.viewOption, 0); }},
        {"row-index width 4 is refused", {{"GridIndexColumnWidth", 4}},
         [](const CClientOptions& o) { EXPECT_EQ(o.gridIndexColumnWidth, 50); }},
        {"row-index width 2001 is refused", {{"GridIndexColumnWidth", 2001}},
         [](const CClientOptions& o) { EXPECT_EQ(o.gridIndexColumnWidth, 50); }},
        {"row-index width 2000 is taken", {{"GridIndexColumnWidth", 2000}},
         [](const CClientOptions& o) { EXPECT_EQ(o.gridIndexColumnWidth, 2000); }},
        {"telnet program alone keeps both defaults", {{"TelnetCommandLine", "/usr/bin/ssh"}},
         [](const CClientOptions& o) {
             // Program and parameters count as a pair. With only "/usr/bin/ssh" stored the pair is
             // incomplete, so the stored program is dropped as well, and a program never runs with
             // parameters meant for another.
             EXPECT_EQ(o.telnetCommandLine, CClientOptions::DefaultTelnetCommandLine());
             EXPECT_EQ(o.telnetParameters, "%ADDR%");
         }},
        {"browser pair taken together",
         {{"InternetBrowserCommandLine", "/usr/bin/firefox"}, {"InternetBrowserURL", "http://%ADDR%/x"}},
         [](const CClientOptions& o) {
             EXPECT_EQ(o.browserCommandLine, "/usr/bin/firefox");
             EXPECT_EQ(o.browserUrl, "http://%ADDR%/x");
         }},
        {"polling state 0 and period 0: on, 10 minutes", {{"FWEPollingState", 0}, {"FWEPollingTime", 0}},
         [](const CClientOptions& o) {
             // State 0 is believed only together with a usable period. 0 with 0 reads as never
             // configured and gives on and 10, while 0 with 3 in the next case is a real "off" and
             // keeps both values.
             EXPECT_EQ(o.pollingState, 1);
             EXPECT_EQ(o.pollingTime, 10);
         }},
        {"polling off with a period stays off", {{"FWEPollingState", 0}, {"FWEPollingTime", 3}},
         [](const CClientOptions& o) {
             EXPECT_EQ(o.pollingState, 0);
             EXPECT_EQ(o.pollingTime, 3);
         }},
        {"polling on without a period gets 10", {{"FWEPollingState", 1}},
         [](const CClientOptions& o) {
             EXPECT_EQ(o.pollingState, 1);
             EXPECT_EQ(o.pollingTime, 10);
         }},
        {"an empty MRU entry is skipped", {{"MRU0", "10.0.0.1"}, {"MRU1", ""}, {"MRU2", "10.0.0.3"}},
         [](const CClientOptions& o) {
             // The entries close up over the gap: MRU0 and MRU2 land at positions 0 and 1, so a
             // position in the list is not the number in the key. The ASSERT guards the indexing
             // that follows.
             ASSERT_EQ(o.addresses.size(), 2u);
             EXPECT_EQ(o.addresses[0], "10.0.0.1");
             EXPECT_EQ(o.addresses[1], "10.0.0.3");
         }},
        {"a subnet byte out of range drops the whole range",
         {{"DetectSubIp1", 10}, {"DetectSubIp2", 300}, {"DetectSubIp3", 1}},
         [](const CClientOptions& o) { EXPECT_EQ(o.detection.subIp[0], -1); }},
        {"a complete subnet range is taken", {{"DetectSubIp1", 10}, {"DetectSubIp2", 20}, {"DetectSubIp3", 30}},
         [](const CClientOptions& o) { EXPECT_EQ(o.detection.subIp[2], 30); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own file, named by its index in the array (0.ini, 1.ini and so on), so
        // that values stored by one case cannot satisfy or spoil another.
        CClientRegistry registry(QString::fromStdString(m_root.Path()) + "/" + QString::number(&c - cases) + ".ini");
        for (const auto& [name, value] : c.stored) {
            // A string literal in the table arrives as a QString variant and takes the first
            // branch. Numbers such as 300 go in unchecked, which is what lets the out-of-range
            // cases test the readers and not the store.
            if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray ||
                value.typeId() == QMetaType::Char) {
                registry.SetString(name.c_str(), value.toString());
            } else {
                registry.SetDword(name.c_str(), value.toUInt());
            }
        }
        registry.Sync();
        // The options start from their defaults, so a key that is absent or refused shows up as
        // the default. Each reader fills only its own share, hence all three calls before the
        // check.
        CClientOptions o;
        ReadApplicationSettings(registry, o);
        ReadPollingSettings(registry, o);
        ReadDetectionSettings(registry, o.detection);
        c.check(o);
    }
}

TEST_F(ShellTest, SettingsRoundTripKeepsFourAddressesAndNoClearSecret) {
    CClientOptions o;
    o.viewOption = 2;
    o.gridLines = true;
    o.telnetCommandLine = "/usr/bin/ssh";
    o.telnetParameters = "admin@%ADDR%";
    // Each address goes to the front, so adding E, D, C, B, A gives the order A, B, C, D, E. Four
    // survive the round trip: E, the oldest, is lost and D becomes the last.
    for (const char* a : {"E", "D", "C", "B", "A"}) AddRecentAddress(o.addresses, a);
    AddRecentSearch(o.recentSearches, "02005E*");
    o.detection.authPass = "auth-secret-1";
    o.detection.privPass = "priv-secret-2";
    WriteApplicationSettings(Registry(), o);
    WriteDetectionSettings(Registry(), o.detection);
    Registry().Sync();

    // A second registry on the same file, so that the values compared below have been through the
    // disk and are not just the first registry's memory.
    CClientRegistry again(File());
    CClientOptions r;
    ReadApplicationSettings(again, r);
    ReadDetectionSettings(again, r.detection);
    EXPECT_EQ(r.viewOption, 2);
    EXPECT_TRUE(r.gridLines);
    EXPECT_EQ(r.telnetCommandLine, "/usr/bin/ssh");
    EXPECT_EQ(r.telnetParameters, "admin@%ADDR%");
    ASSERT_EQ(r.addresses.size(), 4u);
    EXPECT_EQ(r.addresses.front(), "A");
    EXPECT_EQ(r.addresses.back(), "D");
    ASSERT_EQ(r.recentSearches.size(), 1u);
    EXPECT_EQ(r.detection.authPass, "auth-secret-1");
    EXPECT_EQ(r.detection.privPass, "priv-secret-2");
    const QString text = ReadFileText(File());
    // The secrets came back intact above, yet their clear text must not be in the file. Both
    // checks are needed, since a pass phrase that was simply not stored would pass this one alone.
    EXPECT_FALSE(text.contains("auth-secret-1"));
    EXPECT_FALSE(text.contains("priv-secret-2"));

    // Clearing a pass phrase deletes what was stored.
    r.detection.authPass.clear();
    // An empty pass phrase removes its own key only. The privacy pass phrase is still set in r and
    // must stay stored.
    WriteDetectionSettings(again, r.detection);
    again.Sync();
    EXPECT_FALSE(again.ValueExists("Snmpv3AuthProtoPass"));
    EXPECT_TRUE(again.ValueExists("Snmpv3PrivProtoPass"));
}

// A change to a value the file already holds (numbers and flags come back
// from it as text) writes nothing: an exit that changed nothing waits for no
// disk. A real change is written.
TEST_F(ShellTest, ValuesTheFileAlreadyHoldsAreNotWrittenAgain) {
    const QString file = QString::fromStdString(m_root.Path()) + "/same.ini";
    // The inode number shows whether the file was written: a write puts a new file in place of the
    // old one, so the number changes even when the text is the same. A file that does not exist
    // gives 0.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(file.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // Every call opens a new registry, so 120 is compared with what was read from the file, where
    // it is text, and not with a number remembered from the last call.
    const auto write = [&](uint32_t width) {
        CClientRegistry registry(file);
        registry.SetDword("Width", width);
        registry.SetString("Url", "https://%ADDR%/");
        // Removing a key that was never stored must not count as a change either, or each call
        // would rewrite the file.
        registry.Remove("NeverStored");
        registry.Sync();
    };
    write(120);
    const ino_t first = inode();
    // Without this check a file that was never created would give 0 both times and pass the
    // comparison below.
    ASSERT_NE(first, ino_t(0));
    write(120);
    EXPECT_EQ(inode(), first) << "rewritten with nothing changed";
    write(121);
    EXPECT_NE(inode(), first);
    EXPECT_TRUE(ReadFileText(file).contains("Width=121"));
}

// The file is written by the registry's own thread: a change reaches it
// without a Sync and without an event loop, a registry that goes writes
// what is left, and a write held up on the disk (here: its lock file held)
// holds up neither reads nor the connection's bookkeeping.
TEST_F(ShellTest, SettingsReachTheFileWithoutHoldingUpTheirCaller) {
    const QString file = QString::fromStdString(m_root.Path()) + "/writer.ini";
    {
        CClientRegistry registry(file);
        registry.SetString("InternetBrowserURL", "https://%ADDR%/");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls the file because nothing announces the write. The loop ends at the first sight of
        // the key or after 30 seconds, and the check that follows tells the two apart.
        while (!ReadFileText(file).contains("InternetBrowserURL=") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ReadFileText(file).contains("InternetBrowserURL=")) << "not written without a Sync";
        // 200 changes and a removal are left pending when the scope ends, with no Sync. The
        // destructor has to write them all: the last value set must be in the file and the removed
        // key gone.
        for (int i = 0; i < 200; ++i) registry.SetDword(QString("Burst%1").arg(i).toUtf8().constData(), i);
        registry.Remove("InternetBrowserURL");
    }
    const QString text = ReadFileText(file);
    EXPECT_TRUE(text.contains("Burst199=199"));
    EXPECT_FALSE(text.contains("InternetBrowserURL="));

    CClientRegistry registry(file);
    EXPECT_EQ(registry.GetDword("Burst0"), 0u);
    // The stored value is itself 0, which could be mistaken for a missing key, so its presence is
    // checked separately.
    EXPECT_TRUE(registry.ValueExists("Burst0"));
    // Holding the settings file's lock stops the writer at the disk for as long as the test likes,
    // without needing a slow disk.
    QLockFile held(file + ".lock");
    ASSERT_TRUE(held.tryLock());
    std::atomic<bool> released{false};
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Lets the write go in the end, whether or not the call below waited for it.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        // Waits until the main thread reports that the call has returned, or for 60 seconds if it
        // is stuck. The predicate makes a notification sent before the wait begins harmless.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
        // Set before the unlock. A call that was held up by the lock can only return after the
        // unlock, and so is sure to find the flag true.
        released = true;
        held.unlock();
    });
    CClientOptions options;
    options.restoreLastConnection = 1;
    WriteLastConnection(registry, options, CLastConnection{"10.1.2.3", 1002, "operator", "s3cret-pass"});
    // Read before done is set. Afterwards the watchdog would raise the flag in any case and it
    // would prove nothing.
    const bool waited = released;
    EXPECT_FALSE(waited) << "the connection's settings waited for the disk";
    EXPECT_EQ(registry.GetString("LastConnectionAddress"), "10.1.2.3");
    EXPECT_EQ(registry.GetDword("LastConnectionPort"), 1002u);
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
    // The lock is free once the watchdog has been joined, so this Sync can finish and the file can
    // be checked. The password was given with restoring switched on, and still must not appear in
    // clear.
    registry.Sync();
    EXPECT_TRUE(ReadFileText(file).contains("LastConnectionAddress=10.1.2.3"));
    EXPECT_FALSE(ReadFileText(file).contains("s3cret-pass"));
}

// Two writers of one file (two clients of one user): each writes only what
// it changed, so neither loses the other's values, and a Sync reads the
// other's back.
TEST_F(ShellTest, SettingsOfAnotherWriterAreKeptAndReadBack) {
    const QString file = QString::fromStdString(m_root.Path()) + "/shared.ini";
    CClientRegistry first(file);
    CClientRegistry second(file);
    first.SetString("Hierarchy", "By type");
    first.Sync();
    second.SetString("Filter", "All units");
    // Writes "Filter" and takes in "Hierarchy", which the other registry stored after this one was
    // opened. Writing its whole set of values instead would have erased that key.
    second.Sync();
    EXPECT_EQ(second.GetString("Hierarchy"), "By type");
    // This registry has nothing new to write; the call is needed only to pick up the other's
    // value.
    first.Sync();
    EXPECT_EQ(first.GetString("Filter"), "All units");
    const QString text = ReadFileText(file);
    EXPECT_TRUE(text.contains("Hierarchy=By type"));
    EXPECT_TRUE(text.contains("Filter=All units"));
}

// What the detection dialog starts from is the stored settings' values (the
// community included, its default when nothing is stored), and what it
// ends with is stored again.
TEST_F(ShellTest, DetectionDialogValuesComeFromTheStoredSettingsAndGoBack) {
    const struct {
        const char* what;
        std::map<std::string, QVariant> stored;
        const char* community;
        int prefsChoice;
        int subnet0;
    } cases[] = {
        {"nothing stored", {}, "kelvas", 0, -1},
        {"a site's community, specific preferences, a subnet",
         {{"DetectCommunity", "site-ro"}, {"DetectType", 1}, {"DetectSubIp1", 10}, {"DetectSubIp2", 1}, {"DetectSubIp3", 2}},
         "site-ro", 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CClientRegistry registry(QString::fromStdString(m_root.Path()) + "/" + QString::number(&c - cases) + ".ini");
        for (const auto& [name, value] : c.stored) {
            if (value.typeId() == QMetaType::QString) registry.SetString(name.c_str(), value.toString());
            else registry.SetDword(name.c_str(), value.toUInt());
        }
        CDetectionSettings d;
        ReadDetectionSettings(registry, d);
        const CAutoDetectValues values = AutoDetectValuesOf(d);
        // The community is a CORBA string, so in() gives the character pointer that the string
        // comparison needs.
        EXPECT_STREQ(values.specific.pref.strCommunityName.in(), c.community);
        EXPECT_EQ(values.prefsChoice, c.prefsChoice);
        EXPECT_EQ(values.subnet[0], c.subnet0);
    }

    // The dialog's values, "none" protocols and pass phrases included, come back.
    CDetectionSettings d;
    // Follows the values all the way round: dialog values into settings, settings into the file, a
    // fresh registry back into settings, and those into dialog values again. Fields not touched
    // here keep what the defaults gave.
    CAutoDetectValues used = AutoDetectValuesOf(d);
    used.specific.pref.strCommunityName = "scan-ro";
    // -1 is a choice of its own, "none", and must come back as -1, neither replaced by a default
    // protocol nor turned into a large unsigned number.
    used.specific.pref.lAuthProtocol = -1;
    used.specific.pref.lSnmpVersion = 3;
    used.specific.authPass = "auth-pass-1";
    used.timeoutMs = 900;
    StoreAutoDetectValues(used, d);
    WriteDetectionSettings(Registry(), d);
    Registry().Sync();
    CClientRegistry again(File());
    CDetectionSettings r;
    ReadDetectionSettings(again, r);
    const CAutoDetectValues back = AutoDetectValuesOf(r);
    EXPECT_STREQ(back.specific.pref.strCommunityName.in(), "scan-ro");
    EXPECT_EQ(back.specific.pref.lAuthProtocol, -1);
    EXPECT_EQ(back.specific.pref.lSnmpVersion, 3);
    EXPECT_EQ(back.specific.authPass, "auth-pass-1");
    EXPECT_EQ(back.timeoutMs, 900);
}

TEST_F(ShellTest, AddressListKeepsOneUpperCaseEntryNewestFirst) {
    std::vector<QString> list;
    AddRecentAddress(list, "gateway.example");
    AddRecentAddress(list, "10.1.1.1");
    // Differs from the first entry only in case, so it replaces that entry and moves to the front,
    // leaving two entries and not three.
    AddRecentAddress(list, "Gateway.Example");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "GATEWAY.EXAMPLE");
    EXPECT_EQ(list[1], "10.1.1.1");
    std::vector<QString> searches;
    // Searches, unlike addresses, are told apart by case: "abc" and "ABC" both stay.
    AddRecentSearch(searches, "abc");
    AddRecentSearch(searches, "ABC");
    EXPECT_EQ(searches.size(), 2u);
}

TEST_F(ShellTest, LastConnectionKeepsThePasswordProtectedAndOnlyWhenRemembered) {
    CClientOptions& o = ClientOptions();
    o.restoreLastConnection = 1;
    WriteLastConnection(Registry(), o, {"srv-a", 11002, "demo", "p4ss-w0rd-xyz"});
    EXPECT_FALSE(ReadFileText(File()).contains("p4ss-w0rd-xyz"));
    CLastConnection last;
    ASSERT_TRUE(LoadStartupConnection(Registry(), o, last));
    EXPECT_EQ(last.address, "srv-a");
    EXPECT_EQ(last.port, 11002u);
    EXPECT_EQ(last.userName, "demo");
    EXPECT_EQ(last.password, "p4ss-w0rd-xyz");

    // "Remember" off: the stored password goes, nothing is restored.
    o.restoreLastConnection = 0;
    // Writing with restoring switched off does more than skip the new password: it also deletes
    // the one stored by the call above, so no old secret outlives the choice.
    WriteLastConnection(Registry(), o, {"srv-b", 11002, "demo", "other-secret"});
    EXPECT_FALSE(Registry().ValueExists("LastConnectionPassword"));
    EXPECT_FALSE(ReadLastConnection(Registry(), o, last));

    // A clear value written by an older client is read as it is.
    Registry().SetString("LastConnectionPassword", "legacy-plain");
    // Restoring is still switched off here, yet the read succeeds. It is the presence of a stored
    // password that decides, not the option, which is why the write above has to delete it.
    ASSERT_TRUE(ReadLastConnection(Registry(), o, last));
    EXPECT_EQ(last.password, "legacy-plain");
}

TEST_F(ShellTest, LocalModeUsesItsOwnValuesForTheFirstConnectionOnly) {
    CClientOptions& o = ClientOptions();
    o.localMode = true;
    o.restoreLastConnection = 1;
    // In local mode the first connection goes under the "LastLocalConnection" keys, so a local
    // session does not overwrite the user name kept for remote servers.
    WriteLastConnection(Registry(), o, {"127.0.0.1", 1002, "local-user", "secret-1"});
    EXPECT_EQ(Registry().GetString("LastLocalConnectionUsername"), "local-user");
    EXPECT_FALSE(Registry().ValueExists("LastConnectionUsername"));
    // From here on the write uses the general keys, although local mode is still on. The read at
    // the end nevertheless returns "local-user", so reading goes by local mode even after the
    // first connection.
    o.firstConnection = false;
    WriteLastConnection(Registry(), o, {"10.0.0.9", 1002, "remote-user", "secret-2"});
    EXPECT_EQ(Registry().GetString("LastConnectionUsername"), "remote-user");
    CLastConnection last;
    ASSERT_TRUE(ReadLastConnection(Registry(), o, last));
    EXPECT_EQ(last.userName, "local-user");
}

TEST_F(ShellTest, LocalArgumentAndHelpTopics) {
    // The match is on the beginning of an argument, so "-localhost" counts and "x-local" does not.
    // The first argument is skipped as the program name.
    const struct {
        QStringList args;
        bool local;
    } args[] = {
        {{"client", "-local"}, true},
        {{"client", "-localhost"}, true},
        {{"client", "x-local"}, false},
        {{"-local"}, false},  // the program name does not count
    };
    for (const auto& a : args) EXPECT_EQ(HasLocalArgument(a.args), a.local) << a.args.join(' ').toStdString();
    // Topics are numbered from 0x20000: that base plus 4 gives topic 4, and the base itself gives
    // 0. A plain 0 is not an offset from the base and falls back to topic 1.
    EXPECT_EQ(HelpTopicFor(0x20000 + 4), 4);
    EXPECT_EQ(HelpTopicFor(0x20000), 0);
    EXPECT_EQ(HelpTopicFor(0), 1);
}

// --- dialogs -----------------------------------------------------------------

TEST_F(ShellTest, ConnectDialogChecksAddressAndPort) {
    CShellPrompter prompter;
    CLogonSystemManagerDlg dialog({"127.0.0.1"}, 1002, true, prompter);
    EXPECT_TRUE(dialog.m_addressRow);
    EXPECT_EQ(dialog.AdvancedButton()->text(), "Advanced>>");
    // The dialog has not been shown, so isVisible() would be false for every child. isVisibleTo()
    // asks whether the field would appear once the dialog does.
    EXPECT_FALSE(dialog.PortEdit()->isVisibleTo(&dialog));
    dialog.OnAdvanced();
    EXPECT_EQ(dialog.AdvancedButton()->text(), "Advanced<<");
    EXPECT_TRUE(dialog.PortEdit()->isVisibleTo(&dialog));

    // Just below the range, just above it, and not a number. A refused accept leaves the dialog
    // open with its result unchanged, so the same dialog can be used for the next try.
    for (const char* bad : {"0", "65536", "port"}) {
        dialog.PortEdit()->setText(bad);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << bad;
    }
    EXPECT_TRUE(prompter.Asked("Please enter an integer between 1 and 65535."));
    // The port is now the highest one allowed, so only the empty address can be the reason for the
    // next refusal.
    dialog.PortEdit()->setText("65535");
    dialog.AddressBox()->setEditText("");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prompter.texts.back(), "Please specify a valid address to contact the System Manager.");
    EXPECT_EQ(prompter.captions.back(), "Missing information");
    dialog.AddressBox()->setEditText("fleet.example");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_address, "fleet.example");
    EXPECT_EQ(dialog.m_port, 65535u);
    // Accepting hid the dialog; it is shown again just for the picture.
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    SaveScreenshot(dialog, FW_SCREENSHOT_DIR, "connect_dialog");
}

TEST_F(ShellTest, ConnectDialogInLocalModeHidesTheAddressBeforeTheFirstConnection) {
    CShellPrompter prompter;
    ClientOptions().localMode = true;
    CLogonSystemManagerDlg first({"10.0.0.1"}, 1002, true, prompter);
    EXPECT_FALSE(first.m_addressRow);
    EXPECT_FALSE(first.AddressBox()->isVisibleTo(&first));
    first.accept();
    EXPECT_EQ(first.m_address, "127.0.0.1");
    CLogonSystemManagerDlg later({"10.0.0.1"}, 1002, false, prompter);
    EXPECT_TRUE(later.m_addressRow);
}

TEST_F(ShellTest, ViewOptionsSelectMacForAnUnknownValue) {
    // No button stands for 5, so the dialog checks button 0. Accepting then turns the unknown
    // value into a valid one.
    ClientOptions().viewOption = 5;
    CViewOptionDlg dialog;
    EXPECT_TRUE(dialog.DisplayButton(0)->isChecked());
    dialog.accept();
    EXPECT_EQ(dialog.m_displayName, 0);
    ClientOptions().viewOption = 2;
    // The stored option is read when a dialog is built, so the changed value needs a new dialog.
    CViewOptionDlg ip;
    EXPECT_TRUE(ip.DisplayButton(2)->isChecked());
    ip.DisplayButton(3)->setChecked(true);
    ip.accept();
    EXPECT_EQ(ip.m_displayName, 3);
}

TEST_F(ShellTest, PasswordDialogRefusesShortMismatchedAndUnconfirmedBlankPasswords) {
    CShellPrompter prompter;
    {
        CPasswordDlg dialog(false, 8, nullptr, prompter);
        EXPECT_EQ(dialog.windowTitle(), "Set password");
        EXPECT_FALSE(dialog.OldEdit()->isEnabled());
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        // Any typed text enables OK, even 7 characters where 8 are required. The length is judged
        // only on accept, so that the user gets a message and not just a dead button.
        dialog.NewEdit()->setText("7chars!");
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        // The two fields agree, so the length is the only thing that can be refused here. The next
        // pair is long enough and differs only in the case of one letter, which tests the
        // comparison alone.
        dialog.ConfirmEdit()->setText("7chars!");
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(prompter.texts.back(), "Password must be at least 8 characters.");
        dialog.NewEdit()->setText("longer-one");
        dialog.ConfirmEdit()->setText("Longer-one");
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(prompter.texts.back(), "Please enter the same password in the two fields.");
        EXPECT_EQ(prompter.captions.back(), "Password error");
        dialog.ConfirmEdit()->setText("longer-one");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_newPassword, "longer-one");
    }
    {
        // A minimum length of 0 permits a blank password, but only after a question. Answering No
        // keeps the dialog open; Yes accepts the same empty fields.
        CPasswordDlg blank(true, 0, "fwadmin", prompter);
        EXPECT_EQ(blank.windowTitle(), "Set password - fwadmin");
        EXPECT_TRUE(blank.OldEdit()->isEnabled());
        prompter.answer = CPrompter::kAnswerNo;
        blank.accept();
        EXPECT_NE(blank.result(), QDialog::Accepted);
        EXPECT_EQ(prompter.texts.back(), "Do you wish to set a blank password for this user?");
        prompter.answer = CPrompter::kAnswerYes;
        blank.accept();
        EXPECT_EQ(blank.result(), QDialog::Accepted);
    }
}

TEST_F(ShellTest, PollingDialogKeepsMinutesInRange) {
    CShellPrompter prompter;
    CPollingConfigDlg dialog(prompter);
    dialog.m_automatic = false;
    dialog.m_minutes = 10;
    // Queued before open() but run only when ServeUntil serves events, by which time the dialog is
    // open and its fields are filled from the two members set above.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_FALSE(dialog.MinutesEdit()->isEnabled());
        dialog.AutomaticBox()->click();
        EXPECT_TRUE(dialog.MinutesEdit()->isEnabled());
        // One past the 1440 minutes of a day. The refusal leaves the dialog open, which is why the
        // second accept can still end it.
        dialog.MinutesEdit()->setText("1441");
        dialog.accept();
        EXPECT_TRUE(prompter.Asked("Please enter an integer between 1 and 1440."));
        dialog.MinutesEdit()->setText("1440");
        dialog.accept();
    });
    int result = -1;
    // finished delivers 0 or 1, so -1 can stand for "not ended yet" in the wait below.
    QObject::connect(&dialog, &QDialog::finished, [&result](int r) { result = r; });
    dialog.open();
    ASSERT_TRUE(fwtest::ServeUntil([&result] { return result != -1; }));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(dialog.m_automatic);
    EXPECT_EQ(dialog.m_minutes, 1440u);
}

TEST_F(ShellTest, SettingsDialogBrowsesFromTheStoredFolderAndResetsDefaults) {
    CShellPrompter prompter;
    ClientOptions().telnetCommandLine = "/opt/term/bin/ssh";
    CSettingsDlg dialog(prompter);
    prompter.fileAnswer = "/usr/bin/telnet";
    dialog.OnBrowseTelnet();
    ASSERT_EQ(prompter.fileDirs.size(), 1u);
    // Browsing starts in the folder of the program now set, here the path without its last part
    // "ssh".
    EXPECT_EQ(prompter.fileDirs[0], "/opt/term/bin");
    EXPECT_EQ(prompter.fileCaptions[0], "Select Telnet Client");
    EXPECT_EQ(dialog.m_telnetCommandLine, "/usr/bin/telnet");
    // An empty answer is a cancelled file dialog, which must leave the browser command as it was.
    prompter.fileAnswer.clear();
    dialog.OnBrowseBrowser();
    EXPECT_EQ(dialog.m_browserCommandLine, ClientOptions().browserCommandLine);

    // Resetting asks first: No keeps the program just chosen, Yes brings back the default program
    // and its parameters.
    prompter.answer = CPrompter::kAnswerNo;
    dialog.OnDefaultTelnet();
    EXPECT_EQ(dialog.m_telnetCommandLine, "/usr/bin/telnet");
    prompter.answer = CPrompter::kAnswerYes;
    dialog.OnDefaultTelnet();
    EXPECT_EQ(prompter.captions.back(), "Reset telnet parameters");
    dialog.accept();
    EXPECT_EQ(dialog.m_telnetCommandLine, CClientOptions::DefaultTelnetCommandLine());
    EXPECT_EQ(dialog.m_telnetParameters, "%ADDR%");
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    SaveScreenshot(dialog, FW_SCREENSHOT_DIR, "settings_dialog");
}

TEST_F(ShellTest, SmallDialogsShowTheirTexts) {
    CServerInfoDlg none("srv", "3.2.0", 0);
    EXPECT_EQ(none.MibPackText(), "<none>");
    CServerInfoDlg pack("srv", "3.2.0", 7);
    EXPECT_EQ(pack.MibPackText(), "7");
    const std::vector<QString> lines = {"02005EA1E001 : Success ", QString(300, 'x')};
    CMessageLogDlg log("SaveRunningConfiguration", lines);
    ASSERT_EQ(log.List()->count(), 2);
    // The line of 300 characters must be kept in full, not cut to a fixed buffer's length.
    EXPECT_EQ(log.List()->item(1)->text().size(), 300);
    EXPECT_EQ(log.findChild<QLabel*>("title")->text(), "SaveRunningConfiguration");
    CAboutDlg about;
    EXPECT_FALSE(about.VersionText().isEmpty());
}

TEST_F(ShellTest, TreeItemMenuCopyKeepsStructureStateAndIds) {
    QMenu source;
    source.addAction("&Refresh")->setData(32785);
    QAction* off = source.addAction("&Delete");
    off->setData(32806);
    off->setEnabled(false);
    source.addSeparator();
    QMenu* actions = source.addMenu("&Actions");
    actions->addAction("Reboot")->setData(32793);
    QMenu* files = source.addMenu("Co&nfiguration File");
    files->addAction("&Save to XML...")->setData(32860);
    // A submenu is greyed through the action that opens it, which is separate from its entries'
    // own state. The copy has to carry this over as well as the state of plain actions.
    files->menuAction()->setEnabled(false);
    QMenu copy;
    std::vector<int> chosen;
    // The copied actions do not trigger the originals: they pass the id stored in the source
    // action's data to this callback. Triggering "Reboot" and then "&Refresh" therefore yields
    // 32793, 32785.
    CopyMenu(source, copy, [&](int id) { chosen.push_back(id); });
    const QList<QAction*> items = copy.actions();
    ASSERT_EQ(items.size(), 5);
    // A greyed submenu stays greyed.
    EXPECT_TRUE(items[3]->isEnabled());
    EXPECT_FALSE(items[4]->isEnabled());
    EXPECT_EQ(items[0]->text(), "&Refresh");
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isSeparator());
    ASSERT_NE(items[3]->menu(), nullptr);
    EXPECT_EQ(items[3]->text(), "&Actions");
    ASSERT_EQ(items[3]->menu()->actions().size(), 1);
    items[3]->menu()->actions()[0]->trigger();
    items[0]->trigger();
    EXPECT_EQ(chosen, (std::vector<int>{32793, 32785}));
}

// --- exceptions ----------------------------------------------------------------

TEST_F(ShellTest, CorbaExceptionTextAndBoundedCopy) {
    const CCorbaException comm{CORBA::COMM_FAILURE()};
    EXPECT_TRUE(comm.IsSystem());
    EXPECT_EQ(CorbaErrorText(comm), "IDL:omg.org/CORBA/COMM_FAILURE:1.0");
    char buffer[10];
    // The buffer holds 10 characters, so 9 of the text are copied and the last place goes to the
    // terminator: "IDL:omg.o".
    GetErrorMessage(comm, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "IDL:omg.o");
    // omniORB's fatal exception is not a CORBA exception and has no repository id, so its text is
    // built from the class name and the message.
    const CCorbaException fatal{omniORB::fatalException("orb.cc", 1, "no memory")};
    EXPECT_TRUE(fatal.IsFatal());
    EXPECT_EQ(CorbaErrorText(fatal), "omniORB::fatalException:no memory");
}

TEST_F(ShellTest, ExceptionSafeDialogRethrowsToItsCaller) {
    CCorbaExceptionSafeDialog dialog;
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&result](int r) { result = r; });
    // The exception is parked in the dialog and only ends it. Qt does not support exceptions
    // passing through its event loop, so the throw is left to ThrowPending(), which the caller
    // runs once the dialog has finished.
    QTimer::singleShot(0, &dialog, [&] { dialog.EndWithException(CCorbaException(CORBA::TRANSIENT()), 0); });
    dialog.open();
    ASSERT_TRUE(fwtest::ServeUntil([&result] { return result != -1; }));
    CCorbaException* caught = nullptr;
    try {
        dialog.ThrowPending();
    } catch (CCorbaException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(CorbaErrorText(*caught), "IDL:omg.org/CORBA/TRANSIENT:1.0");
    // The exception is thrown as a pointer, so whoever catches it must release it.
    caught->Delete();
    // Without an exception the dialog's own result comes back.
    result = -1;
    QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
    dialog.open();
    ASSERT_TRUE(fwtest::ServeUntil([&result] { return result != -1; }));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dialog.HasPendingException());
}

// --- application and main frame ------------------------------------------------

class ShellAppTest : public ShellTest {
protected:
    // Starts a real application object on the fixture's registry, with dialogs run by the script
    // in place of a modal loop. With automation set, start-up does not open the connect dialog, so
    // tests that count dialogs or call commands begin from zero. Values a test wants read at
    // start-up must be in the registry before this call.
    void Start(bool automation = false) {
        m_app = std::make_unique<CFleetwardenClientApp>(m_prompter, Registry());
        m_app->SetDialogRunner([this](QDialog& d) { return m_script.Run(d); });
        CFleetwardenClientApp::Options options;
        options.orb = Orb().orb.in();
        options.poa = Orb().poa.in();
        options.automation = automation;
        ASSERT_TRUE(m_app->InitInstance({"fleetwarden-client"}, options));
    }
    // The application refers to the prompter, the script and the registry, and writes its settings
    // as it goes, so it is destroyed while all of them still exist.
    void TearDown() override { m_app.reset(); }

    CShellPrompter m_prompter;
    CDialogScript m_script;
    std::unique_ptr<CFleetwardenClientApp> m_app;
};

TEST_F(ShellAppTest, FirstStartOffersTheConnectDialogWithTheLocalAddress) {
    Start();
    EXPECT_EQ(m_script.connectDialogs, 1);
    EXPECT_EQ(m_script.offeredAddresses, QStringList{"127.0.0.1"});
    EXPECT_EQ(m_script.offeredPort, "1002");
    EXPECT_TRUE(m_app->GetPollingManager()->IsEnabled());
    EXPECT_EQ(m_app->GetPollingManager()->GetPeriod(), 10);
    EXPECT_FALSE(m_app->IsConnectInProgress());
}

TEST_F(ShellAppTest, ConnectDialogOffersTheLastPortAndUserUsed) {
    CClientOptions& o = ClientOptions();
    // Restoring is left at its default, so address, port and user are kept but the password is
    // not. The dialog can then offer 11002 and "demo" with an empty password field.
    WriteLastConnection(Registry(), o, {"srv-a", 11002, "demo", "not-remembered"});
    Start();
    EXPECT_EQ(m_script.connectDialogs, 1);
    EXPECT_EQ(m_script.offeredPort, "11002");
    EXPECT_EQ(m_script.offeredUser, "demo");
    EXPECT_EQ(m_script.offeredPassword, "");
}

TEST_F(ShellAppTest, UntickingRestoreRemovesTheSavedPasswordAtOnce) {
    Start(true);
    CClientOptions& o = ClientOptions();
    o.restoreLastConnection = 1;
    WriteLastConnection(Registry(), o, {"srv-a", 11002, "demo", "p4ss-w0rd-xyz"});
    // Switching local mode on for one write fills the second set of keys, so that both passwords
    // exist before the option is cleared.
    o.localMode = true;
    WriteLastConnection(Registry(), o, {"127.0.0.1", 1002, "local-user", "secret-1"});
    o.localMode = false;
    ASSERT_TRUE(Registry().ValueExists("LastConnectionPassword"));
    ASSERT_TRUE(Registry().ValueExists("LastLocalConnectionPassword"));
    m_script.other = [](QDialog& d) {
        if (auto* settings = qobject_cast<CSettingsDlg*>(&d)) settings->findChild<QCheckBox*>("restore")->setChecked(false);
        d.accept();
        return d.result();
    };
    // Local mode is off again by now, yet both passwords must go. They go at once, although the
    // other values of this dialog wait for the program's end. The user name is no secret and
    // stays.
    m_app->OnSettings();
    EXPECT_EQ(o.restoreLastConnection, 0);
    EXPECT_FALSE(Registry().ValueExists("LastConnectionPassword"));
    EXPECT_FALSE(Registry().ValueExists("LastLocalConnectionPassword"));
    EXPECT_EQ(Registry().GetString("LastConnectionUsername"), "demo");
}

// The hook runs inside the first OnConnect, while its dialog is open, and calls OnConnect again.
// If the second call opened a dialog, the count would be 2.
TEST_F(ShellAppTest, SecondConnectWhileTheDialogIsOpenDoesNothing) {
    Start(true);
    m_script.whileConnectOpen = [this] {
        m_script.whileConnectOpen = nullptr;
        m_app->OnConnect();
    };
    m_app->OnConnect();
    EXPECT_EQ(m_script.connectDialogs, 1);
}

TEST_F(ShellAppTest, CommandsWithoutAConnectionTakeTheirDialogsValues) {
    Start(true);
    m_script.other = [](QDialog& d) {
        if (auto* view = qobject_cast<CViewOptionDlg*>(&d)) {
            view->DisplayButton(1)->setChecked(true);
        } else if (auto* polling = qobject_cast<CPollingConfigDlg*>(&d)) {
            // accept() would take the values from the dialog's controls, so the script sets the
            // members directly and returns Accepted itself without calling it.
            polling->m_automatic = false;
            polling->m_minutes = 25;
            return int(QDialog::Accepted);
        } else if (auto* settings = qobject_cast<CSettingsDlg*>(&d)) {
            settings->findChild<QLineEdit*>("browserUrl")->setText("https://%ADDR%/index.html");
            settings->findChild<QCheckBox*>("restore")->setChecked(true);
        }
        d.accept();
        return d.result();
    };
    m_app->OnViewOptions();
    EXPECT_EQ(ClientOptions().viewOption, 1);
    m_app->OnSettings();
    EXPECT_EQ(ClientOptions().browserUrl, "https://%ADDR%/index.html");
    EXPECT_EQ(ClientOptions().restoreLastConnection, 1);
    // Nothing reaches the file before the program ends.
    EXPECT_FALSE(Registry().ValueExists("InternetBrowserURL"));
    m_app->OnPolling();
    EXPECT_EQ(ClientOptions().pollingState, 0);
    EXPECT_EQ(ClientOptions().pollingTime, 25);
    EXPECT_FALSE(m_app->GetPollingManager()->IsEnabled());
    // Destroying the application is the program's end as far as settings go; the registry belongs
    // to the fixture and can be asked afterwards.
    m_app.reset();
    EXPECT_EQ(Registry().GetString("InternetBrowserURL"), "https://%ADDR%/index.html");
    EXPECT_EQ(Registry().GetDword("FWEPollingState"), 0u);
    EXPECT_EQ(Registry().GetDword("FWEPollingTime"), 25u);
    EXPECT_EQ(Registry().GetDword("ViewOption"), 1u);
}

// A period set in milliseconds is what the Polling dialog shows, and it
// holds through OK until the operator types a period (in minutes).
TEST_F(ShellAppTest, PollingPeriodInMillisecondsIsShownAndHoldsUntilAPeriodIsTyped) {
    Registry().SetDword("FWEPollingIntervalMs", 15000);
    Registry().Sync();
    Start(true);
    CCollectionPollingManager& polling = *m_app->GetPollingManager();
    // The time left is in whole seconds and the clock may tick between start and check, so a
    // difference of one is allowed. 15000 ms gives 15.
    EXPECT_NEAR(polling.GetSecondsToNextPoll(std::time(nullptr)), 15, 1);
    const struct {
        const char* name;
        QString typed; // empty: OK on what the dialog shows
        QString shown;
        QString unit;
        int period;
    } cases[] = {
        {"OK on the period shown", "", "15", "seconds", 15},
        {"OK again", "", "15", "seconds", 15},
        {"3 typed", "3", "15", "seconds", 180},
        {"then shown in minutes", "", "3", "minutes", 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown, unit;
        m_script.other = [&](QDialog& d) {
            auto* dialog = qobject_cast<CPollingConfigDlg*>(&d);
            if (dialog == nullptr) return int(QDialog::Rejected);
            // The script runs in place of the normal opening of the dialog, so the fields have to
            // be filled by hand before they are read.
            dialog->ShowValues();
            dialog->show();
            shown = dialog->MinutesEdit()->text();
            unit = dialog->UnitLabel()->text();
            if (!c.typed.isEmpty()) {
                dialog->activateWindow();
                dialog->MinutesEdit()->setFocus();
                dialog->MinutesEdit()->selectAll();
                // The digits are sent as key presses, as an operator would type them, since it is
                // typing that turns the period into minutes. A digit's key code is Key_0 plus its
                // value, so '3' gives Key_3.
                for (QChar digit : c.typed) fwtest::QueueKey(*dialog->MinutesEdit(), Qt::Key_0 + digit.digitValue(), digit);
                fwtest::FlushWindowSystemInput();
                EXPECT_EQ(dialog->MinutesEdit()->text(), c.typed);
                EXPECT_EQ(dialog->UnitLabel()->text(), "minutes");
            }
            if (&c == &cases[0]) SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, "polling_dialog");
            fwtest::QueueClick(*dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
            fwtest::FlushWindowSystemInput();
            return dialog->result();
        };
        m_app->OnPolling();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(unit, c.unit);
        EXPECT_NEAR(polling.GetSecondsToNextPoll(std::time(nullptr)), c.period, 1);
    }
    m_app.reset();
    // The typed period replaces the one in milliseconds. If the old key stayed, the next start
    // would go back to 15 seconds.
    EXPECT_FALSE(Registry().ValueExists("FWEPollingIntervalMs"));
    EXPECT_EQ(Registry().GetDword("FWEPollingTime"), 3u);
}

// The log of writes shows every line whole: the window widens for a line
// longer than its width, up to the screen's; a longer one wraps.
TEST_F(ShellAppTest, TheWriteLogShowsLongLinesWhole) {
    Start(true);
    CMainFrame* frame = m_app->GetMainFrame();
    frame->show();
    // The first text is a little wider than the log's initial window and should fit once that has
    // grown. The second adds 4000 characters, more than a screen's width can hold, so it has to
    // wrap.
    const QString wider = "Writing the SIP settings of unit 02005EA10002: failed:" + QString(" no answer").repeated(3);
    const QString wraps = "Writing the STUN settings of unit 02005EA10003: failed:" + QString(" no answer").repeated(400);
    frame->LogWriteOutcome(wider);
    frame->LogWriteOutcome(wraps);
    auto* log = frame->findChild<CMessageLogDlg*>("writeLog");
    ASSERT_NE(log, nullptr);
    QListWidget* list = log->List();
    const int line = list->fontMetrics().lineSpacing();
    // A row is whole when its rectangle ends inside the viewport and the text, wrapped to that
    // rectangle's width, fits into it. The height of 1 << 20 is merely room enough not to limit
    // the measurement.
    const auto whole = [list](int row) {
        const QRect shown = list->visualItemRect(list->item(row));
        const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, shown.width(), 1 << 20), Qt::TextWordWrap,
                                                             list->item(row)->text());
        return shown.right() <= list->viewport()->width() && needed.width() <= shown.width() &&
               needed.height() <= shown.height();
    };
    // Widening and laying out happen as events are served, so the condition is waited for and not
    // checked once.
    EXPECT_TRUE(fwtest::ServeUntil([&] { return whole(0) && whole(1); }));
    // Being whole is not enough: this line could also fit by wrapping. A height below two lines
    // proves that the window grew instead, and the check after it proves the reverse for the long
    // line.
    EXPECT_LT(list->visualItemRect(list->item(0)).height(), 2 * line) << "the window did not widen";
    EXPECT_GT(list->visualItemRect(list->item(1)).height(), 2 * line) << "the line did not wrap";
    SaveScreenshot(*log, FW_SCREENSHOT_DIR, "write_outcome_log");
}

TEST_F(ShellAppTest, GridRowIndexWidthGoesToTheGridsAndBack) {
    Registry().SetDword("GridIndexColumnWidth", 80);
    Registry().Sync();
    Start(true);
    EXPECT_EQ(CTableEditModel::GetIndexColumnWidth(), 80);
    // Changes the width the way a grid would while the program runs; the application must pick up
    // 120 from the model when it ends, not write back the 80 it started with.
    CTableEditModel::SetIndexColumnWidth(120);
    m_app.reset();
    EXPECT_EQ(Registry().GetDword("GridIndexColumnWidth"), 120u);
    // The width is static in the model and outlives the application, so it is put back for the
    // tests that follow.
    CTableEditModel::SetIndexColumnWidth(50);
}

TEST_F(ShellAppTest, ClearingTheMibCacheRemovesOnlyModuleFiles) {
    Start(true);
    // One folder per server.
    QDir().mkpath(MibCacheDir() + "/demo_1002");
    // Three module files, one of them in a server's folder, and one file that is not a module. The
    // files are empty: the name's ending decides, not the content.
    for (const char* name : {"VANTRELIX-MIB.arc", "SNMPv2-SMI.arc", "notes.txt", "demo_1002/IF-MIB.arc"}) {
        QFile f(MibCacheDir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    m_app->OnClearMibCache();
    EXPECT_EQ(QDir(MibCacheDir()).entryList(QDir::Files), QStringList{"notes.txt"});
    EXPECT_TRUE(QDir(MibCacheDir() + "/demo_1002").entryList(QDir::Files).isEmpty());
    // The operator is told what happened, also when there was nothing.
    ASSERT_EQ(m_prompter.texts.size(), 1u);
    // rfind with position 0 asks whether the text begins with this. What follows is the folder,
    // which differs from run to run.
    EXPECT_EQ(m_prompter.texts[0].rfind("The MIB cache was cleared (3 file(s) removed from ", 0), 0u)
        << m_prompter.texts[0];
    EXPECT_EQ(m_prompter.captions[0], "Clear MIB Cache");
    // With the whole folder gone the second clear has nothing to search, and must report 0 files
    // and not fail or stay silent.
    QDir(MibCacheDir()).removeRecursively();
    m_app->OnClearMibCache();
    ASSERT_EQ(m_prompter.texts.size(), 2u);
    EXPECT_EQ(m_prompter.texts[1].rfind("The MIB cache was cleared (0 file(s) removed", 0), 0u) << m_prompter.texts[1];
}

TEST_F(ShellAppTest, HelpOpensTheReadmeWithTheSystemsViewerOrSaysWhereItIs) {
    Start(true);
    // A build-tree run finds the README of its source tree.
    const QString readme = CFleetwardenClientApp::FindDocumentation();
    ASSERT_TRUE(readme.endsWith("/README.md")) << readme.toStdString();
    std::vector<QUrl> opened;
    for (const bool viewerWorks : {true, false}) {
        SCOPED_TRACE(viewerWorks ? "viewer opens it" : "no viewer");
        m_prompter.texts.clear();
        m_app->SetUrlOpener([&](const QUrl& url) {
            opened.push_back(url);
            return viewerWorks;
        });
        m_app->GetMainFrame()->GetAction(kIdHelpContents)->trigger();
        // The list is not cleared between rounds, so it holds one address after the first and two
        // after the second. The opener is tried in both; only its false answer brings up the
        // message.
        ASSERT_EQ(opened.size(), viewerWorks ? 1u : 2u);
        EXPECT_EQ(opened.back(), QUrl::fromLocalFile(readme));
        if (viewerWorks) {
            EXPECT_TRUE(m_prompter.texts.empty());
        } else {
            ASSERT_EQ(m_prompter.texts.size(), 1u);
            EXPECT_TRUE(m_prompter.Asked("Cannot display documentation file."));
            EXPECT_TRUE(m_prompter.Asked("The documentation is " + readme.toStdString()));
        }
    }
}

TEST_F(ShellAppTest, WithoutAConnectionTheWindowSaysHowToConnect) {
    Start(true);
    CMainFrame* frame = m_app->GetMainFrame();
    frame->resize(900, 560);
    QLabel* empty = frame->GetEmptyState();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QString("Not connected \u2014 File > Connect"));
    // The label covers the whole area where the pages would be, also after the resize above.
    EXPECT_EQ(empty->geometry(), frame->GetMdiArea()->viewport()->rect());
    SaveScreenshot(*frame, FW_SCREENSHOT_DIR, "main_window_not_connected");
    // The commands that need a connection wait for one.
    for (int command : {kIdRefresh, kIdRefreshTree, kIdClearOidsCache, kIdNewWindow}) {
        EXPECT_FALSE(frame->GetAction(command)->isEnabled()) << command;
    }
    EXPECT_EQ(frame->GetAction(kIdRefresh)->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST_F(ShellAppTest, ProgressBarFollowsStartStepAndEnd) {
    Start(true);
    CMainFrame* frame = m_app->GetMainFrame();
    QProgressBar* bar = frame->GetProgress();
    // A step or an end without a start must change nothing. -1 is what a QProgressBar reports
    // before a value has been set.
    frame->OnProgressStep();
    frame->OnProgressEnd();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->value(), -1);
    frame->OnProgressStart(4);
    frame->OnProgressStep();
    frame->OnProgressStep();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 2);
    // A start without an end before it begins again from 0 with the new maximum.
    frame->OnProgressStart(9);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->maximum(), 9);
    // A fleet past 16 bits counts to its end.
    frame->OnProgressStart(100006);
    EXPECT_EQ(bar->maximum(), 100006);
    frame->OnProgressEnd();
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(ShellAppTest, PlacementAndBarsOutliveTheRun) {
    Start(true);
    CMainFrame* frame = m_app->GetMainFrame();
    // Within the test's screen (800x600), where it comes back unmoved.
    frame->setGeometry(40, 50, 700, 500);
    frame->GetAction(kIdStatusBar)->trigger();
    EXPECT_FALSE(frame->statusBar()->isVisible());
    m_app.reset();
    EXPECT_EQ(Registry().GetDword("MainMax"), 0u);
    EXPECT_EQ(Registry().GetDword("MainCx"), 700u);
    EXPECT_EQ(Registry().GetDword("ViewStatusBar"), 0u);
    EXPECT_EQ(Registry().GetDword("ToolBarsMain"), 1u);

    // A second application on the same registry, which must rebuild its window from what the first
    // one wrote when it was destroyed.
    Start(true);
    frame = m_app->GetMainFrame();
    EXPECT_EQ(frame->geometry(), QRect(40, 50, 700, 500));
    EXPECT_FALSE(frame->statusBar()->isVisible());
    EXPECT_TRUE(frame->GetMainToolBar()->isVisible());
    // No connection window: the view toolbar stays hidden.
    EXPECT_FALSE(frame->GetViewToolBar()->isVisible());

    // Hidden through the bars' own menu (right click on a bar): the View
    // menu's mark and the saved value follow.
    frame->GetMainToolBar()->toggleViewAction()->trigger();
    EXPECT_FALSE(frame->GetMainToolBar()->isVisible());
    EXPECT_FALSE(frame->GetAction(kIdToolbarMain)->isChecked());
    m_app.reset();
    EXPECT_EQ(Registry().GetDword("ToolBarsMain"), 0u);
}

TEST_F(ShellAppTest, ActivationWithoutAConnectionKeepsThePatternUntilTheDialogEnds) {
    Start(true);
    std::vector<QString> seenPending;
    m_script.whileConnectOpen = [&] { seenPending.push_back(m_app->GetPendingSelection()); };
    // The pattern is handed over as a heap object and the test does not delete it. With no
    // connection it is parked, which the hook sees while the connect dialog is open, and it is
    // dropped when that dialog ends without connecting.
    m_app->ActivateFromAutomation(new QString("02005EA1*"));
    ASSERT_EQ(seenPending.size(), 1u);
    EXPECT_EQ(seenPending[0], "02005EA1*");
    EXPECT_TRUE(m_app->GetPendingSelection().isEmpty());
}

TEST_F(ShellAppTest, AutomationSocketHandsThePatternToTheApplication) {
    Start(true);
    std::vector<QString> received;
    // The callback owns the string and must delete it. An activation without a pattern arrives as
    // a null pointer, not as an empty string.
    CComApplicationEntryPoint entry([&](QString* p) {
        received.push_back(p ? *p : QString("<null>"));
        delete p;
    }, [] { return 4242L; });
    const QString name = CComApplicationEntryPoint::DefaultName();
    ASSERT_TRUE(entry.Listen(name));
    for (const QString& pattern : {QString("02005EA1E001"), QString()}) {
        std::atomic<long> handle{-1};
        // Activate blocks until it is answered, and the answer comes from the event loop of this
        // thread. It therefore runs on a thread of its own while the main thread serves events;
        // called directly it would wait for itself.
        std::thread client([&] { handle = CComApplicationEntryPoint::Activate(name, pattern, 5000); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return handle.load() != -1; }, 120000));
        client.join();
        EXPECT_EQ(handle.load(), 4242L);
    }
    // The caller's answer may arrive before the pattern has been handed to the callback, so that
    // is waited for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 120000));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "02005EA1E001");
    EXPECT_EQ(received[1], "<null>");
    // A second server on the same name is refused while the first answers.
    CComApplicationEntryPoint other(nullptr, nullptr);
    EXPECT_FALSE(other.Listen(name));
}

// A name as long as an address holds, one short of it and past it: each is
// listened on and reached, a long one through its folder.
TEST_F(ShellAppTest, AutomationSocketNamesOfEveryLengthAroundTheAddressBoundAreServed) {
    Start(true);
    // The lengths are the whole name's, so the folders start at a short
    // base whatever the length of the test root.
    char base[] = "/tmp/fw-sockname-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    // Not an owner of memory but a clean-up on leaving the test, also through a failed ASSERT: the
    // deleter removes the folder tree and does not free base, which lives on the stack.
    const std::unique_ptr<char, void (*)(char*)> removed(base, [](char* b) { std::filesystem::remove_all(b); });
    // A Unix socket address on Linux has 108 bytes for the path. 107 characters fill it with the
    // terminator, 108 leave no room for one, and 120 are well past it.
    for (const size_t length : {size_t{100}, size_t{105}, size_t{106}, size_t{107}, size_t{108}, size_t{120}}) {
        SCOPED_TRACE(length);
        const std::string leaf = "/fleetwarden-client-x";
        std::string folder = std::string(base) + "/s";
        // Pads the folder so that the whole name has the wanted length. For 100: the base has 23
        // characters, "/s" 2 and the leaf 21, so 54 times 'f' are added.
        folder += std::string(length - folder.size() - leaf.size(), 'f');
        // The folder is closed to others because Listen refuses a name in a folder that others may
        // enter.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const QString name = QString::fromStdString(folder + leaf);
        ASSERT_EQ(static_cast<size_t>(QFile::encodeName(name).size()), length);
        int received = 0;
        CComApplicationEntryPoint entry([&](QString* p) { ++received; delete p; }, [] { return 7L; });
        ASSERT_TRUE(entry.Listen(name)) << entry.ErrorText().toStdString();
        std::atomic<long> handle{-1};
        std::thread client([&] { handle = CComApplicationEntryPoint::Activate(name, QString("02005EA1E001"), 5000); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return handle.load() != -1; }, 120000));
        client.join();
        EXPECT_EQ(handle.load(), 7L);
        EXPECT_TRUE(QTest::qWaitFor([&] { return received == 1; }, 120000));
    }
}

TEST_F(ShellTest, AutomationSocketLivesInAFolderOnlyTheUserEnters) {
    const std::string runtime = m_root.Path() + "/runtime";
    const std::string config = fw::paths::UserConfigDir();
    const struct {
        const char* what;
        int mode;  // of the runtime folder; -1: no XDG_RUNTIME_DIR
        std::string folder;
    } cases[] = {
        {"private runtime folder", 0700, runtime},
        {"runtime folder open to others", 0755, config + "/run"},
        {"no runtime folder", -1, config + "/run"},
    };
    const char* saved = getenv("XDG_RUNTIME_DIR");
    // A copy, because the pointer from getenv may no longer be valid once the variable is changed.
    // After this the pointer serves only to tell whether the variable was set at all.
    const std::string savedValue = saved != nullptr ? saved : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode < 0) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            // Fails harmlessly when an earlier case has made the folder. The chmod that follows
            // sets the mode in either case and, unlike mkdir, is not narrowed by the umask.
            mkdir(runtime.c_str(), 0700);
            chmod(runtime.c_str(), c.mode);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
        const QString name = CComApplicationEntryPoint::DefaultName();
        EXPECT_EQ(name.left(name.lastIndexOf('/')).toStdString(), c.folder);
        struct stat st {};
        // DefaultName() has to have created the folder, not just named it: in the last two cases
        // nothing in this test makes "/run".
        ASSERT_EQ(stat(c.folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // The environment belongs to the whole process, so the variable is put back, or removed if it
    // was not there.
    if (saved != nullptr) {
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

// Another user binds the name first (a shared folder, a socket of its own)
// and answers like a client: the pattern never reaches it and the caller
// learns that no client of its own answered.
TEST_F(ShellTest, AutomationSocketOfAnotherUserIsRefused) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to run the squatter as another user";
    }
    // A folder the other user can reach (the temporary root is ours alone).
    char folder[] = "/tmp/fw-shared-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string shared = folder;
    // Writable by everyone with the sticky bit, like /tmp, so that the other user can bind a name
    // in it.
    chmod(shared.c_str(), 01777);
    const std::string path = shared + "/fleetwarden-client-squatted";
    const std::string heard = shared + "/heard";
    // The child writes one byte once it is listening, so the parent cannot call before there is
    // something to answer.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t squatter = fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        close(ready[0]);
        // The group has to change first: after setuid the process is no longer root and may not
        // change its group any more.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
        // Open to everyone, so that a refusal below cannot come from the socket's own permissions.
        chmod(path.c_str(), 0777);
        listen(fd, 4);
        (void)!write(ready[1], "r", 1);
        const int peer = accept(fd, nullptr, nullptr);
        char buffer[256];
        const ssize_t n = read(peer, buffer, sizeof buffer);
        // If the caller hangs up without sending, read returns 0 and no file is made. The file
        // "heard" exists only if the pattern arrived.
        if (n > 0) {
            FILE* out = fopen(heard.c_str(), "w");
            if (out != nullptr) {
                fwrite(buffer, 1, static_cast<size_t>(n), out);
                fclose(out);
            }
        }
        (void)!write(peer, "4242\n", 5);
        // _exit leaves out the exit handlers and buffered output copied from the parent, which
        // would otherwise run or be printed twice.
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0, so the test fails there and does not hang.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // 0 means that no client answered. The child offers 4242, so that number here would mean the
    // caller had believed it.
    EXPECT_EQ(CComApplicationEntryPoint::Activate(QString::fromStdString(path), "02005EA1E001", 2000), 0);
    // The child may still be waiting in accept or read, so it is killed and not waited for. After
    // waitpid it can write nothing more, and the check for the file is final.
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    EXPECT_NE(access(heard.c_str(), F_OK), 0) << "the squatter received the pattern";
    // Nor does a server start on a name in a folder others may enter.
    CComApplicationEntryPoint entry(nullptr, nullptr);
    EXPECT_FALSE(entry.Listen(QString::fromStdString(shared + "/fleetwarden-client-mine")));
    QDir(QString::fromStdString(shared)).removeRecursively();
}

} // namespace
