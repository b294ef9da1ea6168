// What the document and the model tell the tree: units added, removed or
// changed, the view options; a unit the server no longer lists leaves once
// nothing modal shows it.
#include "client/shell/fleetview/LeftView.h"

#include <QApplication>

#include "client/session/Sinks.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/TreeItemTemplate.h"

void CLeftView::OnUpdate(int hint, int unitNumber)
{
    Guarded([&] {
        CTreeItemTemplate* root = GetRootTemplate();
        switch (hint) {
        case kHintUnitAdded:
            AddUnitToTree(unitNumber);
            break;
        case kHintUnitsAdded:
            if (IsFilling()) {
                // The fill's end sorts.
                break;
            }
            if (root != nullptr) {
                root->SortChildren(true);
            }
            break;
        case kHintUnitRemoved:
            // A unit not put in yet: the fill passes it over, since the
            // model no longer holds it.
            if (root != nullptr) {
                root->RemoveUnit(unitNumber);
            }
            break;
        case kHintViewOptions:
            if (IsFilling()) {
                AfterFill([this] { OnUpdate(kHintViewOptions); });
                break;
            }
            if (root != nullptr) {
                root->RefreshItem(true);
                root->SortChildren(true);
                RefreshSelection();
            }
            break;
        default:
            break;
        }
    });
}

void CLeftView::OnUnitNotification(int unitNumber, int code)
{
    if (code == IUnitUpdateSink::kRemoved) {
        RemoveUnitWhenFree(unitNumber);
        return;
    }
    Guarded([&] {
        if (CTreeItemTemplate* root = GetRootTemplate()) {
            root->NotifyUnit(unitNumber, code);
        }
        // The list or overview on the right shows the same state as the tree.
        if (m_container != nullptr) {
            m_container->OnUnitChanged(unitNumber);
        }
    });
}

void CLeftView::RemoveUnitWhenFree(int unitNumber)
{
    m_removalsDue.insert(unitNumber);
    RemoveDueUnits();
}

void CLeftView::RemoveDueUnits()
{
    if (QApplication::activeModalWidget() == nullptr) {
        // Taken out of the due set before any removal runs: one that comes
        // due meanwhile is kept for the next look.
        std::vector<int> ready;
        for (const int unitNumber : m_removalsDue) {
            if (!AreChildItemsHeld(unitNumber)) {
                ready.push_back(unitNumber);
            }
        }
        for (const int unitNumber : ready) {
            m_removalsDue.erase(unitNumber);
        }
        for (const int unitNumber : ready) {
            OnUpdate(kHintUnitRemoved, unitNumber);
        }
    }
    // Looked at again when a modal window ends (a dialog, a hold's notice)
    // and when an Edit lets the items go (ReleaseChildItems).
    const bool watch = !m_removalsDue.empty();
    if (watch != m_watchingUnblocks) {
        m_watchingUnblocks = watch;
        if (watch) {
            qApp->installEventFilter(this);
        } else {
            qApp->removeEventFilter(this);
        }
    }
}

bool CLeftView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowUnblocked && m_watchingUnblocks) {
        // From the event loop, once the modal window that ended is gone.
        QMetaObject::invokeMethod(this, &CLeftView::RemoveDueUnits, Qt::QueuedConnection);
    }
    return QTreeWidget::eventFilter(watched, event);
}
