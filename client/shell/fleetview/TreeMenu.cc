// The unit tree's menus: their entries, the commands the window around the
// tree has no implementation for greyed, an item's menu tracked, and a unit's
// menu fitted to its type's actions and its state.
#include <algorithm>

#include <QMenu>
#include <QPointer>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

namespace {

// One line of a menu table. A table ends at a null text with command -1; a null text with another
// command, 0 in these tables, is a separator. Fill walks on until it meets that end, so a table
// without it would be read past its last entry.
struct MenuEntry {
    const char* text; // null: separator
    int command;      // 0 with `popup`: a submenu
    const MenuEntry* popup = nullptr;
    bool grayed = false;
};

// The titles here are placeholders: AdjustUnitMenu gives the first entries the unit's own action
// names by position and deletes the rest. The command numbers stay with their positions, so the
// order of the entries must not change.
const MenuEntry kActions[] = {
    {"Action1 ", 32793}, {"Action2", 32794}, {"Action3", 32795}, {"Action4", 32796},  {"Action5", 32797},
    {"Action6", 32798},  {"Action7", 32799}, {"Action8", 32800}, {"Action9", 32801},  {"Action10", 32802},
    {nullptr, -1},
};

// AdjustUnitMenu reaches these four entries by index, 0 to 3, so a new or moved entry has to be
// matched there. The last three start greyed and are enabled once the unit's actions are seen to
// include the matching one.
const MenuEntry kConfigurationFile[] = {
    {"&Transfer from unit...", kCmdTransferFromUnit},
    {"&Transfer to unit...", kCmdTransferToUnit, nullptr, true},
    {"&Save to XML...", kCmdSaveXml, nullptr, true},
    {"&Save to TGX config script...", kCmdSaveTgx, nullptr, true},
    {nullptr, -1},
};

const MenuEntry kRoot[] = {
    {"&Autodetect...", kCmdAutodetect}, {"&Delete...", kCmdDelete},   {"&Synchronize...", kCmdSynchronize},
    {nullptr, 0},                       {"&Expand", kCmdExpand},      {"Co&llapse", kCmdCollapse},
    {nullptr, 0},                       {"&Properties...", kCmdServerProperties},
    {nullptr, 0},                       {"&Refresh       F5", kCmdRefresh},
    {"Refresh &tree", kCmdRefreshTree}, {nullptr, -1},
};

const MenuEntry kFolder[] = {
    {"&Autodetect...", kCmdAutodetect}, {"&Delete...", kCmdDelete}, {"&Synchronize...", kCmdSynchronize},
    {nullptr, 0},                       {"&Expand", kCmdExpand},    {"Co&llapse", kCmdCollapse},
    {nullptr, 0},                       {"&Refresh       F5", kCmdRefresh},
    {nullptr, -1},
};

// AdjustUnitMenu finds the two submenus by their exact texts, ampersand included; a text changed
// here alone would leave its submenu unadjusted.
const MenuEntry kUnitOnline[] = {
    {"&Edit SNMP...", kCmdEditSnmp},
    {"Open SSH/Telnet Session...", kCmdTelnet},
    {"Open Internet Browser...", kCmdBrowser},
    {"&Delete...", kCmdDelete},
    {nullptr, 0},
    {"&Action", 0, kActions},
    {"Co&nfiguration File", 0, kConfigurationFile},
    {nullptr, 0},
    {"SNMPv3 &Unit settings...", kCmdSnmpV3Users},
    {"SNMP Pre&ferences...", kCmdSnmpPreferences},
    {nullptr, 0},
    {"&Properties...", kCmdProperties},
    {nullptr, 0},
    {"&Refresh       F5", kCmdRefresh},
    {nullptr, -1},
};

// Without submenus, SNMPv3 settings or session commands, this menu has nothing that AdjustUnitMenu
// would change.
const MenuEntry kUnitOffline[] = {
    {"&Delete...", kCmdDelete},   {nullptr, 0}, {"SNMP Pre&ferences...", kCmdSnmpPreferences},
    {nullptr, 0},                 {"&Refresh       F5", kCmdRefresh},
    {nullptr, -1},
};

const MenuEntry kGroupItem[] = {
    {"Ed&it...", kCmdProperties},
    {nullptr, 0},
    {"&Refresh       F5", kCmdRefresh},
    {nullptr, -1},
};

// Builds the menu in table order and calls itself for a submenu. Only plain commands get data;
// separators and submenu entries carry none, which is how the functions below tell commands apart.
void Fill(QMenu& menu, const MenuEntry* entries)
{
    for (const MenuEntry* e = entries; !(e->text == nullptr && e->command == -1); ++e) {
        if (e->text == nullptr) {
            menu.addSeparator();
        } else if (e->popup != nullptr) {
            QMenu* sub = menu.addMenu(QString::fromUtf8(e->text));
            Fill(*sub, e->popup);
        } else {
            QAction* action = menu.addAction(QString::fromUtf8(e->text));
            action->setData(e->command);
            action->setEnabled(!e->grayed);
        }
    }
}

// Searches depth first and returns the first match, or null. The check for valid data matters,
// since an entry without data reads as 0 and would match a command id of 0.
QAction* FindCommand(QMenu* menu, int commandId)
{
    for (QAction* action : menu->actions()) {
        if (action->data().isValid() && action->data().toInt() == commandId) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* found = FindCommand(action->menu(), commandId)) {
                return found;
            }
        }
    }
    return nullptr;
}

