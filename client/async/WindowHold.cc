#include "client/async/WindowHold.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QWidget>
#include <QMetaObject>
#include <QThread>
#include <QWindow>

#include <algorithm>


// Qt drops a close request to a window that a modal window blocks before any
// event reaches the application; its window-system event handler is the one
// place that sees the request first. The platform interface's private header
// ships in qt6-base-private-dev.
#include <qpa/qwindowsysteminterface_p.h>
#include <private/qguiapplication_p.h>

#include "client/async/BackgroundCall.h"
#include "common/qt/DialogRunner.h"

namespace fwwait {
namespace {

const char* const kSaysCloseKept = "fwwaitSaysCloseKept";

// The dialogs up over `widget` (at the end of their chain of parents) say
// that its close waits for them, so that the operator knows why the window
// did not go.
void SayCloseKept(QWidget* widget)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog == nullptr || !dialog->isVisible() || qobject_cast<CWaitNotice*>(dialog) != nullptr ||
            dialog->property(kSaysCloseKept).toBool()) {
            continue;
        }
        QWidget* under = nullptr;
        for (QWidget* parent = dialog->parentWidget(); parent != nullptr; parent = under->parentWidget()) {
            under = parent->window();
        }
        if (under != widget) {
            continue;
        }
        dialog->setProperty(kSaysCloseKept, true);
        const QString which = qobject_cast<QMainWindow*>(widget) != nullptr ? QStringLiteral("the main window")
                                                                            : QStringLiteral("its window");
        dialog->setWindowTitle(QStringLiteral("%1 \u2014 %2 closes when this ends").arg(dialog->windowTitle(), which));
    }
}

