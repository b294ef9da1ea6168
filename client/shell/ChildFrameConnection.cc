#include "client/shell/ChildFrame.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>

#include "client/session/CorbaException.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/MainFrame.h"
#include "client/shell/fleetview/LeftView.h"
#include "common/qt/Prompter.h"

// The window and its server: the document's reloads, the lost connection
// with its Reconnect, and the unit loop's work off the GUI thread.

// Runs `f`; a lost session goes to the application once no window is held.
template <class F>
void CChildFrame::GuardedAfterWaits(F&& f)
{
    try {
        f();
    } catch (CCorbaException* e) {
        ReportAfterWaits(e);
    }
}

namespace {

// Said in the status bar and to a command refused while a cancelled
// refresh still reloads the model.
const char* const kStillReloading =
    "The unit list is still being read from the server; the tree is shown again when it has arrived.";

} // namespace

void CChildFrame::OnRefresh()
{
    if (!m_document || RefusedWhileReloading()) return;
    m_document->Reload(this);
}

void CChildFrame::OnReloadWait(bool waiting)
{
    // A cancelled fleet refresh reloads the model on: the panes grey out
    // until it ends, so the tree never acts on units the model renumbers
    // under it.
    m_reloading = waiting;
    m_splitter->setEnabled(!waiting && !(m_document && m_document->IsLost()));
    if (CMainFrame* main = m_app.GetMainFrame(); main && main->GetActiveChildFrame() == this) {
        main->SetStatusText(StatusText());
    }
}

QString CChildFrame::StatusText() const
{
    if (m_reloading) return kStillReloading;
    return m_document && m_document->IsLost() ? "Not connected" : "Ready";
}

void CChildFrame::OnReloadEnded(bool loaded)
{
    // What the reload loaded; after a wait, also the part of it that a
    // failure left, which the panes have not shown yet.
    if (!loaded && !m_reloading) return;
    OnReloadWait(false);
    GuardedAfterWaits([this, loaded] {
        const CLeftView::CTreeState state = m_tree->SaveState();
        ReapplyHierarchy();
        ReapplyFilter();
        m_tree->RestoreState(state);
        if (loaded) emit Refreshed();
    });
}

bool CChildFrame::RefusedWhileReloading()
{
    if (!m_document || !m_document->IsReloading()) return false;
    m_app.GetPrompter().MessageBox(this, kStillReloading, QString(), CPrompter::kInformation, CPrompter::kOk);
    return true;
}

bool CChildFrame::RunUnitLoop(int count, std::function<void(int)> work, std::function<void(int)> done,
                              std::function<void(bool)> finished)
{
    if (m_loopRunning) {
        return false;
    }
    m_loopRunning = true;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    if (m_loopRelay) m_loopRelay->Detach();
    m_loopRelay = std::make_shared<CQueuedRelay<CChildFrame>>(this);
    if (CMainFrame* main = m_app.GetMainFrame()) {
        main->OnProgressStart(count);
        QPointer<CChildFrame> self(this);
        main->ShowCancel([self] {
            if (self) self->CancelUnitLoop();
        });
    }
    auto cancel = m_cancel;
    auto relay = m_loopRelay;
    // Posted to this window through the relay: dropped with it, run on its
    // (GUI) thread.
    m_app.Workers().Start([relay, cancel, count, work = std::move(work), done = std::move(done),
                           finished = std::move(finished)](const fwwait::CStopToken& stop) {
        int i = 0;
        CCorbaException* lost = nullptr;
        // Its own Cancel, or the owner's stop as the application ends.
        for (; i < count && !cancel->load() && !stop.StopRequested(); ++i) {
            try {
                work(i);
            } catch (CCorbaException* e) {
                lost = e;
                break;
            } catch (...) {
            }
            relay->Post([i, done](CChildFrame& frame) {
                frame.GuardedAfterWaits([&] {
                    if (done) done(i);
                });
                if (CMainFrame* main = frame.m_app.GetMainFrame()) main->OnProgressStep();
            });
        }
        const bool cancelled = i < count;
        const bool told = relay->Post([cancelled, finished, lost](CChildFrame& frame) {
            frame.EndUnitLoop();
            frame.GuardedAfterWaits([&] {
                if (finished) finished(cancelled);
            });
            if (lost != nullptr) frame.ReportAfterWaits(lost);
        });
        if (!told && lost != nullptr) lost->Delete();
    });
    return true;
}

