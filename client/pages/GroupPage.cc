#include "client/pages/GroupPage.h"

#include <QMouseEvent>
#include <QTimer>

#include <exception>
#include <optional>
#include <utility>

#include "client/model/UnitData.h"
#include "client/session/AbstractionDataCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/async/WindowHold.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/TreeItemTemplate.h"

CGroupPage::CGroupPage(QWidget* parent) : CPageView(parent)
{
    SetInitialPageScrollSizes(*this);
}

CGroupPage::~CGroupPage()
{
    EndNotice();
}

void CGroupPage::Load(CFleetwardenClientDoc& doc, const CUnitId& unitIn, const std::vector<bool>& flagsIn,
                      std::function<bool()> wanted, std::function<void()> shown)
{
    // Copies: the arguments are the item's, and the item may be deleted
    // while the read runs.
    const CUnitId unit = unitIn;
    const std::vector<bool> flags = flagsIn;
    // The document's model outlives the workers of a closing document (it
    // is kept until they end); the page may not, so the worker gets only
    // its reader.
    CFleetwardenClientDoc* document = &doc;
    const Reader reader = GetReader();
    const std::uint64_t ticket = ++m_readTicket;
    EndNotice();
    // The groups the item has say "Reading…"; no copy is drawn meanwhile.
    m_unitId = unit;
    m_flags = flags;
    m_readState = kReading;
    m_readWhat = fwwait::UnitText("Reading", unit.GetMacAddress());
    viewport()->update();
    // Bound to the page: a page gone by then drops what comes.
    const auto wantedNow = [this, ticket, wanted] { return m_readTicket == ticket && (!wanted || wanted()); };
    fwwait::Background(
        m_tree->Work(),
        fwwait::SWait{this, nullptr, m_readWhat,
                      [this, ticket, wantedNow](fwwait::CFailure& failure) {
                          if (!wantedNow()) {
                              // Its notice goes with it.
                              if (m_readTicket == ticket) {
                                  EndNotice();
                              }
                              return;
                          }
                          EndNotice();
                          m_readState = kFailed;
                          m_readFailure = failure.Text();
                          viewport()->update();
                          HandOnLostConnection(m_tree, failure);
                      }},
        [reader, document, unit, flags] {
            const unsigned refusedBefore = CAbstractionDataCollection::RefusedReadsOnThisThread();
            Commit read = reader(*document, unit, flags);
            // The server refuses the reads of a unit another client
            // deleted: the page says so, and the unit leaves the tree
            // without waiting for the next fleet re-read.
            const bool gone = CAbstractionDataCollection::RefusedReadsOnThisThread() != refusedBefore &&
                              document->RemoveUnitIfDeleted(unit);
            return std::make_pair(std::move(read), gone);
        },
        [this, ticket, unit, flags, wantedNow, shown = std::move(shown)](std::pair<Commit, bool> result) {
            if (!wantedNow()) {
                if (m_readTicket == ticket) {
                    EndNotice();
                }
                return;
            }
            EndNotice();
            m_readState = kShown;
            m_unitId = unit;
            m_flags = flags;
            m_unitRemoved = result.second;
            result.first(*this);
            viewport()->update();
            if (shown) {
                shown();
            }
        });
    ShowNotice(ticket);
}

void CGroupPage::ShowNotice(std::uint64_t ticket)
{
    QTimer::singleShot(fwwait::kNoticeDelayMs, this, [this, ticket] {
        if (m_readTicket != ticket || m_readState != kReading || m_notice || !isVisible() ||
            m_noticeLeftTicket == ticket) {
            return;
        }
        // Not modal: the read holds up no window, and selecting another
        // item leaves it behind.
        // A command's wait on the same unit in this window (its Refresh)
        // shares it.
        m_notice = fwwait::CWaitNotice::Join(window(), m_readWhat, true, false, QStringLiteral("pageReadNotice"));
        connect(m_notice.data(), &QProgressDialog::canceled, this, [this, ticket] {
            if (m_readTicket == ticket) {
                CancelRead();
            }
        });
    });
}

void CGroupPage::LeaveNoticeToCommand()
{
    if (m_readState == kReading) {
        m_noticeLeftTicket = m_readTicket;
        EndNotice();
    }
}

void CGroupPage::hideEvent(QHideEvent* event)
{
    // Left for another page or the overview: its notice goes, one at a
    // time. The read goes on; the item selected again reads anew.
    EndNotice();
    CPageView::hideEvent(event);
}

void CGroupPage::EndNotice()
{
    if (m_notice) {
        m_notice->disconnect(this);
        m_notice->Leave(false);
        m_notice = nullptr;
    }
}

void CGroupPage::CancelRead()
{
    if (m_readState != kReading) {
        return;
    }
    ++m_readTicket;
    m_readState = kCancelled;
    EndNotice();
    m_tree->Work().Say(this, fwwait::CancelledLine(m_readWhat), fwwait::ELine::kReadCancelled);
    viewport()->update();
}

bool CGroupPage::DrawReadState(QPainter& painter, QRect& row) const
{
    if (m_readState == kShown && !m_unitRemoved) {
        return false;
    }
    if (!m_readStateDrawn) {
        const std::string said = m_readState == kReading     ? std::string("Reading\u2026")
                                 : m_readState == kCancelled ? std::string("Not read: the read was cancelled")
                                 : m_readState == kFailed
                                     ? "Not read: " + m_readFailure
                                     : std::string("Removed: the unit was deleted from the server");
        DrawTextLine(painter, said.c_str(), 0, row);
        m_readStateDrawn = true;
    }
    return true;
}

bool CGroupPage::DrawSection(QPainter& painter, QRect& row, SHeading heading, SSectionReads reads) const
{
    if (DrawReadState(painter, row)) {
        return false;
    }
    if (heading.text != nullptr) {
        if (heading.bold) {
            DrawBoldRow(painter, heading.text, row, nullptr, -1);
        } else {
            DrawTextLine(painter, heading.text, 0, row);
        }
    }
    // Nothing of it was read: no placeholders drawn as its values.
    if (reads.unread && !reads.read) {
        DrawTableRow(painter, "Unavailable: the unit's values could not be read", row, nullptr, -1);
        return false;
    }
    return true;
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
