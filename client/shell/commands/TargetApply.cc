#include "client/shell/commands/TargetApply.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "client/session/AbstractionDataCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/async/WindowHold.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "common/qt/DialogFit.h"

namespace {

const char* const kWhat = "Writing the changes to the target units\u2026";

// What the worker and the window of one apply share. The lines are said
// once: by the continuation, or to the message log when the window went
// first.
struct SApplyEnd {
    std::mutex lock;
    bool ended = false;
    bool delivered = false;
    bool abandoned = false;
    std::vector<std::string> lines;
};

// Said on `window` (null: where any window's lines go) by the owner of the
// work: nothing once the application that started it is ending.
void SayLines(fwwait::CWorkOwner& work, QObject* window, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        work.Say(window, QString::fromStdString(line), fwwait::ELine::kWriteOutcome);
    }
}

// The progress window and the hold it stands for, closed with the last
// copy of the continuation: the apply over, failed, or its view gone.
class CApplyWindow {
public:
    CApplyWindow(QWidget* over, const std::vector<CUnitId>& targets, std::shared_ptr<SApplyEnd> end,
                 std::shared_ptr<fwwait::CWorkOwner> work)
        : m_end(std::move(end)), m_work(std::move(work)), m_over(over)
    {
        std::vector<std::string> macs;
        for (const CUnitId& target : targets) {
            macs.push_back(target.GetMacAddress());
        }
        auto* dialog = new CApplyProgressDlg(static_cast<int>(targets.size()), over, macs);
        dialog->setWindowModality(Qt::WindowModal);
        m_dialog = dialog;
        m_cancelled = dialog->CancelFlag();
        fwdialog::FitToScreen(*dialog);
        dialog->open();
        auto* hold = new fwwait::CWindowHold(*m_work, over, kWhat, true, dialog);
        hold->setParent(dialog);
        QObject::connect(hold, &fwwait::CWindowHold::Cancelled, dialog, &CApplyProgressDlg::reject);
        m_hold = hold;
    }
    CApplyWindow(const CApplyWindow&) = delete;
    CApplyWindow& operator=(const CApplyWindow&) = delete;
    ~CApplyWindow()
    {
        Close();
        std::lock_guard<std::mutex> guard(m_end->lock);
        if (m_end->delivered) {
            return;
        }
        if (m_end->ended) {
            SayLines(*m_work, m_over.data(), m_end->lines);
        } else {
            // Nobody is left to show the lines: the worker says them.
            m_end->abandoned = true;
            m_cancelled->store(true);
        }
    }

    void Close()
    {
        delete m_hold.data();
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->deleteLater();
        }
    }
    QPointer<CApplyProgressDlg> Dialog() const { return m_dialog; }
    std::shared_ptr<std::atomic<bool>> Cancelled() const { return m_cancelled; }

private:
    std::shared_ptr<SApplyEnd> m_end;
    std::shared_ptr<fwwait::CWorkOwner> m_work;
    QPointer<QWidget> m_over;
    QPointer<CApplyProgressDlg> m_dialog;
    QPointer<fwwait::CWindowHold> m_hold;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace

bool ApplyToTargets(CLeftView& view, SApply apply, std::function<void(std::vector<std::string>)> then)
{
    auto end = std::make_shared<SApplyEnd>();
    // The lines of an apply whose window went are said by the view's owner.
    std::shared_ptr<fwwait::CWorkOwner> work = view.GetHost().WorkOwner();
    auto window = std::make_shared<CApplyWindow>(view.window(), apply.targets, end, work);
    IProgressSink* sink = view.GetDocument().GetProgressSink();
    const int steps = CountGroupSteps(apply.writes, apply.targets.size());
    return fwwait::Background(
        *work, fwwait::SWait{&view, nullptr, kWhat, {}},
        [apply = std::move(apply), sink, steps, end, cancelled = window->Cancelled(), shown = window->Dialog(),
         work]() mutable {
            std::vector<std::string> lines;
            {
                CProgressEndGuard guard(sink);
                guard.Start(steps);
                ApplyGroupWrites(
                    apply.source, apply.targets, apply.writes, [cancelled] { return cancelled->load(); }, lines,
                    [shown] {
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(),
                            [shown] {
                                if (shown) shown->OnUnitDone();
                            },
                            Qt::QueuedConnection);
                    });
            }
            bool abandoned = false;
            {
                std::lock_guard<std::mutex> guard(end->lock);
                end->ended = true;
                end->lines = lines;
                abandoned = end->abandoned;
            }
            if (abandoned) {
                SayLines(*work, nullptr, lines);
            }
            return lines;
        },
        [window, end, then = std::move(then)](std::vector<std::string> lines) {
            {
                std::lock_guard<std::mutex> guard(end->lock);
                end->delivered = true;
            }
            window->Close();
            then(std::move(lines));
        });
}
