// The configuration pages' end-to-end fixture: the real server with the
// demo fleet, a logged-in document with its tree and right-hand views, the
// dialogs run by scripts, and what the pages draw as rows of cells.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QtTest/QTest>

#include "client/controls/TreeCtrlEx.h"
#include "client/controls/UnitDestinationDlg.h"
#include "client/pages/GroupDialog.h"
#include "client/pages/GroupItem.h"
#include "client/pages/PageCatalog.h"
#include "client/pages/GroupPage.h"
#include "client/pages/SipTemplate.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/fleetview/RecordingDevice.h"

namespace fwpages {

// A suite built with FW_PAGES_MORE_UNITS gets the world's further units.
inline CE2eWorld::Options PagesWorldOptions()
{
    CE2eWorld::Options options;
#ifdef FW_PAGES_MORE_UNITS
    options.moreUnits = true;
#endif
    return options;
}

inline const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment(PagesWorldOptions()));

inline CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

// Serves events until every wait started has ended: an Edit returns at once
// and goes on from the event loop. False when that did not come (a guard
// against hanging, not a time expected).
inline bool Settle(fwwait::CWorkOwner& work)
{
    const bool ended = fwtest::ServeUntil([&work] { return work.Pending() == 0; });
    // What the last step queued: a report opened after the waits.
    QCoreApplication::processEvents();
    return ended;
}

inline std::string Mac(const std::string& unit)
{
    return unit == "dead" ? World().DeadMac() : World().Mac(unit);
}

inline std::string AgentValue(const std::string& unit, const char* oid)
{
    const fwtest::ToolResult r =
        fwtest::RunSnmpTool("snmpget", {"-v2c", "-c", "public", "-On", "-Oqv", World().Unit(unit).Peer(), oid});
    EXPECT_EQ(r.status, 0) << r.output;
    std::string text = r.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '"')) {
        text.pop_back();
    }
    if (!text.empty() && text.front() == '"') {
        text.erase(0, 1);
    }
    return text;
}

inline void AgentSet(const std::string& unit, const std::string& oid, const char* type, const std::string& value)
{
    const fwtest::ToolResult r = fwtest::RunSnmpTool(
        "snmpset", {"-v2c", "-c", "private", World().Unit(unit).Peer(), oid, type, value});
    EXPECT_EQ(r.status, 0) << r.output;
}

// Puts back, at the end of a test, the agent values it names.
struct CAgentCellsRestore {
    std::vector<std::tuple<std::string, std::string, const char*, std::string>> kept;
    CAgentCellsRestore(const std::vector<std::tuple<std::string, std::string, const char*>>& cells)
    {
        for (const auto& [unit, oid, type] : cells) {
            kept.emplace_back(unit, oid, type, AgentValue(unit, oid.c_str()));
        }
    }
    ~CAgentCellsRestore()
    {
        for (const auto& [unit, oid, type, value] : kept) {
            AgentSet(unit, oid, type, value);
        }
    }
};

inline std::string NoBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

inline std::vector<std::vector<std::string>> NoBlanks(std::vector<std::vector<std::string>> rows)
{
    for (auto& row : rows) {
        for (std::string& cell : row) {
            cell = NoBlanks(cell);
        }
    }
    return rows;
}

// A logged-in document with its tree, the right-hand views and the pages;
// nested dialogs go to `script`.
struct CPagesFixture : CWithApplication, CClientDocument {
    CTestFleetViewHost host;
    CScriptedPrompter prompter;
    QSplitter frame;
    CLeftView* tree;
    CRightViewContainer* views;
    // The Edit dialog's script, and the target-unit dialog's.
    std::function<int(QDialog&)> script;
    std::function<int(QDialog&)> targetsScript;
    int dialogsRun = 0;

    CPagesFixture()
    {
        PreloadRecords();
        tree = new CLeftView(doc, host, prompter, &frame);
        views = new CRightViewContainer(&frame);
        RegisterConfigurationPages(*views);
        views->SetTreeView(tree);
        tree->SetViewContainer(views);
        frame.resize(1000, 560);
        frame.setSizes({300, 700});
        SetDialogRunner([this](QDialog& dialog) {
            ++dialogsRun;
            const auto& run = dynamic_cast<CUnitDestinationDlg*>(&dialog) != nullptr ? targetsScript : script;
            return run ? run(dialog) : static_cast<int>(QDialog::Rejected);
        });
        frame.show();
        tree->OnInitialUpdate();
        // The tree placed and the reads of its first selection in.
        EXPECT_TRUE(fwtest::ServeUntil([this] { return !tree->IsFilling() && host.Work().Pending() == 0; }));
    }
    ~CPagesFixture()
    {
        SetDialogRunner(nullptr);
        // As a closing document does: a page's read may still be under way.
        host.Work().Workers().WaitForWorkers();
    }
    fwwait::CWorkOwner& Work() { return host.Work(); }

