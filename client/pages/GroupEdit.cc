#include "client/pages/GroupEdit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <thread>

#include "client/pages/EditedItem.h"
#include "client/pages/GroupItem.h"
#include "client/pages/GroupPage.h"
#include "client/session/AbstractionDataCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/commands/TargetApply.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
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

struct SEditRead {
    bool done = false;
    bool deleted = false;
};

// One Edit on its way, kept by its continuations only: a cancel or the view
// gone drops them, and with them the hold on the unit's child items. The
// workers keep the edit (the dialog they fill or read) for themselves.
class CGroupEditFlow : public std::enable_shared_from_this<CGroupEditFlow> {
public:
    CGroupEditFlow(CGroupItem& item, std::shared_ptr<SGroupEdit> edit, const std::string& title)
        : m_edited(item), m_view(item.GetView()), m_source(item.GetUnitId()),
          m_hold(m_view, m_source.m_unitNumber), m_work(m_view->GetHost().WorkOwner()), m_edit(std::move(edit)),
          m_title(title),
          // A log title may start with a blank; the sentences do not.
          m_group(QString::fromStdString(title).trimmed()), m_unit(QString::fromStdString(m_source.GetMacAddress()))
    {
    }

    ~CGroupEditFlow()
    {
        // The view went between the writes and their log (the client closed
        // while the units settle): the outcome still goes to the write log.
        // Queued: the flow may go while the windows are being torn down; by
        // the owner of the work, which says nothing once the application
        // that started it is ending.
        if (!m_unshown.empty()) {
            m_work->Queue([work = m_work, lines = std::move(m_unshown)] {
                for (const std::string& line : lines) {
                    work->Say(nullptr, QString::fromStdString(line), fwwait::ELine::kWriteOutcome);
                }
            });
        }
    }
    CGroupEditFlow(const CGroupEditFlow&) = delete;
    CGroupEditFlow& operator=(const CGroupEditFlow&) = delete;

    void Start(CGroupItem& item)
    {
        auto self = shared_from_this();
        item.RefreshBeforeEdit([self](bool answered) { self->Refreshed(answered); });
    }

private:
    void Say(const QString& text)
    {
        if (m_view) {
            m_view->GetPrompter().MessageBox(m_view, text, m_group, CPrompter::kWarning, CPrompter::kOk);
        }
    }
    // Defaults in place of the unit's values must never reach a unit.
    void Unread()
    {
        Say("The " + m_group + " settings of unit " + m_unit + " could not be read; they cannot be edited.");
    }

    void Refreshed(bool answered)
    {
        if (!answered) {
            // The unit did not answer the refresh (its items may have left
            // the tree with it): said as when the read fails.
            Unread();
            return;
        }
        if (!m_view || !m_edited.Get()) {
            return;
        }
        CFleetwardenClientDoc* doc = &m_view->GetDocument();
        const CUnitId source = m_source;
        auto self = shared_from_this();
        fwwait::Read(
            *m_work, fwwait::SWait{m_view, m_view, fwwait::UnitText("Reading", source.GetMacAddress()), {}},
            [edit = m_edit, doc, source] {
                // The writes send whole groups: the dialog starts from the
                // unit as it is now, not from the copies its page was drawn
                // from, which another operator may have overtaken since.
                const CAbstractionDataCollection::CFreshReads fresh(doc->GetAbstractionDataCollection(), source);
                SEditRead r;
                r.done = edit->read();
                // The server refuses the reads of a unit another client deleted.
                r.deleted = !r.done && doc->RemoveUnitIfDeleted(source);
                return r;
            },
            [self](const SEditRead& r) { self->Read(r); });
    }

    void Read(const SEditRead& r)
    {
        if (!m_view || !m_edited.Get()) {
            return;
        }
        if (m_edit->afterRead) {
            m_edit->afterRead();
        }
        if (r.deleted) {
            Say("The " + m_group + " settings of unit " + m_unit +
                " cannot be edited: the unit was deleted from the server.");
            return;
        }
        if (!r.done) {
            Unread();
            return;
        }
        CGroupDialog& dialog = m_edit->Dialog();
        dialog.Prepare();
        // The edit owns the dialog: the writes read its copies after it closed.
        fwdialog::KeepAfterEnd(&dialog);
        // The view's end ends the dialog (no parent of its own).
        QObject::connect(m_view.data(), &QObject::destroyed, &dialog, &QDialog::reject);
        // The dialog's end holds the edit until it runs, and no longer: the
        // edit owns the dialog that holds its end.
        auto held = std::make_shared<std::shared_ptr<CGroupEditFlow>>(shared_from_this());
        OpenNestedDialog(&dialog, [held](int result) {
            std::shared_ptr<CGroupEditFlow> self = std::move(*held);
            if (!self) {
                return;
            }
            self->Edited(result);
            // An edit that ends here takes its dialog with it: from the
            // event loop, not under the dialog's own answer.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self = std::move(self)] {}, Qt::QueuedConnection);
        });
    }