void EnableCommand(QMenu* menu, int commandId, bool enabled)
{
    if (QAction* action = FindCommand(menu, commandId)) {
        action->setEnabled(enabled);
    }
}

} // namespace

// The caller owns the menu, and its submenus are deleted with it. An id without a table gives
// null.
std::unique_ptr<QMenu> LoadTreeMenu(int menuId)
{
    const MenuEntry* entries = nullptr;
    switch (menuId) {
    case kMenuRoot:
        entries = kRoot;
        break;
    case kMenuFolder:
        entries = kFolder;
        break;
    case kMenuUnitOnline:
        entries = kUnitOnline;
        break;
    case kMenuUnitOffline:
        entries = kUnitOffline;
        break;
    case kMenuGroupItem:
        entries = kGroupItem;
        break;
    default:
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>();
    Fill(*menu, entries);
    return menu;
}

// Only the commands accepted here depend on the host. Others, such as Delete, Expand or Refresh,
// keep their state in GreyMissingCommands whatever the host offers.
bool IsDelegatedCommand(int commandId)
{
    switch (commandId) {
    case kCmdEditSnmp:
    case kCmdProperties:
    case kCmdAutodetect:
    case kCmdTransferFromUnit:
    case kCmdTransferToUnit:
    case kCmdSnmpV3Users:
    case kCmdSnmpPreferences:
    case kCmdTelnet:
    case kCmdBrowser:
    case kCmdSaveXml:
    case kCmdSaveTgx:
        return true;
    default:
        return commandId >= kCmdAction1 && commandId <= kCmdAction10;
    }
}

// Greys a delegated command the host does not have; without a host that is each delegated command.
// It does not enable a plain command again, so it has to run after anything that enables entries.
void GreyMissingCommands(QMenu& menu, IFleetViewHost* host)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            // The submenu is done first because its own entry depends on the result: it is enabled
            // only while some entry inside is. In the Configuration File table three entries start
            // grey, so a host without the transfer from a unit greys the whole submenu.
            GreyMissingCommands(*sub, host);
            bool any = false;
            for (QAction* inner : sub->actions()) {
                any = any || (!inner->isSeparator() && inner->isEnabled());
            }
            action->setEnabled(any);
        } else if (action->data().isValid() && IsDelegatedCommand(action->data().toInt()) &&
                   (host == nullptr || !host->HasCommand(action->data().toInt()))) {
            action->setEnabled(false);
        }
    }
}

void RemoveCommand(QMenu& menu, int commandId)
{
    // actions() returns a copy of the list, so entries can be removed and deleted during the loop.
    // Removing an action from the menu does not delete it.
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            RemoveCommand(*sub, commandId);
        } else if (action->data().isValid() && action->data().toInt() == commandId) {
            menu.removeAction(action);
            delete action;
        }
    }
}

// m_menu keeps the menu alive and the pointer returned is only borrowed: the next call replaces
// the menu, and pointers to the earlier one or its actions no longer hold.
QMenu* CTreeItemTemplate::LoadContextMenu()
{
    m_menu = LoadTreeMenu(GetMenuId());
    if (m_menu != nullptr) {
        GreyMissingCommands(*m_menu, Host());
    }
    return m_menu.get();
}