    CUnitTemplate* UnitItem(const std::string& unit)
    {
        return tree->GetRootTemplate()->FindUnitItem(Unit(Mac(unit)).m_unitNumber);
    }
    std::vector<std::string> ChildLabels(const std::string& unit)
    {
        CUnitTemplate* item = UnitItem(unit);
        std::vector<std::string> labels;
        if (item == nullptr || !item->HasChildren(false)) {
            return labels;
        }
        tree->expandItem(item->GetTreeItem());
        EXPECT_TRUE(GroupsMade(item->GetTreeItem()));
        for (int i = 0; i < item->GetTreeItem()->childCount(); ++i) {
            labels.push_back(item->GetTreeItem()->child(i)->text(0).toStdString());
        }
        return labels;
    }
    // Once the unit's answers the groups wait on have come: no "Reading…"
    // row left.
    static bool GroupsMade(QTreeWidgetItem* owner)
    {
        return fwtest::Eventually([owner] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (int i = 0; i < owner->childCount(); ++i) {
                if (CLeftView::TemplateOf(owner->child(i)) == nullptr) {
                    return false;
                }
            }
            return true;
        }, std::chrono::seconds(120));
    }
    CGroupItem* GroupItem(const std::string& unit, const std::string& label)
    {
        ChildLabels(unit);
        QTreeWidgetItem* owner = UnitItem(unit)->GetTreeItem();
        for (int i = 0; i < owner->childCount(); ++i) {
            if (owner->child(i)->text(0).toStdString() == label) {
                return dynamic_cast<CGroupItem*>(CLeftView::TemplateOf(owner->child(i)));
            }
        }
        return nullptr;
    }
    // Every group item of the unit, the children of Port and Subscriber
    // Services (expanded for them) after their owner.
    std::vector<CGroupItem*> AllGroupItems(const std::string& unit)
    {
        std::vector<CGroupItem*> items;
        for (const std::string& label : ChildLabels(unit)) {
            CGroupItem* item = GroupItem(unit, label);
            if (item == nullptr) {
                continue;
            }
            items.push_back(item);
            if (!item->HasChildren(false)) {
                continue;
            }
            QTreeWidgetItem* owner = item->GetTreeItem();
            tree->expandItem(owner);
            for (int i = 0; i < owner->childCount(); ++i) {
                if (auto* child = dynamic_cast<CGroupItem*>(CLeftView::TemplateOf(owner->child(i)))) {
                    items.push_back(child);
                }
            }
        }
        return items;
    }
    // The rows the selected page draws once its read is over, as the
    // drawing's own rows and cells; a cell is the lines it was drawn as, and
    // cells that draw nothing are left out. Blanks are left out too, as in
    // the expectations.
    std::vector<std::vector<std::string>> PageLines()
    {
        WaitForPage();
        return DrawnLines();
    }
    // The same, as the page is now.
    std::vector<std::vector<std::string>> DrawnLines()
    {
        CRecordingDevice device(700, 900);
        DrawCurrentPageNow(device);
        return NoBlanks(device.ShownRows());
    }
    // Until the selected page's read is over (selecting only starts it).
    void WaitForPage()
    {
        auto* page = dynamic_cast<CGroupPage*>(views->GetCurrentView());
        EXPECT_TRUE(page == nullptr || fwtest::Eventually([&] {
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                        return !page->IsReading();
                    }, std::chrono::seconds(60)))
            << "the page's read did not end";
    }
    // Draws the selected page, once read, in a window the device's size.
    void DrawCurrentPage(CRecordingDevice& device)
    {
        WaitForPage();
        DrawCurrentPageNow(device);
    }
    void DrawCurrentPageNow(CRecordingDevice& device)
    {
        auto* page = dynamic_cast<CPageView*>(views->GetCurrentView());
        EXPECT_NE(page, nullptr);
        if (page != nullptr) {
            QPainter painter(&device);
            page->DrawPage(painter, QRect(0, 0, device.width(), device.height()));
        }
    }
};