    void Edited(int result)
    {
        if (result != QDialog::Accepted || !m_view || !m_edited.Get()) {
            return;
        }
        // Another client may have deleted the unit while the dialog was
        // open: the server says so before anything is written.
        CFleetwardenClientDoc* doc = &m_view->GetDocument();
        const CUnitId source = m_source;
        auto self = shared_from_this();
        fwwait::Read(
            *m_work,
            fwwait::SWait{m_view, m_view, fwwait::UnitText("Asking the server about", source.GetMacAddress()), {}},
            [doc, source] { return doc->RemoveUnitIfDeleted(source); },
            [self](bool deleted) { self->Checked(deleted); });
    }

    void Checked(bool deleted)
    {
        if (!m_view) {
            return;
        }
        if (deleted) {
            Say("The " + m_group + " settings of unit " + m_unit +
                " were not written: the unit was deleted from the server while they were edited.");
            return;
        }
        if (!m_edited.Get()) {
            // The writes are built from the item: it left the tree (the
            // unit removed, the tree rebuilt) while the dialog was open.
            Say("The " + m_group + " settings of unit " + m_unit +
                " were not written: the unit left the tree while they were edited.");
            return;
        }
        m_targets = m_edit->Dialog().Targets();
        auto self = shared_from_this();
        ApplyToTargets(*m_view, SApply{m_source, m_targets, m_edit->writes(), m_edit},
                       [self](std::vector<std::string> lines) { self->Applied(std::move(lines)); });
    }

    void Applied(std::vector<std::string> lines)
    {
        m_unshown = lines;
        if (!m_view) {
            return;
        }
        if (m_edit->settleMs <= 0) {
            Finish(lines);
            return;
        }
        // The units are given time to take the writes; no Cancel: the
        // writes are over, only their result is still to be shown.
        auto self = shared_from_this();
        fwwait::Step(
            *m_work, fwwait::SWait{m_view, m_view, "Waiting for the units to take the changes\u2026", {}},
            [ms = m_edit->settleMs] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
            [self, lines] { self->Finish(lines); });
    }

    void Finish(const std::vector<std::string>& lines)
    {
        if (!m_view) {
            return;
        }
        CUnitTemplate::PostUnitNotifications(m_targets, m_view, 0);
        // The page shows what was written before the result window opens.
        m_view->RefreshSelection();
        if (m_view) {
            m_view->GetHost().ShowMessageLog(m_title, JoinLines(lines));
            m_unshown.clear();
        }
    }

    const CEditedItem m_edited;
    QPointer<CLeftView> m_view;
    const CUnitId m_source;
    const CChildItemsHold m_hold;
    // Says the lines the view was gone for.
    const std::shared_ptr<fwwait::CWorkOwner> m_work;
    const std::shared_ptr<SGroupEdit> m_edit;
    const std::string m_title;
    const QString m_group;
    const QString m_unit;
    std::vector<CUnitId> m_targets;
    // The writes' lines until their log shows them.
    std::vector<std::string> m_unshown;
};

} // namespace

std::shared_ptr<SGroupEdit> NewGroupEdit()
{
    // The dialog is a window: it goes on the GUI thread, also when a worker
    // lets the edit go last.
    return std::shared_ptr<SGroupEdit>(new SGroupEdit, [](SGroupEdit* edit) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || QThread::currentThread() == app->thread()) {
            delete edit;
        } else {
            QMetaObject::invokeMethod(app, [edit] { delete edit; }, Qt::QueuedConnection);
        }
    });
}

void RunGroupEdit(CGroupItem& item, std::shared_ptr<SGroupEdit> edit, const std::string& title)
{
    if (item.GetView() == nullptr) {
        return;
    }
    // The item's page may be reading the same unit: the Edit's wait is the
    // one notice shown.
    if (CRightViewContainer* views = item.GetView()->GetViewContainer()) {
        auto* page = dynamic_cast<CGroupPage*>(views->GetCurrentView());
        if (page != nullptr && page->GetUnitId().m_unitNumber == item.GetUnitId().m_unitNumber) {
            page->LeaveNoticeToCommand();
        }
    }
    std::make_shared<CGroupEditFlow>(item, std::move(edit), title)->Start(item);
}
