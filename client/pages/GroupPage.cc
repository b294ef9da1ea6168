#include "client/pages/GroupPage.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <optional>
#include <utility>

#include "client/model/UnitData.h"
#include "client/session/AbstractionDataCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/CorbaException.h"
#include "client/shell/BackgroundRead.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"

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
    const QPointer<CGroupPage> guard(this);
    StartOffGuiThread(
        this,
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
        [guard, ticket, unit, flags, wanted = std::move(wanted), shown = std::move(shown)](
            std::optional<std::pair<Commit, bool>> result, std::exception_ptr failure) {
            CCorbaException* lost = nullptr;
            const std::string reason = failure ? ReadFailureText(failure, lost) : std::string();
            const bool kept = guard && guard->m_readTicket == ticket && (!wanted || wanted());
            if (!kept) {
                if (lost != nullptr) {
                    lost->Delete();
                }
                // Its notice goes with it.
                if (guard && guard->m_readTicket == ticket) {
                    guard->EndNotice();
                }
                return;
            }
            CGroupPage& self = *guard;
            self.EndNotice();
            if (failure) {
                self.m_readState = kFailed;
                self.m_readFailure = reason;
                self.viewport()->update();
                if (lost != nullptr) {
                    if (self.m_tree != nullptr) {
                        self.m_tree->GetHost().HandleCorbaException(lost);
                    } else {
                        lost->Delete();
                    }
                }
                return;
            }
            self.m_readState = kShown;
            self.m_unitId = unit;
            self.m_flags = flags;
            self.m_unitRemoved = result->second;
            result->first(self);
            self.viewport()->update();
            if (shown) {
                shown();
            }
        });
    ShowNotice(ticket);
}

void CGroupPage::ShowNotice(std::uint64_t ticket)
{
    QTimer::singleShot(fwwait::kNoticeDelayMs, this, [this, ticket] {
        if (m_readTicket != ticket || m_readState != kReading || m_notice || !isVisible()) {
            return;
        }
        // Not modal: the read holds up no window, and selecting another
        // item leaves it behind.
        m_notice = new QProgressDialog(m_readWhat, QStringLiteral("Cancel"), 0, 0, window());
        m_notice->setObjectName("pageReadNotice");
        m_notice->setWindowTitle(QCoreApplication::applicationName());
        m_notice->setWindowModality(Qt::NonModal);
        m_notice->setAutoClose(false);
        m_notice->setAutoReset(false);
        m_notice->setMinimumDuration(0);
        connect(m_notice.data(), &QProgressDialog::canceled, this, [this, ticket] {
            if (m_readTicket == ticket) {
                CancelRead();
            }
        });
        m_notice->show();
    });
}

void CGroupPage::EndNotice()
{
    if (m_notice) {
        m_notice->disconnect(this);
        m_notice->deleteLater();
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
    fwwait::Report(fwwait::CancelledLine(m_readWhat), fwwait::ELine::kReadCancelled);
    viewport()->update();
}

bool CGroupPage::DrawUnavailable(QPainter& painter, QRect& row, const CUnitData& copy) const
{
    return DrawUnavailable(painter, row, copy.GetLoadState() != CUnitData::kLoaded);
}

bool CGroupPage::DrawUnavailable(QPainter& painter, QRect& row, bool unread) const
{
    if (m_readState != kShown) {
        if (!m_readStateDrawn) {
            const std::string said = m_readState == kReading     ? std::string("Reading\u2026")
                                     : m_readState == kCancelled ? std::string("Not read: the read was cancelled")
                                                                 : "Not read: " + m_readFailure;
            DrawTextLine(painter, said.c_str(), 0, row);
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

void CGroupPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_tree != nullptr) {
        if (CTreeItemTemplate* selected = m_tree->GetSelectedTemplate()) {
            selected->TrackContextMenu(m_tree, event->globalPosition().toPoint());
        }
    }
    CPageView::mouseReleaseEvent(event);
}
