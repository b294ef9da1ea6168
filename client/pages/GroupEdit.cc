#include "client/pages/GroupEdit.h"

#include <QPointer>

#include <chrono>
#include <thread>

#include "client/pages/EditedItem.h"
#include "client/pages/GroupDialog.h"
#include "client/pages/GroupItem.h"
#include "client/session/AbstractionDataCollection.h"
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "common/qt/Prompter.h"

namespace {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The time the units are given to take the writes, under the wait rule:
// input refused, not kept for later. Cancel ends it early; the writes are
// over by then.
void SettleWait(int ms)
{
    try {
        RunOffGuiThread("Waiting for the units to take the changes\u2026",
                        [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    } catch (const CWaitCancelled&) {
        // Said in the message log; the result lines follow.
    }
}

} // namespace

void RunGroupEdit(CGroupItem& item, CGroupDialog& dialog, const SGroupEdit& spec, const std::string& title)
{
    // Every nested event loop below (the reads, the dialog, the apply) may
    // deliver a notification: the item is asked for through `edited` after
    // each, and the unit's child items wait for the end of the Edit.
    const CEditedItem edited(item);
    QPointer<CLeftView> view = item.GetView();
    if (!view) {
        return;
    }
    const CUnitId source = item.GetUnitId();
    const CChildItemsHold hold(view, source.m_unitNumber);
    IFleetViewHost& host = view->GetHost();
    CFleetwardenClientDoc& doc = view->GetDocument();
    // A log title may start with a blank; the sentences do not.
    const QString group = QString::fromStdString(title).trimmed();
    const QString unit = QString::fromStdString(source.GetMacAddress());
    const auto unread = [&] {
        // Defaults in place of the unit's values must never reach a unit.
        view->GetPrompter().MessageBox(
            view, "The " + group + " settings of unit " + unit + " could not be read; they cannot be edited.", group,
            CPrompter::kWarning, CPrompter::kOk);
    };
    try {
        if (!item.RefreshBeforeEdit()) {
            // The unit did not answer the refresh (its items may have left
            // the tree with it): said as when the read below fails.
            if (view) {
                unread();
            }
            return;
        }
        if (!edited.Get()) {
            return;
        }
        bool read = false;
        bool deleted = false;
        {
            CWaitCursor wait(&host);
            // The read fills the dialog: a Cancel lets the windows go on while
            // this Edit waits for it, and the dialog does not open.
            read = RunFillingOffGuiThread(fwwait::UnitText("Reading", source.GetMacAddress()),
                                          [&] {
                // The writes send whole groups: the dialog starts from the
                // unit as it is now, not from the copies its page was drawn
                // from, which another operator may have overtaken since.
                const CAbstractionDataCollection::CFreshReads fresh(doc.GetAbstractionDataCollection(), source);
                const bool done = spec.read();
                // The server refuses the reads of a unit another client deleted.
                deleted = !done && doc.RemoveUnitIfDeleted(source);
                return done;
            });
        }
        if (!view || !edited.Get()) {
            return;
        }
        if (spec.afterRead) {
            spec.afterRead();
        }
        if (deleted) {
            view->GetPrompter().MessageBox(view,
                                           "The " + group + " settings of unit " + unit +
                                               " cannot be edited: the unit was deleted from the server.",
                                           group, CPrompter::kWarning, CPrompter::kOk);
            return;
        }
        if (!read) {
            unread();
            return;
        }
        dialog.Prepare();
        if (RunNestedDialog(dialog) != QDialog::Accepted || !view) {
            return;
        }
        // Another client may have deleted the unit while the dialog was
        // open: the server says so before anything is written.
        deleted = RunOffGuiThread(fwwait::UnitText("Asking the server about", source.GetMacAddress()),
                                  [&doc, source] { return doc.RemoveUnitIfDeleted(source); });
        if (!view) {
            return;
        }
        if (deleted) {
            view->GetPrompter().MessageBox(view,
                                           "The " + group + " settings of unit " + unit +
                                               " were not written: the unit was deleted from the server while "
                                               "they were edited.",
                                           group, CPrompter::kWarning, CPrompter::kOk);
            return;
        }
        if (!edited.Get()) {
            // The writes are built from the item: it left the tree (the
            // unit removed, the tree rebuilt) while the dialog was open.
            view->GetPrompter().MessageBox(view,
                                           "The " + group + " settings of unit " + unit +
                                               " were not written: the unit left the tree while they were edited.",
                                           group, CPrompter::kWarning, CPrompter::kOk);
            return;
        }
        const std::vector<CUnitId> targets = dialog.Targets();
        const std::vector<std::string> lines = ApplyOffGuiThread(doc, source, targets, spec.writes());
        if (!view) {
            return;
        }
        if (spec.settleMs > 0) {
            CWaitCursor wait(&host);
            SettleWait(spec.settleMs);
            if (!view) {
                return;
            }
        }
        CUnitTemplate::PostUnitNotifications(targets, view, 0);
        // The page shows what was written before the result window opens.
        view->RefreshSelection();
        if (view) {
            host.ShowMessageLog(title, JoinLines(lines));
        }
    } catch (const CWaitCancelled&) {
        // Said in the message log; the dialog does not open.
    } catch (CCorbaException* e) {
        if (view) {
            host.HandleCorbaException(e);
        } else {
            e->Delete();
        }
    }
}