// Returns whether a menu was put up, not whether something was chosen: popup() returns at once and
// the choice arrives later through the signal.
bool CTreeItemTemplate::TrackContextMenu(CLeftView* owner, const QPoint& screenPos, bool destructive)
{
    QMenu* menu = LoadContextMenu();
    if (menu == nullptr || owner == nullptr) {
        return false;
    }
    if (!destructive) {
        RemoveCommand(*menu, kCmdDelete);
    }
    // While the menu is up this item may go (its unit removed, the unit's
    // child items rebuilt, the menu with it) or the view; the command goes
    // to the current item, so only while that is still this one. It runs
    // from the event loop, once the menu's own handler has returned.
    const std::weak_ptr<const void> alive = LifeHandle();
    const QPointer<CLeftView> view = owner;
    // The top menu's signal also reports choices made in its submenus, so one connection is
    // enough. The command number is read at once, since the action may be deleted before the
    // queued call runs.
    QObject::connect(menu, &QMenu::triggered, menu, [this, alive, view](QAction* chosen) {
        if (chosen == nullptr || !chosen->data().isValid() || !view) {
            return;
        }
        const int command = chosen->data().toInt();
        QMetaObject::invokeMethod(
            view.data(),
            [this, alive, view, command] {
                // The handle is tested first: m_item is a member of this item and may be read only
                // while the item exists.
                if (alive.expired() || !view || view->currentItem() != m_item) {
                    return;
                }
                view->OnMenuCommand(command);
            },
            Qt::QueuedConnection);
    });
    menu->popup(screenPos);
    return true;
}

// Takes the configuration-file actions out of the list and reports three of them as flags; what is
// left keeps its order. The one with SNMP specifics is dropped without a flag. For {Reboot,
// SaveConfig, DownloadConfig} with displayNames false the result is {Reboot}, canTransferToUnit
// and canSaveXml are true and canSaveScript is false.
std::vector<std::string> SplitUnitActions(std::vector<std::string> actions, bool displayNames, bool& canTransferToUnit,
                                          bool& canSaveXml, bool& canSaveScript)
{
    const auto take = [&actions](const char* name) {
        auto it = std::find(actions.begin(), actions.end(), name);
        if (it == actions.end()) {
            return false;
        }
        actions.erase(it);
        return true;
    };
    canTransferToUnit = take(displayNames ? "Download Config. File" : "DownloadConfig");
    canSaveXml = take(displayNames ? "Save Config. File" : "SaveConfig");
    take(displayNames ? "Save Config. File with SNMP Specific" : "SaveConfigWithSnmpSpecific");
    canSaveScript = take(displayNames ? "Save TGX Config. Script" : "SaveTgxScript");
    return actions;
}

// For an unknown type the list stays empty, so the result is empty and the three flags come out
// false.
std::vector<std::string> CUnitTemplate::GetUnitActionLists(bool displayNames, bool& canTransferToUnit,
                                                           bool& canSaveXml, bool& canSaveScript)
{
    std::vector<std::string> names;
    // Known: the collection answers from what it holds.
    if (IsTypeKnown()) {
        names = m_doc->GetAbstractionInfoCollection().GetUnitActionNames(m_unitId.m_unitType, displayNames);
    }
    return SplitUnitActions(std::move(names), displayNames, canTransferToUnit, canSaveXml, canSaveScript);
}

