// Launching a terminal or a browser on a unit: the program and argument
// vector handed to the launcher, and the refusals.
#include <gtest/gtest.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include "client/shell/commands/UnitLaunch.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// Stands in for the operating system: it keeps the last program and arguments it was handed and
// counts the calls, so a test can tell a refusal before the launcher from a failure inside it.
struct CRecordingLauncher {
    bool starts = true;
    int calls = 0;
    QString program;
    QStringList arguments;
    // The returned function writes into this object through a captured pointer, so the recorder
    // must outlive it.
    CLauncher Launcher()
    {
        return [this](const QString& p, const QStringList& a, int& error) {
            ++calls;
            program = p;
            arguments = a;
            // The error is set even when the start succeeds, so a caller has to decide by the
            // return value and not by the error. EACCES is the 13 in the messages expected further
            // down.
            error = EACCES;
            return starts;
        };
    }
};

TEST(UnitLaunch, CommandLinesAndAddresses)
{
    struct Case {
        const char* commandLine;
        const char* address;
        bool launched;
        const char* program;
        QStringList arguments;
    };
    // Each row is a configured command line, an address, and the split expected from them. In the
    // first, blanks separate four pieces: piece one becomes the program, the other three the
    // arguments, with %ADDR% replaced inside its piece.
    const Case cases[] = {
        {"x-terminal-emulator -e ssh %ADDR%", "127.0.0.5", true, "x-terminal-emulator", {"-e", "ssh", "127.0.0.5"}},
        {"xdg-open http://%ADDR%/", "10.1.2.3", true, "xdg-open", {"http://10.1.2.3/"}},
        // Unchanged without "%ADDR%", every occurrence replaced otherwise.
        {"telnet", "10.1.2.3", true, "telnet", {}},
        {"ssh -o Host=%ADDR% %ADDR%", "10.1.2.3", true, "ssh", {"-o", "Host=10.1.2.3", "10.1.2.3"}},
        // Double quotes keep blanks inside a piece; no shell ever reads the pieces.
        {"\"/opt/my term\" -e \"ssh %ADDR%; rm -rf x\"", "10.1.2.3", true, "/opt/my term", {"-e", "ssh 10.1.2.3; rm -rf x"}},
        // Addresses that are not a dotted IPv4 address never reach a program.
        {"ssh %ADDR%", "a;b", false, "", {}},
        {"ssh %ADDR%", "$(x)", false, "", {}},
        {"ssh %ADDR%", "", false, "", {}},
        {"ssh %ADDR%", "unit.example", false, "", {}},
        {"ssh %ADDR%", "10.1.2.256", false, "", {}},
        {"ssh %ADDR%", "10.1.2", false, "", {}},
        {"ssh %ADDR%", "10.1.2.3 -oProxyCommand=x", false, "", {}},
        {"ssh %ADDR%", "::1", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine) + " / " + c.address);
        CLaunchCommand command;
        // The builder is checked alone first and then through LaunchOnUnit with the same row, so a
        // failure shows whether the split or the launch around it is at fault.
        ASSERT_EQ(BuildLaunchCommand(c.commandLine, c.address, command), c.launched);
        if (c.launched) {
            EXPECT_EQ(command.program.toStdString(), c.program);
            EXPECT_EQ(command.arguments, c.arguments);
        }

        CScriptedPrompter prompter;
        CRecordingLauncher launcher;
        EXPECT_EQ(LaunchOnUnit(ELaunchKind::kTerminal, c.commandLine, c.address, launcher.Launcher(), prompter, nullptr),
                  c.launched);
        // A refused address must leave the launcher uncalled. Checking only the return value would
        // not show that, since a launcher that was called and failed gives false as well.
        EXPECT_EQ(launcher.calls, c.launched ? 1 : 0);
        if (c.launched) {
            EXPECT_EQ(launcher.program.toStdString(), c.program);
            EXPECT_EQ(launcher.arguments, c.arguments);
            EXPECT_TRUE(prompter.texts.empty());
        } else {
            EXPECT_EQ(prompter.texts, std::vector<std::string>{"Unknown unit IP address"});
            EXPECT_EQ(prompter.captions, std::vector<std::string>{"Error"});
        }
    }
}

TEST(UnitLaunch, AProgramThatDoesNotStartIsReportedWithItsCommandLine)
{
    struct Case {
        ELaunchKind kind;
        const char* commandLine;
        bool launcherStarts;
        std::string text;
    };
    // The first two rows fail in the launcher, whose EACCES shows up as 13. In the blank row the
    // launcher would succeed, so the false result and ENOENT can only come from LaunchOnUnit
    // itself.
    const Case cases[] = {
        {ELaunchKind::kTerminal, "ssh %ADDR%", false,
         "Cannot open telnet session. Executing command line 'ssh 10.0.0.1' failed (error code: 13). Please make "
         "sure the telnet command line and parameters are configured properly. You can modify them by clicking "
         "Tools and Settings."},
        {ELaunchKind::kBrowser, "xdg-open http://%ADDR%/", false,
         "Cannot open Internet Browser. Executing command line 'xdg-open http://10.0.0.1/' failed (error code: 13). "
         "Please make sure the Browser command line and URL is configured properly. You can modify them by "
         "clicking Tools and Settings."},
        // Nothing but blanks configured: no program to start.
        {ELaunchKind::kBrowser, "   ", true,
         "Cannot open Internet Browser. Executing command line '   ' failed (error code: " + std::to_string(ENOENT) +
             "). Please make sure the Browser command line and URL is configured properly. You can modify them by "
             "clicking Tools and Settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        CScriptedPrompter prompter;
        CRecordingLauncher launcher;
        launcher.starts = c.launcherStarts;
        EXPECT_FALSE(LaunchOnUnit(c.kind, c.commandLine, "10.0.0.1", launcher.Launcher(), prompter, nullptr));
        EXPECT_EQ(prompter.texts, std::vector<std::string>{c.text});
    }
}

TEST(UnitLaunch, TheDetachedLauncherStartsARealProgramAndRefusesAMissingOne)
{
    TestApplication();
    // The process id in the name keeps test runs going on at the same time apart, and removing a
    // leftover first means that a marker found later was made by this run.
    const QString marker = QDir::temp().filePath(QString("fw_launch_%1").arg(QCoreApplication::applicationPid()));
    QFile::remove(marker);
    int error = 0;
    ASSERT_TRUE(DetachedLauncher()("touch", {marker}, error));
    // A detached start returns without waiting for the program to do its work, so the marker is
    // polled for up to 200 times 10 ms, about two seconds.
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i) {
        QThread::msleep(10);
    }
    EXPECT_TRUE(QFile::exists(marker));
    QFile::remove(marker);

    EXPECT_FALSE(DetachedLauncher()("fw-no-such-program-here", {"127.0.0.1"}, error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
