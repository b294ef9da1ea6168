#pragma once

#include <gtest/gtest.h>

#include <string>

#include <QSplitter>

#include "client/session/Filter.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fleetview/TreeWindow.h"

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
        tree->RefreshSelection();
    }
    int SelectedUnit()
    {
        CTreeItemTemplate* item = tree->GetSelectedTemplate();
        auto* unit = dynamic_cast<CUnitTemplate*>(item);
        return unit != nullptr ? unit->GetUnitId().m_unitNumber : -1;
    }
};
