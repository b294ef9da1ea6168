#include "client/pages/GroupPage.h"

#include <QMouseEvent>
#include <QPointer>

#include <tuple>
#include <utility>

#include "client/model/UnitData.h"
#include "client/session/AbstractionDataCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"

CGroupPage::CGroupPage(QWidget* parent) : CPageView(parent)
{
    SetInitialPageScrollSizes(*this);
}

void CGroupPage::Load(CFleetwardenClientDoc& doc, const CUnitId& unitIn, const std::vector<bool>& flagsIn)
{
    // Copies: the arguments are the item's, and the item may be deleted
    // while the read runs.
    const CUnitId unit = unitIn;
    const std::vector<bool> flags = flagsIn;
    QPointer<CGroupPage> guard(this);
    bool removed = false;
    Commit commit;
    CFleetwardenClientDoc* document = &doc;
    CGroupPage* page = this;
    m_readState = kReading;
    viewport()->update();
    try {
        std::tie(commit, removed) = RunOffGuiThread(
            fwwait::UnitText("Reading", unit.GetMacAddress()),
            [page, document, unit, flags] {
                const unsigned refusedBefore = CAbstractionDataCollection::RefusedReadsOnThisThread();
                // The pages live as long as their window; a page's
                // ReadCopies uses none of its members, only its commit does,
                // which runs once the page is known to be there.
                Commit read = page->ReadCopies(*document, unit, flags);
                // The server refuses the reads of a unit another client
                // deleted: the page says so, and the unit leaves the tree
                // without waiting for the next fleet re-read.
                const bool gone = CAbstractionDataCollection::RefusedReadsOnThisThread() != refusedBefore &&
                                  document->RemoveUnitIfDeleted(unit);
                return std::make_pair(std::move(read), gone);
            });
    } catch (const CWaitCancelled&) {
        if (guard) {
            m_readState = kCancelled;
            viewport()->update();
        }
        return;
    }
    if (guard) {
        m_readState = kShown;
        m_unitId = unit;
        m_flags = flags;
        m_unitRemoved = removed;
        commit();
        viewport()->update();
    }
}

bool CGroupPage::DrawUnavailable(QPainter& painter, QRect& row, const CUnitData& copy) const
{
    return DrawUnavailable(painter, row, copy.GetLoadState() != CUnitData::kLoaded);
}

bool CGroupPage::DrawUnavailable(QPainter& painter, QRect& row, bool unread) const
{
    if (m_readState != kShown) {
        if (!m_readStateDrawn) {
            DrawTextLine(painter, m_readState == kReading ? "Reading\u2026" : "Not read: the read was cancelled", 0,
                         row);
            m_readStateDrawn = true;
        }
        return true;
    }
    if (unread) {
        DrawTextLine(painter,
                     m_unitRemoved ? "Removed: the unit was deleted from the server"
                                   : "Unavailable: the unit's values could not be read",
                     0, row);
    }
    return unread;
}

const CUnitData* CGroupPage::FirstUnread(std::initializer_list<const CUnitData*> copies)
{
    for (const CUnitData* copy : copies) {
        if (copy != nullptr && copy->GetLoadState() != CUnitData::kLoaded) {
            return copy;
        }
    }
    return nullptr;
}

void CGroupPage::paintEvent(QPaintEvent* event)
{
    m_readStateDrawn = false;
    CPageView::paintEvent(event);
}

void CGroupPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_tree != nullptr) {
        if (CTreeItemTemplate* selected = m_tree->GetSelectedTemplate()) {
            selected->TrackContextMenu(m_tree, event->globalPosition().toPoint());
        }
    }
    CPageView::mouseReleaseEvent(event);
}
