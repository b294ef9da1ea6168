/*
 * Takes a connection from the request to an open fleet window. ConnectToServer and OnConnect each
 * claim m_connectInProgress under m_connectLock; Connect then logs in on a worker, and OpenFleet
 * creates the document and its window and reads the fleet in a second background wait. Nothing is
 * returned directly: the outcome travels back through the callbacks to EndConnect, which releases
 * the claim. Each path has to end in its callback, or the flag would stay set and later
 * connections would be turned away.
 */
#include "client/shell/ClientApp.h"

#include <QHostInfo>
#include <QMdiSubWindow>
#include <QTcpSocket>

#include "client/session/CorbaException.h"
#include "client/session/Fleetwarden.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/CorbaSafeDialog.h"
#include "client/shell/MainFrame.h"
#include "client/shell/ShellDialogs.h"
#include "common/qt/Prompter.h"

// The connect flow: the dialog, the login off the GUI thread, the fleet's
// first read, and the selection an activation asked for meanwhile.

void CFleetwardenClientApp::ShowConnectionError(const QString& text)
{
    m_prompter.MessageBox(m_mainFrame, text, "Connection error", CPrompter::kError, CPrompter::kOk);
}

namespace {

// Why nothing answered at HOST:PORT, in an operator's words: the name, then
// a plain TCP connection. Runs off the GUI thread.
QString DiagnoseConnection(const QString& host, int port)
{
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        return "host name not found";
    }
    QTcpSocket socket;
    // Only the first address the name resolves to is tried, and the wait below can block for up to
    // 5 seconds.
    socket.connectToHost(info.addresses().front(), static_cast<quint16>(port));
    if (!socket.waitForConnected(5000)) {
        switch (socket.error()) {
        case QAbstractSocket::ConnectionRefusedError: return "connection refused";
        case QAbstractSocket::SocketTimeoutError: return "timed out";
        case QAbstractSocket::HostNotFoundError: return "host name not found";
        case QAbstractSocket::NetworkError: return "network unreachable";
        default: return socket.errorString().toLower();
        }
    }
    // The port accepted a connection, so host and network are fine and what listens there is the
    // likely cause. abort drops the socket at once.
    socket.abort();
    return "no Fleetwarden server answered on that port";
}

} // namespace

// True means started, not connected; the result comes through `then`. The lock covers only the
// test and set of the flag, which does the guarding while the login runs. Without an adapter or
// main window Connect ends at once, so `then` may run before this returns.
bool CFleetwardenClientApp::ConnectToServer(const QString& address, int port, const QString& userName,
                                            const QString& password, std::function<void(bool connected)> then)
{
    {
        std::lock_guard<std::recursive_mutex> g(m_connectLock);
        if (m_connectInProgress) return false;
        m_connectInProgress = true;
    }
    Connect(address, port, userName, password, [this, then](EConnectOutcome outcome) {
        // A selection asked for meanwhile waits for the dialog that follows
        // a failure.
        EndConnect(outcome == kConnected, true);
        // Runs after EndConnect has released the claim, so `then` may itself start another
        // connection.
        if (then) then(outcome == kConnected);
    });
    return true;
}

