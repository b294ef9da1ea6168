#include "client/shell/ClientApp.h"

#include <QDialog>
#include <QMessageBox>
#include <QProgressDialog>

#include <algorithm>

#include "client/session/CorbaException.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/CorbaSafeDialog.h"
#include "client/shell/MainFrame.h"
#include "common/qt/Prompter.h"

// The loss of a server session: said, and a reconnection offered.

namespace {

// The dialog whose call failed. A box or a wait's notice never calls the
// server: one that is only up (the active modal window a view hands over)
// is passed by, to the dialog it is opened over, if any; its answer stays
// the operator's.
QDialog* FindEnclosingDialog(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<QMessageBox*>(w) || qobject_cast<QProgressDialog*>(w)) continue;
        if (auto* d = qobject_cast<QDialog*>(w)) return d;
    }
    return nullptr;
}

} // namespace

bool CFleetwardenClientApp::AskingAbout(const CConnectionDocument* document)
{
    m_askedAbout.erase(std::remove_if(m_askedAbout.begin(), m_askedAbout.end(),
                                      [](const QPointer<CConnectionDocument>& d) { return d.isNull(); }),
                       m_askedAbout.end());
    return std::any_of(m_askedAbout.begin(), m_askedAbout.end(),
                       [document](const QPointer<CConnectionDocument>& d) { return d.data() == document; });
}

void CFleetwardenClientApp::AskedAbout(const CConnectionDocument* document, bool asking)
{
    if (asking == AskingAbout(document)) return;
    if (asking) {
        m_askedAbout.emplace_back(const_cast<CConnectionDocument*>(document));
    } else {
        m_askedAbout.erase(std::remove(m_askedAbout.begin(), m_askedAbout.end(), document), m_askedAbout.end());
    }
}

void CFleetwardenClientApp::ProcessCorbaException(CCorbaException* e, QWidget* receiver, CChildFrame* of)
{
    std::unique_ptr<CCorbaException> owned(e);
    CChildFrame* frame = of != nullptr ? of : GetActiveChildFrame();
    if (!frame || !frame->GetDocument()) {
        // Nothing to reconnect: say what happened.
        m_prompter.MessageBox(m_mainFrame, QString::fromStdString(CorbaErrorText(*e)), "Error", CPrompter::kError,
                              CPrompter::kOk);
        return;
    }
    CConnectionDocument* document = frame->GetDocument();
    QDialog* dialog = FindEnclosingDialog(receiver);
    if (auto* safe = qobject_cast<CCorbaExceptionSafeDialog*>(dialog)) {
        // What follows the dialog hands the failure back here.
        safe->EndWithException(*e, QDialog::Rejected);
        return;
    }
    // A dialog whose call failed ends; the session is asked about below.
    if (dialog) dialog->done(QDialog::Rejected);
    // Whatever else waited on the server when it went fails too: the one
    // question, or the reconnection its Yes started, answers for all.
    if (AskingAbout(document)) return;
    AskedAbout(document, true);
    char buffer[1024];
    GetErrorMessage(*e, buffer, sizeof buffer);
    const QString text = QString::fromUtf8(buffer);
    // The window and its document may go while the question is up.
    const QPointer<CChildFrame> target(frame);
    const QPointer<CConnectionDocument> alive(document);
    m_prompter.Ask(m_mainFrame, QString("Server connection session lost (%1). \nDo you want to reconnect").arg(text),
                   "Error", CPrompter::kQuestion, CPrompter::kYesNo,
                   [this, target, alive](CPrompter::EAnswer answer) { AnsweredSessionLost(answer, target, alive); });
}

void CFleetwardenClientApp::AnsweredSessionLost(int answer, const QPointer<CChildFrame>& target,
                                                const QPointer<CConnectionDocument>& alive)
{
    if (answer != CPrompter::kAnswerYes) {
        // The window goes with the dialogs open on it: none of their answers
        // runs.
        if (alive) alive->OnCloseDocument();
        return;
    }
    if (!alive) return;
    CConnectionDocument* document = alive.data();
    document->Reconnect(m_poa, target ? static_cast<QWidget*>(target.data()) : m_mainFrame.data(),
                        [this, target, document, alive](CConnectionDocument::EReconnect outcome) {
                            // A loss met from now on is asked about again.
                            AskedAbout(document, false);
                            switch (outcome) {
                            case CConnectionDocument::EReconnect::kCancelled:
                                document->SetLost(true, "the reconnection was cancelled");
                                return;
                            case CConnectionDocument::EReconnect::kBack:
                                // A window that said "Not connected" reloads already.
                                if (target && !document->IsReloading()) target->OnRefresh();
                                return;
                            case CConnectionDocument::EReconnect::kFailed:
                                m_prompter.MessageBox(m_mainFrame, "Connection failed", "Error", CPrompter::kError,
                                                      CPrompter::kOk);
                                // The window stays, saying so, with its Reconnect.
                                if (alive) alive->SetLost(true, "the server does not answer");
                                return;
                            }
                        });
}
