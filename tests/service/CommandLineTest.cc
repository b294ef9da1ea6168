/*
 * Checks which service command a command line leads to, without touching a real service. Each
 * row's words go through ParseCommandLine into a parser, and ProcessCommand then calls one of the
 * virtual commands, which the recording subclass overrides to note its name. The row is compared
 * with that record, the number of times usage was shown and the parser's error flag.
 */
#include "server/runtime/ServiceBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records which command the command line leads to, instead of running it.
class CRecordingService : public CServiceBase {
public:
    CRecordingService() : CServiceBase("Test_Service", "Test Service", SERVICE_ACCEPT_STOP, "") {}

    bool StartDispatcher() override { return Ran("dispatcher"); }
    // Keeps the start type in the recorded name, so one string comparison checks both the command
    // and its option.
    bool Install(unsigned long startType) override { return Ran("install:" + std::to_string(startType)); }
    bool Uninstall() override { return Ran("uninstall"); }
    bool StartService() override { return Ran("start"); }
    bool StopService() override { return Ran("stop"); }
    bool StopServiceAndWait() override { return Ran("stop_wait"); }
    bool RestartService() override { return Ran("restart"); }
    bool RunConsole() override { return Ran("console"); }
    // Counted apart from the commands, because a row can both show usage and run something: "word
    // other -stop" does each once.
    void ShowUsage() override { ++usageShown; }

    std::vector<std::string> ran;
    int usageShown = 0;

private:
    // Reports success, so ProcessCommand has no failure to pass on and its result can be expected
    // true in each row.
    bool Ran(const std::string& what) {
        ran.push_back(what);
        return true;
    }
};

struct Case {
    std::vector<std::string> args;
    std::string ran;     // the one command run, "" for none
    int usageShown;
    // Tells a wrong command line from a request for help: "-help" and "-bogus" both show usage
    // once, but the flag is set just for "-bogus".
    bool usageError;
};

const std::string kAuto = "install:" + std::to_string(SERVICE_AUTO_START);
const std::string kManual = "install:" + std::to_string(SERVICE_DEMAND_START);
const std::string kDisabled = "install:" + std::to_string(SERVICE_DISABLED);

TEST(ServiceCommandLine, CommandsStartTypesAndUsage) {
    const Case cases[] = {
        {{"-INSTALL", "-Auto"}, kAuto, 0, false},
        {{"-install"}, kAuto, 0, false},
        {{"-install", "-manual"}, kManual, 0, false},
        {{"/Install", "/DISABLE"}, kDisabled, 0, false},
        {{"-manual"}, "", 1, true},
        {{"-install", "-manual", "-auto"}, "", 1, true},
        {{"-start", "-stop"}, "", 1, true},
        {{"-install", "-help", "-start"}, "start", 0, false},
        {{"-start", "-help"}, "start", 0, false},
        {{"-help"}, "", 1, false},
        {{"/?"}, "", 1, false},
        {{"-bogus"}, "", 1, true},
        {{"word", "other", "-stop"}, "stop", 1, true},
        {{"word", "-help", "again"}, "", 1, true},
        {{"/console"}, "console", 0, false},
        {{"-debug"}, "console", 0, false},
        {{"-Stop_Wait"}, "stop_wait", 0, false},
        {{"/restart"}, "restart", 0, false},
        {{"-uninstall"}, "uninstall", 0, false},
        {{}, "dispatcher", 0, false},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        // Made anew for each row, so the record and the usage count start empty, and destroyed
        // before the next row makes its own.
        CRecordingService service;
        CServiceCommandLine parser;
        // The program name comes first, as in argv, and is not taken as a command word.
        std::vector<std::string> args{"fleetwarden"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        service.ParseCommandLine(parser, args);
        EXPECT_TRUE(service.ProcessCommand(parser));
        if (c.ran.empty()) {
            EXPECT_TRUE(service.ran.empty());
            EXPECT_EQ(parser.m_command, CServiceCommandLine::CMD_USAGE);
        } else {
            // Compares the whole list, so a second command run by mistake fails the row too.
            EXPECT_EQ(service.ran, std::vector<std::string>{c.ran});
        }
        EXPECT_EQ(service.usageShown, c.usageShown);
        EXPECT_EQ(parser.m_usageError, c.usageError);
    }
}

TEST(ServiceCommandLine, OneServiceObjectPerProcess) {
    EXPECT_EQ(CServiceBase::GetInstance(), nullptr);
    {
        CRecordingService service;
        EXPECT_EQ(CServiceBase::GetInstance(), &service);
    }
    // The destructor must clear the instance, or later code would get a pointer to a destroyed
    // service.
    EXPECT_EQ(CServiceBase::GetInstance(), nullptr);
}

} // namespace
