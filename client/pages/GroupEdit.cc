#include "client/pages/GroupEdit.h"

#include <QPointer>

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

} // namespace

void RunGroupEdit(CGroupItem& item, CGroupDialog& dialog, const SGroupEdit& spec, const std::string& title)
{
    QPointer<CLeftView> view = item.GetView();
    if (!view) {
        return;
    }
    IFleetViewHost& host = view->GetHost();
    CFleetwardenClientDoc& doc = view->GetDocument();
    const CUnitId source = item.GetUnitId();
    try {
        if (!item.RefreshBeforeEdit()) {
            return;
        }
        bool read = false;
        {
            CWaitCursor wait(&host);
            read = RunOffGuiThread(spec.read);
        }
        if (!view) {
            return;
        }
        if (spec.afterRead) {
            spec.afterRead();
        }
        if (!read) {
            // Defaults in place of the unit's values must never reach a unit.
            // A log title may start with a blank; the sentence does not.
            const QString group = QString::fromStdString(title).trimmed();
            view->GetPrompter().MessageBox(view,
                                           "The " + group + " settings of unit " +
                                               QString::fromStdString(source.GetMacAddress()) +
                                               " could not be read; they cannot be edited.",
                                           group, CPrompter::kWarning, CPrompter::kOk);
            return;
        }
        dialog.Prepare();
        if (RunNestedDialog(dialog) != QDialog::Accepted || !view) {
            return;
        }
        const std::vector<CUnitId> targets = dialog.Targets();
        const std::vector<std::string> lines = ApplyOffGuiThread(doc, source, targets, spec.writes());
        host.ShowMessageLog(title, JoinLines(lines));
        if (view) {
            CUnitTemplate::PostUnitNotifications(targets, view, 0);
            view->RefreshSelection();
        }
    } catch (CCorbaException* e) {
        host.HandleCorbaException(e);
    }
}
