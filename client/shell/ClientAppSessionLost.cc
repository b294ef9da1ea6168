#include "client/shell/ClientApp.h"

#include <QDialog>

#include "client/session/CorbaException.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/CorbaSafeDialog.h"
#include "client/shell/MainFrame.h"
#include "common/qt/Prompter.h"

// The loss of a server session: said, and a reconnection offered.

namespace {

QDialog* FindEnclosingDialog(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (auto* d = qobject_cast<QDialog*>(w)) return d;
    }
    return nullptr;
}

} // namespace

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
    char buffer[1024];
    GetErrorMessage(*e, buffer, sizeof buffer);
    const QString text = QString::fromUtf8(buffer);
    QDialog* dialog = FindEnclosingDialog(receiver);
    if (auto* safe = qobject_cast<CCorbaExceptionSafeDialog*>(dialog)) {
        safe->EndWithException(*e, QDialog::Rejected);
        return;
    }
    if (dialog) {
        const QPointer<QDialog> open(dialog);
        m_prompter.MessageBox(m_mainFrame, QString("Server connection session lost (%1).").arg(text), "Error",
                              CPrompter::kError, CPrompter::kOk);
        if (open) open->done(QDialog::Rejected);
        return;
    }
    // The window and its document may go while the question is up.
    const QPointer<CChildFrame> target(frame);
    const QPointer<CConnectionDocument> alive(frame->GetDocument());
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
