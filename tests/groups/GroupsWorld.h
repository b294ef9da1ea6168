#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QtTest/QTest>

#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/groups/GroupDialogs.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/e2e/ServerStopped.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/GuiThreadCalls.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

inline CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

// The server stopped while this stands (or until its guard's minute is up),
// and a GUI timer whose ticks show the window's loop running meanwhile.
struct CStoppedServerTicking : CServerStopped {
    CStoppedServerTicking() : CServerStopped(World().ServerPid(), std::chrono::seconds(60))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(10);
    }
    int ticks = 0;
    QTimer timer;
};

// The demo units: "classic", "gen5", and "dead".
inline std::string Mac(const std::string& unit)
{
    return unit == "dead" ? World().DeadMac() : World().Mac(unit);
}

// Virtual groups "Site" (classic in Paris, gen5 in Lyon) and "Rack"
// (classic and gen5 in R1), the dead unit in neither, made once on the
// server.
struct CSite {
    long site = -1;
    long paris = -1;
    long lyon = -1;
    long rack = -1;
    long r1 = -1;
};

inline const CSite& Site()
{
    static const CSite made = [] {
        CClientDocument d;
        CGroupInfoCollection& info = d.doc.GetGroupInfoCollection();
        CSite s;
        std::string error;
        s.site = info.AddVirtualGroup("Site", error);
        s.paris = info.AddGroupInstance(s.site, "Paris", error);
        s.lyon = info.AddGroupInstance(s.site, "Lyon", error);
        s.rack = info.AddVirtualGroup("Rack", error);
        s.r1 = info.AddGroupInstance(s.rack, "R1", error);
        EXPECT_TRUE(s.site >= 0 && s.paris >= 0 && s.lyon >= 0 && s.rack >= 0 && s.r1 >= 0) << error;
        CGroupCollection& links = d.doc.GetGroupCollection();
        EXPECT_TRUE(links.LinkUnitToVirtualGroup(d.Unit(Mac("classic")), s.site, s.paris, error)) << error;
        EXPECT_TRUE(links.LinkUnitToVirtualGroup(d.Unit(Mac("gen5")), s.site, s.lyon, error)) << error;
        EXPECT_TRUE(links.LinkUnitToVirtualGroup(d.Unit(Mac("classic")), s.rack, s.r1, error)) << error;
        EXPECT_TRUE(links.LinkUnitToVirtualGroup(d.Unit(Mac("gen5")), s.rack, s.r1, error)) << error;
        return s;
    }();
    return made;
}

// Answers nested dialogs one by one with scripted steps; a step gets the
// shown dialog and ends it.
struct CScriptedRunner {
    std::deque<std::function<void(QDialog&)>> steps;
    int runs = 0;

    CGroupsDialogRunner Runner()
    {
        return fwdialog::Scripted([this](QDialog& dialog) {
            ++runs;
            if (steps.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
                return static_cast<int>(QDialog::Rejected);
            }
            auto step = steps.front();
            steps.pop_front();
            dialog.setResult(-1);
            dialog.show();
            step(dialog);
            if (dialog.isVisible()) dialog.reject();
            return dialog.result();
        });
    }
};

// Serves events until no wait is left: what a click sent to the server has
// ended and its continuation has run.
inline void Settle(fwwait::CWorkOwner& work)
{
    ASSERT_TRUE(fwtest::ServeUntil([&work] { return work.Pending() == 0; })) << "a wait never ended";
}

inline void Click(fwwait::CWorkOwner& work, QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    Settle(work);
}

inline void ClickOk(fwwait::CWorkOwner& work, QDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    Click(work, box->button(QDialogButtonBox::Ok));
}

// Selects the list entry with that text.
inline void Pick(QListWidget* list, const char* text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text;
    list->setCurrentItem(found.front());
}

inline std::vector<std::string> Texts(const QListWidget* list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

// A logged-in document and the unit tree of a connection window.
struct CGroupsFixture : CWithApplication, CClientDocument {
    CTestFleetViewHost host;
    CScriptedPrompter prompter;
    CScriptedRunner runner;
    QSplitter frame;
    CLeftView* tree;

    CGroupsFixture()
    {
        PreloadRecords();
        tree = new CLeftView(doc, host, prompter, &frame);
        frame.resize(300, 400);
        frame.show();
        tree->OnInitialUpdate();
        Placed();
    }
    ~CGroupsFixture()
    {
        // As a closing document does: a unit type's read started by a
        // selection may still be under way on the document.
        host.Work().Workers().WaitForWorkers();
    }
    fwwait::CWorkOwner& Work() { return host.Work(); }
    // The tree's unit paths under the hierarchy and filter of those names
    // ("" for none), as the frame shows them after a rebuild.
    std::vector<std::string> Paths(const std::string& hierarchy, const std::string& filter)
    {
        host.hierarchy = CHierarchy();
        host.filter = CFilter();
        if (!hierarchy.empty()) {
            EXPECT_TRUE(doc.GetHierarchiesManager().FindHierarchy(hierarchy, host.hierarchy)) << hierarchy;
        }
        if (!filter.empty()) {
            // As the server holds it.
            doc.GetFiltersManager().LoadFilters();
            EXPECT_TRUE(doc.GetFiltersManager().FindFilter(filter, host.filter)) << filter;
        }
        tree->RebuildTree();
        Placed();
        return TreePaths(*tree);
    }
    // Serves events until the tree's fill and the reads of what places its
    // units have ended.
    void Placed()
    {
        ASSERT_TRUE(ServeUntilTreePlaced(*tree)) << "the tree was never whole";
    }
};
