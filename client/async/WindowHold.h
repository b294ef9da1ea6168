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
class CWaitNotice : public QProgressDialog {
    Q_OBJECT
public:
    CWaitNotice(const QString& what, bool cancellable, Qt::WindowModality modality, QWidget* parent);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_cancellable;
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
    void ShowOn(CWaitNotice* notice);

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