// A close request that came while a dialog was up over its window, kept
// for the gesture's last dialog: carried out once no dialog is up over the
// window, none is due to open from an answer (Reports, then its Print
// Preview; an Edit, then its inner dialog) and nothing blocks it (a hold).
class CCloseWhenDialogsEnd : public QObject {
public:
    explicit CCloseWhenDialogsEnd(QWindow* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        Check();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A hold, or a dialog opened some other way, ended.
        if (event->type() == QEvent::WindowUnblocked && watched == m_window && !m_waitingForDialogs) {
            QTimer::singleShot(0, this, [this] { Check(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* Widget() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == m_window) return widget;
        }
        return nullptr;
    }
    void Check()
    {
        QWidget* widget = Widget();
        if (widget == nullptr) {
            deleteLater();
            return;
        }
        if (fwdialog::DialogsOver(widget)) {
            SayCloseKept(widget);
            m_waitingForDialogs = true;
            fwdialog::AfterDialogsOver(widget, this, [this] {
                m_waitingForDialogs = false;
                Check();
            });
            return;
        }
        if (QGuiApplicationPrivate::instance()->isWindowBlocked(m_window)) {
            SayCloseKept(widget);
            // Its end comes as an event.
            return;
        }
        deleteLater();
        widget->close();
    }

    QWindow* m_window;
    bool m_waitingForDialogs = false;
};

class CCloseRequests : public QWindowSystemEventHandler {
public:
    explicit CCloseRequests(CWorkOwner& owner) : m_owner(owner.weak_from_this()) {}
    ~CCloseRequests() override { QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(this); }

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Close) {
            QWindow* target = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window.data();
            if (const std::shared_ptr<CWorkOwner> owner = m_owner.lock()) {
                for (CWindowHold* hold : owner->Holds()) {
                    QWidget* window = hold->Window();
                    if (target != nullptr && window != nullptr && window->windowHandle() == target) {
                        return CWindowHold::TakeCloseRequest(*owner, window);
                    }
                }
            }
            if (target != nullptr && QGuiApplicationPrivate::instance()->isWindowBlocked(target)) {
                // Qt would drop it: kept until the dialog over the window ends.
                if (target->findChild<CCloseWhenDialogsEnd*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
                    new CCloseWhenDialogsEnd(target);
                }
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    // Owns the watch; a worker may end it, off the GUI thread.
    const std::weak_ptr<CWorkOwner> m_owner;
};

} // namespace

void WatchCloseRequests(CWorkOwner& owner)
{
    if (!owner.CloseWatch()) {
        // Removed on the GUI thread, where the window system's events are
        // handed to it, whichever thread lets the owner go.
        owner.KeepCloseWatch(std::shared_ptr<CCloseRequests>(new CCloseRequests(owner), [](CCloseRequests* watch) {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr || app->thread() == QThread::currentThread()) {
                delete watch;
            } else {
                QMetaObject::invokeMethod(
                    app, [watch] { delete watch; }, Qt::QueuedConnection);
            }
        }));
    }
    auto* own = static_cast<CCloseRequests*>(owner.CloseWatch().get());
    QWindowSystemEventHandler* installed = QWindowSystemInterfacePrivate::eventHandler;
    if (installed == own) {
        return;
    }
    // One handler at a time: the owner that holds a window last takes the
    // requests from another owner's watch still there.
    if (installed != nullptr) {
        QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(installed);
    }
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(own);
}

namespace {

void Dismiss(QWidget* widget)
{
    if (widget) {
        // Hidden now, so that the window takes input at once; deleted once
        // whatever signal of its own ended the hold has returned.
        widget->hide();
        widget->deleteLater();
    }
}

} // namespace

CWaitNotice::CWaitNotice(const QString& what, bool cancellable, QWidget* parent)
    : QProgressDialog(what, cancellable ? QStringLiteral("Cancel") : QString(), 0, 0, parent), m_what(what),
      m_cancellable(cancellable)
{
    setWindowTitle(QCoreApplication::applicationName());
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CWaitNotice* CWaitNotice::Join(QWidget* window, const QString& what, bool cancellable, bool holdsWindow,
                               const QString& name)
{
    CWaitNotice* notice = nullptr;
    if (window != nullptr) {
        window = window->window();
        for (CWaitNotice* shown : window->findChildren<CWaitNotice*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (shown->m_waits > 0 && shown->m_what == what && shown->m_cancellable == cancellable) {
                notice = shown;
                break;
            }
        }
    }
    if (notice == nullptr) {
        notice = new CWaitNotice(what, cancellable, window);
        notice->m_name = name;
    } else if (!holdsWindow) {
        // Its name once no wait left holds the window.
        notice->m_name = name;
    }
    const bool wasHolding = notice->m_holding > 0;
    ++notice->m_waits;
    notice->m_holding += holdsWindow ? 1 : 0;
    if (notice->isVisible() && wasHolding != (notice->m_holding > 0)) {
        // Qt takes a change of modality at show only.
        notice->hide();
    }
    notice->Said();
    notice->show();
    return notice;
}

void CWaitNotice::Leave(bool holdsWindow)
{
    if (m_waits == 0) {
        return;
    }
    --m_waits;
    const bool wasHolding = m_holding > 0;
    m_holding -= holdsWindow && m_holding > 0 ? 1 : 0;
    if (m_waits == 0) {
        Dismiss(this);
        return;
    }
    if (wasHolding != (m_holding > 0)) {
        // No wait left holds the window: it takes input again.
        hide();
        Said();
        show();
        return;
    }
    Said();
}

void CWaitNotice::Said()
{
    setObjectName(m_holding > 0 ? QStringLiteral("waitNotice") : m_name);
    if (!isVisible()) {
        setWindowModality(m_holding > 0 ? Qt::WindowModal : Qt::NonModal);
    }
    setLabelText(m_waits > 1 ? QStringLiteral("%1\n(%2 requests)").arg(m_what).arg(m_waits) : m_what);
}

void CWaitNotice::reject()
{
    if (m_cancellable) {
        emit canceled();
    }
}

void CWaitNotice::closeEvent(QCloseEvent* event)
{
    // Closing the notice is its Cancel; the hold decides when it goes.
    event->ignore();
    if (m_cancellable) {
        emit canceled();
    }
}

CWindowHold::CWindowHold(CWorkOwner& owner, QWidget* window, const QString& what, bool cancellable, QWidget* ownNotice)
    : m_owner(owner.shared_from_this()), m_window(window != nullptr ? window->window() : nullptr),
      m_ownNotice(ownNotice), m_what(what), m_cancellable(cancellable)
{
    WatchCloseRequests(owner);
    m_owner->AddHold(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (ownNotice != nullptr) {
        // Modal itself: neither a blocker nor a notice of the hold's.
        return;
    }
    if (m_window) {
        auto* blocker = new QWidget(m_window, Qt::Dialog);
        blocker->setObjectName("waitBlocker");
        blocker->setWindowModality(Qt::WindowModal);
        blocker->setAttribute(Qt::WA_DontShowOnScreen);
        blocker->show();
        m_blocker = blocker;
    }
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &CWindowHold::ShowNotice);
    m_delay.start(kNoticeDelayMs);
}

CWindowHold::~CWindowHold()
{
    Release();
}

void CWindowHold::Release()
{
    if (m_released) {
        return;
    }
    m_released = true;
    // Reports kept meanwhile open from the event loop once no hold is left.
    m_owner->DropHold(this);
    m_delay.stop();
    // A notice shared with another wait on the same thing stays for it.
    if (m_notice) {
        disconnect(m_notice.data(), nullptr, this, nullptr);
        m_notice->Leave(true);
        m_notice = nullptr;
    }
    Dismiss(m_blocker.data());
    if (m_closeAfter && m_window) {
        // The close request the hold refused, carried out now that nothing
        // waits on the window.
        QTimer::singleShot(0, m_window, [window = m_window] {
            if (window) window->close();
        });
    }
    QApplication::restoreOverrideCursor();
}

void CWindowHold::ShowNotice()
{
    m_delay.stop();
    if (m_released || m_notice || m_ownNotice || !m_window) {
        return;
    }
    JoinNotice();
    // Those of the owner's waiting on the same thing to show theirs join now.
    for (CWindowHold* other : m_owner->Holds()) {
        if (other != this && !other->m_notice && !other->m_ownNotice && !other->m_released && SameThing(*other)) {
            other->JoinNotice();
        }
    }
}

bool CWindowHold::SameThing(const CWindowHold& other) const
{
    return other.m_window == m_window && other.m_what == m_what && other.m_cancellable == m_cancellable;
}

void CWindowHold::JoinNotice()
{
    m_delay.stop();
    m_notice = CWaitNotice::Join(m_window, m_what, m_cancellable, true);
    // The notice says canceled only where the wait has Cancel.
    connect(m_notice.data(), &QProgressDialog::canceled, this, &CWindowHold::Cancelled);
    // The notice is modal itself: the blocker can go.
    Dismiss(m_blocker.data());
}

bool CWindowHold::TakeCloseRequest(CWorkOwner& owner, QWidget* window)
{
    for (CWindowHold* hold : owner.Holds()) {
        if (hold->m_window == window) {
            hold->OnCloseRequest();
            return true;
        }
    }
    return false;
}

void CWindowHold::OnCloseRequest()
{
    m_closeAfter = true;
    if (m_cancellable) {
        // Whoever holds the hold ends it on Cancelled; the window closes then.
        emit Cancelled();
        return;
    }
    ShowNotice();
}

} // namespace fwwait