// Finds its entries by text, position and command id, so it expects a menu freshly made from the
// tables. It may enable commands the host lacks; GreyMissingCommands has to follow it.
void AdjustUnitMenu(QMenu& popup, const CUnitMenuState& state)
{
    const QList<QAction*> entries = popup.actions();
    for (QAction* entry : entries) {
        if (entry->text() == "&Action" && entry->menu() != nullptr) {
            const QList<QAction*> sub = entry->menu()->actions();
            // Entry p takes the title of action p. With three actions, entries 0 to 2 are renamed
            // and 3 to 9 deleted; an eleventh action would get no entry.
            for (int p = 0; p < sub.size(); ++p) {
                if (p < static_cast<int>(state.actions.size())) {
                    sub[p]->setText(QString::fromStdString(state.actions[p].second) + "...");
                } else {
                    entry->menu()->removeAction(sub[p]);
                    delete sub[p];
                }
            }
        } else if (entry->text() == "Co&nfiguration File" && entry->menu() != nullptr) {
            if (state.excludeConfigurationFile) {
                // Only taken out, not deleted: the entry belongs to its submenu, which the popup
                // still owns.
                popup.removeAction(entry);
                continue;
            }
            const QList<QAction*> sub = entry->menu()->actions();
            if (sub.size() >= 4) {
                sub[1]->setEnabled(state.canTransferToUnit);
                sub[2]->setEnabled(state.canSaveXml);
                sub[3]->setEnabled(state.canSaveScript);
                if (state.excludeUploadConfig || !state.typeKnown) {
                    sub[0]->setEnabled(false);
                }
            }
        }
    }
    if (state.loaded && state.online) {
        EnableCommand(&popup, kCmdSnmpV3Users, state.snmpVersion == 3 && !state.excludeSnmpV3Menu && state.typeKnown);
    }
    if (state.online) {
        EnableCommand(&popup, kCmdTelnet, state.telnet);
        EnableCommand(&popup, kCmdBrowser, state.browser);
    }
}

QMenu* CUnitTemplate::LoadContextMenu()
{
    QMenu* popup = CTreeItemTemplate::LoadContextMenu();
    // A menu id other than this class's own means a derived item with a different menu, which is
    // returned as the base built it.
    if (popup == nullptr || GetMenuId() != CUnitTemplate::GetMenuId()) {
        return popup;
    }
    CUnitMenuState state;
    state.loaded = m_record.GetLoadState() == CUnitData::kLoaded;
    state.online = m_record.IsOnline();
    state.snmpVersion = m_record.GetRecord().lSnmpVersion;
    if (!IsTypeKnown()) {
        // The menu opens at once, on the item clicked: what depends on the
        // type stays greyed until its descriptions come.
        m_actions.clear();
        state.typeKnown = false;
        if (m_view != nullptr) {
            m_view->WantUnitType(m_unitId.m_unitType);
        }
        AdjustUnitMenu(*popup, state);
        GreyMissingCommands(*popup, Host());
        return popup;
    }
    // Names and display names come in the same order from the server; the
    // configuration-file actions leave both lists by name, so each display
    // name stays with its own action whatever text the server gives it.
    std::vector<std::string> names;
    std::vector<std::string> shown;
    if (m_doc != nullptr) {
        names = m_doc->GetAbstractionInfoCollection().GetUnitActionNames(m_unitId.m_unitType, false);
        shown = m_doc->GetAbstractionInfoCollection().GetUnitActionNames(m_unitId.m_unitType, true);
    }
    const std::vector<std::string> kept =
        SplitUnitActions(names, false, state.canTransferToUnit, state.canSaveXml, state.canSaveScript);
    m_actions.clear();
    std::vector<bool> used(names.size(), false);
    // Matches each kept name back to its place in `names` to find the display name at the same
    // index. `used` keeps equal names apart: with names {SaveConfig, Ping, Ping} and shown {Save,
    // Ping A, Ping B}, the first Ping gets Ping A and the second Ping B. Where `shown` is shorter
    // the plain name stands in.
    for (const std::string& name : kept) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (!used[i] && names[i] == name) {
                used[i] = true;
                m_actions.emplace_back(name, i < shown.size() ? shown[i] : name);
                break;
            }
        }
    }
    // Sorted before the copy into `state`, so entry p of the menu and m_actions[p] remain the same
    // action. Equal display names keep the server's order.
    std::stable_sort(m_actions.begin(), m_actions.end(),
                     [](const ActionPair& a, const ActionPair& b) { return a.second < b.second; });
    state.actions = m_actions;
    state.excludeConfigurationFile = Supports("ExcludeConfigurationFile");
    state.excludeUploadConfig = Supports("ExcludeUploadConfig");
    state.excludeSnmpV3Menu = Supports("ExcludeSNMPV3UnitSettingsMenu");
    state.telnet = Supports("IDL:VxCore/TelnetSession:1.0");
    state.browser = Supports("IDL:VxCore/InternetBrowser:1.0");
    AdjustUnitMenu(*popup, state);
    GreyMissingCommands(*popup, Host());
    return popup;
}