void CChildFrame::OnConnectionState(bool lost, const QString& reason)
{
    if (lost) {
        m_lostText->setText(QString("<b>Not connected</b> \u2014 %1 (%2, port %3).")
                                .arg(reason.toHtmlEscaped(), m_document ? m_document->GetTitle().toHtmlEscaped()
                                                                        : QString())
                                .arg(m_document ? m_document->Doc().GetSession().GetPort() : 0));
    }
    m_lostBanner->setVisible(lost);
    m_reconnect->setEnabled(true);
    // The units' state is unknown while the server is away.
    m_splitter->setEnabled(!lost && !m_reloading);
    // Disabling a widget disables every window parented below it as well: a
    // dialog opened from the tree or a page, and its message boxes, would
    // grey out and take neither Cancel nor Escape, and being modal they
    // keep the banner's Reconnect out of reach.
    if (lost) EnableWindowsBelowPanes();
    if (lost != m_watchingWindows) {
        m_watchingWindows = lost;
        if (lost) {
            qApp->installEventFilter(this);
        } else {
            qApp->removeEventFilter(this);
        }
    }
    if (CMainFrame* main = m_app.GetMainFrame(); main && main->GetActiveChildFrame() == this) {
        main->SetStatusText(lost ? QString("Not connected") : StatusText());
    }
    // Every window of the document follows one reload.
    if (!lost && m_document && !m_document->IsReloading()) OnRefresh();
}

bool CChildFrame::IsBelowPanes(const QWidget* window) const
{
    for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget()) {
        if (w == m_splitter) return true;
    }
    return false;
}

void CChildFrame::EnableWindowsBelowPanes()
{
    for (QWidget* w : m_splitter->findChildren<QWidget*>()) {
        if (w->isWindow()) w->setEnabled(true);
    }
}

bool CChildFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A window opened while the panes are greyed out (a message box of a
    // dialog already open) starts disabled with them.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && !w->isEnabled() && IsBelowPanes(w)) w->setEnabled(true);
    }
    return QWidget::eventFilter(watched, event);
}

void CChildFrame::OnReconnect()
{
    if (!m_document) return;
    m_reconnect->setEnabled(false);
    const QPointer<CChildFrame> self(this);
    m_document->Reconnect(m_app.GetPoa(), this, [self](CConnectionDocument::EReconnect outcome) {
        if (!self || outcome == CConnectionDocument::EReconnect::kBack) return;
        self->m_reconnect->setEnabled(true);
        // A cancel is said in the status bar by the wait.
        if (outcome == CConnectionDocument::EReconnect::kFailed) {
            self->m_app.GetPrompter().MessageBox(self, "Connection failed", "Error", CPrompter::kError,
                                                 CPrompter::kOk);
        }
    });
}

void CChildFrame::ReportAfterWaits(CCorbaException* e)
{
    // Not inside a wait another command runs meanwhile: its box would take
    // input meant for the window it waits on.
    CFleetwardenClientApp* app = &m_app;
    const QPointer<CChildFrame> self(this);
    m_app.Work().AfterWaits([app, self, e] {
        if (!self) {
            // The window went meanwhile: no other connection is asked.
            e->Delete();
            return;
        }
        app->ProcessCorbaException(e, self.data(), self.data());
    });
}

void CChildFrame::CancelUnitLoop()
{
    if (m_cancel) m_cancel->store(true);
}

void CChildFrame::EndUnitLoop()
{
    m_loopRunning = false;
    if (CMainFrame* main = m_app.GetMainFrame()) {
        main->OnProgressEnd();
        main->ShowCancel(nullptr);
    }
}