// The classic type also has the SIP ALG, so its own item opens the
// fifth-generation dialog; this item, beside it, leaves the ALG out.
inline CSipTemplate* ClassicSipDialogItem(CPagesFixture& f)
{
    CUnitTemplate* unit = f.UnitItem("classic");
    CGroupItem* real = f.GroupItem("classic", "Sip");
    if (unit == nullptr || real == nullptr) {
        return nullptr;
    }
    std::vector<bool> flags = real->GetFlags();
    flags[CSipTemplate::kALG] = false;
    auto* item = new CSipTemplate(f.Unit(Mac("classic")), flags);
    f.tree->InsertTemplateItem(item, unit->GetTreeItem(), true);
    return item;
}

// The cells whose drawn lines are not their text's words, whole and in
// order: a word cut into pieces, or dots in place of the text.
inline std::vector<std::string> BrokenCells(const CRecordingDevice& device)
{
    const auto words = [](const std::vector<std::string>& lines) {
        QStringList all;
        for (const std::string& line : lines) {
            all += QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        }
        return all;
    };
    std::vector<std::string> broken;
    for (const auto& cells : device.PageRows()) {
        for (const CRecordingDevice::Cell& cell : cells) {
            if (words(cell.drawn) != words({cell.text})) {
                std::string shown;
                for (const std::string& line : cell.drawn) {
                    shown += "[" + line + "]";
                }
                broken.push_back(cell.text + " drawn as " + shown);
            }
        }
    }
    return broken;
}

// The writes of one Edit as the setters report them: "<mac> : <text>".
inline std::vector<std::string> LogLines(const CTestFleetViewHost& host)
{
    std::vector<std::string> lines;
    if (host.logs.empty()) {
        return lines;
    }
    std::string text = host.logs.back().second;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The first word of each result line ("Success", "WARNING", "ERROR"), by
// unit.
inline std::map<std::string, std::vector<std::string>> ResultsByUnit(const CTestFleetViewHost& host)
{
    std::map<std::string, std::vector<std::string>> byUnit;
    for (const std::string& line : LogLines(host)) {
        const size_t colon = line.find(" : ");
        EXPECT_NE(colon, std::string::npos) << line;
        if (colon != std::string::npos) {
            const std::string rest = line.substr(colon + 3);
            byUnit[line.substr(0, colon)].push_back(rest.substr(0, rest.find(' ')));
        }
    }
    return byUnit;
}

inline void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Moves units between the target dialog's trees, then OK.
// Draws the item's page, then opens its Edit and cancels it: the client
// then holds the copies a page and an earlier Edit read.
inline void DrawPageAndCancelAnEdit(CPagesFixture& f, CGroupItem& item)
{
    f.tree->setCurrentItem(item.GetTreeItem());
    f.script = [](QDialog& dialog) {
        dialog.show();
        QTest::mouseClick(dynamic_cast<CGroupDialog&>(dialog).CancelButton(), Qt::LeftButton);
        return dialog.result();
    };
    item.OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
}

inline int ChooseTargets(QDialog& dialog, const std::vector<std::string>& add, const std::vector<std::string>& remove)
{
    auto* targets = dynamic_cast<CUnitDestinationDlg*>(&dialog);
    EXPECT_NE(targets, nullptr);
    if (targets == nullptr) {
        return QDialog::Rejected;
    }
    const auto move = [](CTreeCtrlEx& tree, const std::vector<std::string>& units, auto&& moveCall) {
        if (units.empty()) {
            return;
        }
        tree.DeselectAll(false);
        for (const std::string& unit : units) {
            const auto found = tree.findItems(QString::fromStdString(Mac(unit)), Qt::MatchExactly | Qt::MatchRecursive);
            EXPECT_FALSE(found.isEmpty()) << unit;
            if (!found.isEmpty()) {
                tree.setCurrentItem(found.first(), 0, QItemSelectionModel::Select);
            }
        }
        moveCall();
    };
    move(*targets->AvailableTree(), add, [&] { targets->MoveToTargets(); });
    move(*targets->TargetTree(), remove, [&] { targets->MoveToAvailable(); });
    targets->accept();
    return targets->result();
}

} // namespace fwpages
