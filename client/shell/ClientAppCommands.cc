/*
 * Runs the commands that change the client's options, clear the MIB cache and open the help.
 * Options, settings and polling share one shape: a dialog made on the heap goes to OpenDialog
 * together with a callback, and the callback copies the dialog's fields into ClientOptions() once
 * the answer is Accepted, so a cancelled dialog changes nothing. Clearing the cache and opening
 * the help run straight through and report through m_prompter.
 */
#include "client/shell/ClientApp.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "client/session/CollectionPollingManager.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/MainFrame.h"
#include "common/qt/Prompter.h"

// The commands that need no connection: options, settings, polling, the
// MIB cache, the help.

void CFleetwardenClientApp::OnAppAbout()
{
    OpenDialog(new CAboutDlg(m_mainFrame), nullptr);
}

void CFleetwardenClientApp::OnViewOptions()
{
    auto* dialog = new CViewOptionDlg(m_mainFrame);
    // The callback reads the dialog's members through a plain pointer, so a runner must keep the
    // dialog alive until `done` has returned.
    OpenDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted) return;
        CClientOptions& o = ClientOptions();
        o.viewOption = dialog->m_displayName;
        o.gridIndexColumn = dialog->m_indexColumn;
        o.editionRefreshData = dialog->m_refreshBeforeEdit;
        o.iconeTreeOption = dialog->m_modelIcons ? 1 : 0;
        o.gridLines = dialog->m_gridLines;
        // The documents open when the answer comes.
        for (CConnectionDocument* doc : GetDocuments()) doc->UpdateAllViews(4);
    });
}

void CFleetwardenClientApp::OnSettings()
{
    auto* dialog = new CSettingsDlg(m_prompter, m_mainFrame);
    OpenDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted) return;
        CClientOptions& o = ClientOptions();
        o.telnetCommandLine = dialog->m_telnetCommandLine;
        o.telnetParameters = dialog->m_telnetParameters;
        // Unticked: the password kept for the restore goes now, not at exit.
        if (o.restoreLastConnection != 0 && !dialog->m_restore) ForgetLastConnectionPasswords(m_registry);
        // Stored after the test above, which compares the old setting with the new tick: written
        // earlier, a change from ticked to unticked would go unnoticed and the passwords would not
        // be forgotten.
        o.restoreLastConnection = dialog->m_restore ? 1 : 0;
        o.browserCommandLine = dialog->m_browserCommandLine;
        o.browserUrl = dialog->m_browserUrl;
    });
}

void CFleetwardenClientApp::OnPolling()
{
    CClientOptions& o = ClientOptions();
    auto* dialog = new CPollingConfigDlg(m_prompter, m_mainFrame);
    dialog->m_automatic = o.pollingState == 1;
    dialog->m_minutes = static_cast<unsigned>(o.pollingTime);
    dialog->m_seconds = PollingSeconds(o);
    OpenDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted) return;
        CClientOptions& o = ClientOptions();
        o.pollingState = dialog->m_automatic ? 1 : 0;
        // A period the operator typed (minutes) replaces one set in milliseconds.
        if (dialog->m_seconds == 0) o.pollingIntervalMs = 0;
        // Saved even when m_seconds is not zero; pollingIntervalMs then keeps its value beside it.
        // With 5 minutes typed and m_seconds at 0, pollingIntervalMs becomes 0 and pollingTime 5.
        o.pollingTime = static_cast<int>(dialog->m_minutes);
        if (!dialog->m_automatic) {
            m_polling->Stop();
        } else {
            // Takes the options written above, so it must follow them, and it comes before Start
            // so that polling starts with the new period.
            ApplyPollingPeriod(o, *m_polling);
            m_polling->Enable();
            m_polling->Start();
        }
    });
}

void CFleetwardenClientApp::OnClearMibCache()
{
    QDir cache(MibCacheDir());
    int removed = 0;
    QStringList failed;
    // One folder of module files per server.
    QDirIterator files(cache.path(), {"*.arc"}, QDir::Files, QDirIterator::Subdirectories);
    // One file that cannot be removed does not stop the others. Folders stay, since the iterator
    // yields files only; a cache folder that does not exist gives no files and ends in the message
    // with a count of 0.
    while (files.hasNext()) {
        const QString file = files.next();
        if (QFile::remove(file)) {
            ++removed;
        } else {
            failed << file;
        }
    }
    if (!failed.isEmpty()) {
        m_prompter.MessageBox(m_mainFrame,
                              QString("The MIB cache could not be cleared: %1 file(s) could not be removed:\n%2")
                                  .arg(failed.size())
                                  .arg(failed.join("\n")),
                              "Clear MIB Cache", CPrompter::kError, CPrompter::kOk);
        return;
    }
    m_prompter.MessageBox(m_mainFrame,
                          QString("The MIB cache was cleared (%1 file(s) removed from %2).").arg(removed).arg(cache.path()),
                          "Clear MIB Cache", CPrompter::kInformation, CPrompter::kOk);
}

QString CFleetwardenClientApp::FindDocumentation()
{
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + "/../share/doc/fleetwarden/README.md",
#ifdef FW_SOURCE_README
        QStringLiteral(FW_SOURCE_README),
#endif
    };
    for (const QString& file : candidates) {
        if (QFileInfo(file).isFile()) return QFileInfo(file).canonicalFilePath();
    }
    return QString();
}

void CFleetwardenClientApp::WinHelp(unsigned context)
{
    // The documentation is the README, one document: the viewer cannot be
    // told a topic.
    (void)HelpTopicFor(context);
    const QString file = FindDocumentation();
    // A viewer that fails to open falls through to the same box as a missing file; the "(not
    // found)" in `where` tells the two apart.
    if (!file.isEmpty() && m_openUrl(QUrl::fromLocalFile(file))) return;
    // cleanPath below works on the text alone, so it also shortens a path that does not exist:
    // /opt/fw/bin/../share/doc becomes /opt/fw/share/doc.
    const QString where = file.isEmpty() ? QCoreApplication::applicationDirPath() +
                                               "/../share/doc/fleetwarden/README.md (not found)"
                                         : file;
    m_prompter.MessageBox(m_mainFrame,
                          "Cannot display documentation file.\n\nMake sure that documentation was installed "
                          "properly.\n\nThe documentation is " +
                              QDir::cleanPath(where),
                          "Error", CPrompter::kError, CPrompter::kOk);
}
