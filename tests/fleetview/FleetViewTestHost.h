/*
 * Answers what the fleet views ask of their window from public fields that a test sets beforehand,
 * and records what they ask it to do. Progress calls become lines in one list in call order, unit
 * commands leave their ids in another, and wait cursor calls move a counter. A CORBA failure fails
 * the running test.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/session/CorbaException.h"
#include "client/session/Filter.h"
#include "client/session/Hierarchies.h"
#include "client/shell/fleetview/FleetViewHost.h"

// The connection window around the views, as far as they ask.
class CFleetViewTestHost : public IFleetViewHost {
public:
    // An invalid hierarchy is handed out as null; a valid one is the field itself, so the test's
    // later edits show through the pointer.
    CHierarchy* GetCurrentHierarchy() override { return hierarchy.IsValid() ? &hierarchy : nullptr; }
    const CFilter* GetCurrentFilter() override { return filter.IsValid() ? &filter : nullptr; }
    void ReapplyHierarchy() override {}
    void ReapplyFilter() override {}
    int GetViewOption() override { return viewOption; }
    bool IsIconTreeOptionOn() override { return false; }
    bool IsEditionRefreshDataOn() override { return false; }
    bool IsShowUnitsOn() override { return false; }
    void BeginWaitCursor() override { ++waitDepth; }
    void EndWaitCursor() override { --waitDepth; }
    void ProgressStart(int steps) override { progress.push_back("start " + std::to_string(steps)); }
    void ProgressStep() override { progress.push_back("step"); }
    void ProgressEnd() override { progress.push_back("end"); }
    void HandleCorbaException(CCorbaException* e) override
    {
        // ADD_FAILURE records the failure and goes on, so Delete still runs; the text must be read
        // before it.
        ADD_FAILURE() << "CORBA failure: " << e->GetText();
        e->Delete();
    }
    void ShowServerProperties() override {}
    bool RunUnitCommand(int commandId, const CUnitId&) override
    {
        commands.push_back(commandId);
        return true;
    }
    bool RunFolderCommand(int, const std::string&) override { return false; }
    void ShowMessageLog(const std::string&, const std::string&) override {}

    CHierarchy hierarchy;
    CFilter filter;
    int viewOption = kLabelMac;
    // Zero again once begin and end calls balance.
    int waitDepth = 0;
    std::vector<std::string> progress;
    std::vector<int> commands;
};
