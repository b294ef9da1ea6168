#pragma once

#include <gtest/gtest.h>

#include <string>

#include <QSplitter>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "client/controls/TreeCtrlEx.h"
#include "client/controls/UnitDestinationDlg.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/commands/EditMessageLogDlg.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/commands/UnitCommands.h"

#include "client/session/Filter.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fleetview/TreeWindow.h"

// Serves events until every wait started has ended: a command returns at
// once and goes on from the event loop. False when that did not come (a
// guard against hanging, not a time expected).
inline bool Settle(fwwait::CWorkOwner& work)
{
    const bool ended = fwtest::ServeUntil([&work] { return work.Pending() == 0; });
    // What the last step queued: a report opened after the waits.
    QCoreApplication::processEvents();
    return ended;
}

// The last action a unit was given.
inline const std::string kCommand = ".1.3.6.1.4.1.4935.20.1.4.4.0";

// One server world for the whole test program.
inline const ::testing::Environment* const g_commandsEnvironment =
    ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

inline CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

// The window around the tree, keeping the message logs it is asked to show.
struct CCommandsHost : CTestFleetViewHost {
    void ShowMessageLog(const std::string& title, const std::string& lines) override
    {
        logs.emplace_back(title, lines);
    }
    std::vector<std::pair<std::string, std::string>> logs;
    // A test that provokes a lost server takes its failures here.
    void HandleCorbaException(CCorbaException* e) override
    {
        if (!takeCorbaFailures) return CTestFleetViewHost::HandleCorbaException(e);
        corbaFailures.push_back(e->GetText());
        e->Delete();
    }
    bool takeCorbaFailures = false;
    std::vector<std::string> corbaFailures;
};

// A logged-in document with its unit tree shown.
struct CTreeFixture : CTreeWindow<CCommandsHost> {
    CTreeFixture() { Show(); }
    // Only units linked to instance `instance` of virtual group `group` shown.
    void ShowOnly(long group, long instance)
    {
        CFilter only;
        only.SetName("only");
        auto* in = new CVirtualGroupCondition;
        in->Set(CVirtualGroupCondition::kIs, group, instance);
        only.SetRootCondition(in);
        host.filter = only;
        tree->RebuildSubtree(nullptr);
        // The filter's links are read on a worker before its units are placed.
        EXPECT_TRUE(ServeUntilTreePlaced(*tree));
        tree->RefreshSelection();
    }
    int SelectedUnit()
    {
        CTreeItemTemplate* item = tree->GetSelectedTemplate();
        auto* unit = dynamic_cast<CUnitTemplate*>(item);
        return unit != nullptr ? unit->GetUnitId().m_unitNumber : -1;
    }
};

// The target-unit dialog's scripted answer: every candidate chosen.
inline int ChooseAllCandidates(QDialog& dialog)
{
    auto* destination = dynamic_cast<CUnitDestinationDlg*>(&dialog);
    EXPECT_NE(destination, nullptr);
    if (destination == nullptr) return int(QDialog::Rejected);
    destination->show();
    destination->AvailableTree()->selectAll();
    destination->MoveToTargets();
    destination->accept();
    return int(QDialog::Accepted);
}

// The menu command of the item's action `name`; 0 when the type has none.
inline int ActionCommand(CUnitTemplate& item, const std::string& name)
{
    // The menu's actions come once the unit type's descriptions are read.
    item.LoadContextMenu();
    EXPECT_TRUE(fwtest::ServeUntil([&item] { return item.GetView()->Work().Pending() == 0; }));
    item.LoadContextMenu();
    for (size_t i = 0; i < item.GetActions().size(); ++i) {
        if (item.GetActions()[i].first == name) return kCmdAction1 + static_cast<int>(i);
    }
    return 0;
}

// Result lines with a silent unit's error ("Timeout" with or without the
// group's name, "Offline", or the server action's own time-out when the poll
// has not marked the unit offline yet) written as "ERROR - no answer": which
// one it gets depends on whether an earlier test already found it silent.
inline std::string SilentAsOne(const std::string& text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        for (const char* word : {" : ERROR - Timeout", " : ERROR - Offline", " : ERROR - WardenException Timeout"}) {
            const size_t at = line.find(word);
            if (at != std::string::npos) line = line.substr(0, at) + " : ERROR - no answer";
        }
        out += line + (end < text.size() ? "\n" : "");
        start = end + 1;
    }
    return out;
}

// A script for a dialog of type T; any other dialog fails the test.
template <class T>
std::function<int(QDialog&)> Expecting(std::function<int(T&)> body)
{
    return [body](QDialog& dialog) {
        auto* d = dynamic_cast<T*>(&dialog);
        EXPECT_NE(d, nullptr);
        return d != nullptr ? body(*d) : int(QDialog::Rejected);
    };
}

// Clicks the dialog's real OK button; the dialog's answer.
inline int ClickOk(CUnitTargetDlg& dialog)
{
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    return dialog.result();
}

// The unit commands on the classic demo unit with scripted dialogs: the
// target-unit dialog chooses every candidate, the text log is kept (and
// pictured), every other dialog goes to `script`.
struct CScriptedCommandsFixture : CTreeFixture {
    CUnitId classic = Unit(World().Mac("classic"));
    std::string classicMac = World().Mac("classic");
    std::string gen5Mac = World().Mac("gen5");
    std::string deadMac = World().DeadMac();
    std::function<int(QDialog&)> script;
    std::vector<std::string> textLog;
    CUnitCommands commands{*tree, prompter, nullptr, [this](QDialog& dialog) {
                               if (dynamic_cast<CUnitDestinationDlg*>(&dialog) != nullptr) {
                                   return ChooseAllCandidates(dialog);
                               }
                               dialog.show();
                               if (auto* log = dynamic_cast<CEditMessageLogDlg*>(&dialog)) {
                                   textLog.push_back(log->TextEdit()->toPlainText().toStdString());
                                   SaveScreenshot(*log, FW_SCREENSHOT_DIR, "edit_message_log_dialog");
                                   return int(QDialog::Rejected);
                               }
                               return script(dialog);
                           }};
    bool Run(int command)
    {
        // As from the unit's menu, whose commands come once the unit type's
        // descriptions are read.
        if (CUnitTemplate* item = tree->GetRootTemplate()->FindUnitItem(classic.m_unitNumber)) {
            item->LoadContextMenu();
            EXPECT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
        }
        host.logs.clear();
        textLog.clear();
        const bool ran = commands.Run(command, classic, {});
        EXPECT_TRUE(Settle(Work()));
        return ran;
    }
};