void CFleetwardenClientApp::Connect(const QString& address, int port, const QString& userName,
                                    const QString& password, std::function<void(EConnectOutcome)> ended)
{
    // Records the connection before `ended` runs, and only on success: a failed, refused or
    // cancelled attempt leaves the recent addresses and the last connection as they were.
    const auto then = [this, address, port, userName, password, ended](EConnectOutcome outcome) {
        if (outcome == kConnected) {
            CClientOptions& o = ClientOptions();
            AddRecentAddress(o.addresses, address);
            CLastConnection last{address, static_cast<uint32_t>(port), userName, password};
            WriteLastConnection(m_registry, o, last);
            o.firstConnection = false;
        }
        ended(outcome);
    };
    const QString noConnection = "Failed to connect to " + address + ".";
    if (CORBA::is_nil(m_poa) || !m_mainFrame) {
        // Without an adapter the login callback cannot be served.
        ShowConnectionError(noConnection);
        then(kNoConnection);
        return;
    }
    // Connect and log in off the GUI thread; copies, since a cancelled wait
    // ends before its worker.
    auto session = std::make_shared<CFleetwarden>();
    const std::string host = address.toStdString();
    const std::string user = userName.toStdString();
    const std::string secret = password.toStdString();
    // A reference of its own for the worker, which may still be running when m_poa is released.
    PortableServer::POA_var poa = PortableServer::POA::_duplicate(m_poa);
    const auto answered = [this, session, address, port, then](EConnectOutcome outcome, const QString& reason) {
        OpenFleet(session, address, port, outcome, reason, then);
    };
    // TakeCorbaException hands over the exception, so it is deleted here, after its text has been
    // read. Other failures keep the text of Text().
    fwwait::SWait wait{this, m_mainFrame, "Connecting to " + address + "\u2026", [answered](fwwait::CFailure& failure) {
                           QString reason = QString::fromStdString(failure.Text());
                           if (CCorbaException* e = failure.TakeCorbaException()) {
                               reason = QString::fromStdString(CorbaErrorText(*e));
                               e->Delete();
                           }
                           answered(kNoConnection, reason);
                       }};
    // Cancelling goes past OpenFleet: no error box, no window. The worker's closure still shares
    // the session, so it stays valid until the worker is done.
    wait.onCancel = [then] { then(kCancelled); };
    fwwait::Read(
        *m_work, wait,
        [session, host, user, secret, poa, address, port]() -> std::pair<EConnectOutcome, QString> {
            if (!session->Connect(host.c_str(), port)) {
                return {kNoConnection, DiagnoseConnection(address, port)};
            }
            // A refusal needs no reason, as OpenFleet has a fixed text for it. A login that
            // succeeds but yields a nil collection counts as no connection.
            if (!session->Login(user.c_str(), secret.c_str(), poa.in())) return {kRefused, QString()};
            VxCore::UnitCollectionEx_var units = session->GetUnitCollectionEx();
            return {CORBA::is_nil(units) ? kNoConnection : kConnected, QString()};
        },
        [answered](const std::pair<EConnectOutcome, QString>& answer) { answered(answer.first, answer.second); });
}

void CFleetwardenClientApp::OpenFleet(const std::shared_ptr<CFleetwarden>& session, const QString& address, int port,
                                      EConnectOutcome outcome, const QString& reason,
                                      const std::function<void(EConnectOutcome)>& then)
{
    // For address fleet1, port 1002 and reason "timed out", the detail reads "Failed to connect to
    // fleet1.", a blank line, then "fleet1, port 1002: timed out."
    const QString noConnection = "Failed to connect to " + address + ".";
    // The fixed connection message first, then the address and the reason.
    const QString detail = reason.isEmpty() ? noConnection
                                            : QString("%1\n\n%2, port %3: %4.").arg(noConnection, address).arg(port).arg(reason);
    if (outcome == kRefused) {
        ShowConnectionError("Access denied, Invalid User/Password");
        then(kRefused);
        return;
    }
    // Also catches a login that succeeded after the main window went, as there is nothing left to
    // add a child frame to.
    if (outcome != kConnected || !m_mainFrame) {
        ShowConnectionError(detail);
        then(kNoConnection);
        return;
    }

    auto* document = new CConnectionDocument(address, m_polling.get(), m_work, this);
    connect(document, &CConnectionDocument::ErrorReported, this, [this](const QString& text) {
        // Not inside a wait, which could not end before the box closes.
        m_work->AfterWaits(
            [this, text] { m_prompter.MessageBox(m_mainFrame, text, "Error", CPrompter::kError, CPrompter::kOk); });
    });
    CChildFrame* frame = m_mainFrame->AddChildFrame(*document);
    // Either may be closed while the fleet is read.
    const QPointer<CChildFrame> shown(frame);
    const QPointer<CConnectionDocument> alive(document);
    // Can be called with either one already gone. `alive` is tested after the close, which may
    // have taken the document with it.
    const auto closeBoth = [shown, alive] {
        if (shown) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(shown->parentWidget())) sub->close();
        }
        if (alive) alive->OnCloseDocument();
    };
    const auto failed = [this, closeBoth, noConnection, then] {
        closeBoth();
        ShowConnectionError(noConnection);
        then(kNoConnection);
    };
    fwwait::SWait wait{this, frame, "Reading the fleet from " + address + "\u2026",
                       [failed](fwwait::CFailure&) { failed(); }};
    wait.onCancel = [closeBoth, then] {
        closeBoth();
        then(kCancelled);
    };
    // Model() is evaluated here, before the worker starts, so the worker does not reach through
    // `document`, which may be closed during the read.
    fwwait::Read(
        *m_work, wait, [model = document->Model(), session] { return model.AttachSession(*session); },
        [this, shown, alive, closeBoth, failed, then](bool attached) {
            if (!shown || !alive) {
                // Closed meanwhile: nothing is left to show the fleet in.
                closeBoth();
                // Reported as cancelled, not failed, so no error box follows a window the operator
                // closed.
                then(kCancelled);
                return;
            }
            if (!attached) {
                failed();
                return;
            }
            shown->ActivateFrame();
            alive->StartWatch();
            then(kConnected);
        });
}

