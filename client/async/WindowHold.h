#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <memory>

class QWidget;

namespace fwwait {

class CWorkOwner;

// Takes the window system's close requests before Qt drops those to a
// window that a modal window blocks: one to a window `owner` holds goes to
// its hold, one to a window a dialog blocks is carried out once the dialog
// ends. Called by the application, and by every hold; idempotent. The watch
// ends with the owner.
void WatchCloseRequests(CWorkOwner& owner);

// The one notice every wait shows: what is waited on, with Cancel where the
// wait may be given up. Escape and closing it are its Cancel, or nothing
// where the wait has none.
//
// Waits on the same thing in one window (the same text, the same Cancel)
// share one notice, whatever started them (a hold, a page's read): each
// joins it and leaves it when it ends, done or cancelled; the notice says
// how many it stands for when more than one, goes with the last, and is
// window-modal while one of them holds the window. Its Cancel is each
// wait's.
class CWaitNotice : public QProgressDialog {
    Q_OBJECT
public:
    // The notice shown over `window` (a top level) for `what`, joined by
    // one more wait; `name` names a notice of waits that hold nothing
    // ("waitNotice" while one holds the window).
    static CWaitNotice* Join(QWidget* window, const QString& what, bool cancellable, bool holdsWindow,
                             const QString& name = QStringLiteral("waitNotice"));
    // A wait that joined ends: the notice goes with the last.
    void Leave(bool holdsWindow);
    // How many waits it stands for.
    int Waits() const { return m_waits; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CWaitNotice(const QString& what, bool cancellable, QWidget* parent);
    void Said();

    QString m_what;
    QString m_name;
    bool m_cancellable;
    int m_waits = 0;
    int m_holding = 0;
};

// Holds a window while a command's work runs: Qt's window modality refuses
// input to it from the first moment (through a blocker not shown on screen,
// which spares a quick wait the flash of a notice); after the notice delay
// the notice says what is waited on. A close request from the window system
// to the held window is answered, never dropped: a wait with Cancel is
// cancelled and the window then closed; one without is shown at once and
// the window closed when it ends. The hold ends with the object.
class CWindowHold : public QObject {
    Q_OBJECT
public:
    // `ownNotice`: a window-modal window of the caller's, shown over `window`
    // at once (a progress of steps), stands for the notice: the hold shows
    // none, and leaves it to the caller to close.
    CWindowHold(CWorkOwner& owner, QWidget* window, const QString& what, bool cancellable,
                QWidget* ownNotice = nullptr);
    ~CWindowHold() override;

    // The window held (its top level); null once it is gone.
    QWidget* Window() const { return m_window; }
    // Gives the window back now (the object may go later).
    void Release();
    // Shows the notice now (a close request was refused).
    void ShowNotice();
    // A close request reached the window of some hold of `owner`'s; true
    // when one took it.
    static bool TakeCloseRequest(CWorkOwner& owner, QWidget* window);

signals:
    // The operator cancelled: the Cancel button, Escape, a close request.
    void Cancelled();

private:
    void OnCloseRequest();
    // Waits on the same thing in the same window (one notice says both).
    bool SameThing(const CWindowHold& other) const;
    void JoinNotice();

    // Knows the hold while it holds.
    std::shared_ptr<CWorkOwner> m_owner;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_blocker;
    QPointer<CWaitNotice> m_notice;
    QPointer<QWidget> m_ownNotice;
    QTimer m_delay;
    QString m_what;
    bool m_cancellable;
    bool m_closeAfter = false;
    bool m_released = false;
};

} // namespace fwwait