// The claim is held while the dialog is up and through its retries, so ConnectToServer returns
// false for that whole time.
void CFleetwardenClientApp::OnConnect()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_connectLock);
        if (m_connectInProgress) return;
        m_connectInProgress = true;
    }
    CClientOptions& o = ClientOptions();
    // The dialog opens with the last port and user used (never a password
    // unless remembered, which the restore at start handles).
    CLogonSystemManagerDlg::Typed typed;
    uint32_t lastPort = 1002;
    QString lastUser;
    if (ReadLastPortAndUser(m_registry, o, lastPort, lastUser)) {
        // first() is valid because KnownAddresses never returns an empty list. If nothing could be
        // read, `typed` keeps an empty address and OfferConnectDialog skips SetTyped.
        typed = {KnownAddresses().first(), lastPort, lastUser, QString(), GetRestoreLastConnectionSetting() != 0};
    }
    OfferConnectDialog(typed);
}

QStringList CFleetwardenClientApp::KnownAddresses() const
{
    QStringList addresses;
    for (const QString& a : ClientOptions().addresses) addresses << a;
    if (addresses.isEmpty()) addresses << "127.0.0.1";
    return addresses;
}

// Expects the claim to be held already: it either releases it through EndConnect or passes it on
// to ConnectAsTyped.
void CFleetwardenClientApp::OfferConnectDialog(const CLogonSystemManagerDlg::Typed& typed)
{
    CClientOptions& o = ClientOptions();
    if (!m_mainFrame) {
        EndConnect(false, false);
        return;
    }
    auto* dialog = new CLogonSystemManagerDlg(KnownAddresses(), 1002, o.firstConnection, m_prompter, m_mainFrame);
    if (!typed.address.isEmpty()) dialog->SetTyped(typed);
    OpenDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted || !m_mainFrame) {
            EndConnect(false, false);
            return;
        }
        ConnectAsTyped(*dialog);
    });
}

void CFleetwardenClientApp::ConnectAsTyped(const CLogonSystemManagerDlg& dialog)
{
    CClientOptions& o = ClientOptions();
    // Taken before the connection so that the password is remembered only
    // when asked for; the flag holds whatever the outcome.
    o.restoreLastConnection = dialog.m_remember ? 1 : 0;
    // Copied out of the dialog, since the callback below can run long after the dialog has gone.
    const CLogonSystemManagerDlg::Typed asked = {dialog.m_address, dialog.m_port, dialog.m_userName,
                                                 dialog.m_password, dialog.m_remember};
    Connect(asked.address, static_cast<int>(asked.port), asked.userName, asked.password,
            [this, asked](EConnectOutcome outcome) {
                // After a failure the dialog comes again with what was typed
                // (without a refused password), until a connection or Cancel;
                // not over a main window closed meanwhile.
                if (outcome == kConnected || !m_mainFrame ||
                    (outcome == kCancelled && !m_mainFrame->isVisible())) {
                    EndConnect(outcome == kConnected, false);
                    return;
                }
                // After a refusal the address, port and user come back with an empty password;
                // after a timeout the password is kept too. EndConnect is not called, so the claim
                // carries over to the new dialog.
                CLogonSystemManagerDlg::Typed again = asked;
                if (outcome == kRefused) again.password.clear();
                OfferConnectDialog(again);
            });
}

void CFleetwardenClientApp::EndConnect(bool connected, bool keepSelection)
{
    std::lock_guard<std::recursive_mutex> g(m_connectLock);
    m_connectInProgress = false;
    // A failed ConnectToServer keeps the selection for a later connection; giving up in the dialog
    // applies it even though nothing connected. The flag is already cleared, and the mutex is
    // recursive, so the selection may take it again on this thread.
    if (connected || !keepSelection) ApplyPendingSelection();
}

void CFleetwardenClientApp::ApplyPendingSelection()
{
    if (!m_pendingSelection.isEmpty()) {
        const QString pattern = m_pendingSelection;
        // Cleared before the call, so that a pattern stored during SelectUnitByMacAddress is not
        // wiped afterwards.
        m_pendingSelection.clear();
        SelectUnitByMacAddress(pattern);
    }
}
