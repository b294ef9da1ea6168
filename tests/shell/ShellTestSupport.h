/*
 * Test doubles that let the shell run with no one at the screen. The prompter records and answers
 * message boxes and file choices, while the dialog script takes each dialog handed to it and
 * returns a result code, saving what a connect dialog offered before filling it in. Tests set the
 * public fields beforehand and read the recorded ones afterwards. The ORB at the end is built on
 * first use and shared by the whole process.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/shell/ClientApp.h"
#include "client/shell/ClientSettings.h"
#include "client/shell/ShellDialogs.h"
#include "idl/OrbInit.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

// A scripted prompter that also answers file dialogs, and tells a test
// when a box opens.
class CShellPrompter : public CScriptedPrompter {
public:
    EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                       EButtons buttons) override {
        // Runs before the base class picks its answer, so the hook sees the state as it was when
        // the box was asked for.
        if (whenAsked) whenAsked(text.toStdString());
        return CScriptedPrompter::MessageBox(parent, text, caption, icon, buttons);
    }
    std::function<void(const std::string&)> whenAsked;
    // Questions whose text this accepts are asked with the real box, which
    // stays up until answered by input.
    std::function<bool(const QString&)> realQuestion;
    void Ask(QWidget* parent, const QString& text, const QString& caption, EIcon icon, EButtons buttons,
             Answered answered) override {
        if (realQuestion && realQuestion(text)) {
            // The base Ask is not reached on this path, so the text is recorded here.
            texts.push_back(text.toStdString());
            CMessageBoxPrompter().Ask(parent, text, caption, icon, buttons, std::move(answered));
            return;
        }
        CScriptedPrompter::Ask(parent, text, caption, icon, buttons, std::move(answered));
    }
    // Returns the same answer on every call until a test changes it; left unset it is a null
    // string, which is what Qt's own file dialog gives on cancel.
    QString OpenFileName(QWidget*, const QString& caption, const QString& dir, const QString&) override {
        fileCaptions.push_back(caption.toStdString());
        fileDirs.push_back(dir.toStdString());
        return fileAnswer;
    }
    QString fileAnswer;
    std::vector<std::string> fileCaptions;
    std::vector<std::string> fileDirs;
};

// Answers the application's dialogs: the connect dialog with `login` (or
// Cancel when it is not set), every other dialog with `other`.
struct CDialogScript {
    struct Login {
        QString address;
        unsigned port = 0;
        QString user;
        QString password;
        bool remember = false;
    };
    bool answerLogin = false;
    Login login;
    std::function<int(QDialog&)> other;
    int connectDialogs = 0;
    QStringList offeredAddresses;
    QString offeredAddress;
    QString offeredPort;
    QString offeredUser;
    QString offeredPassword;
    bool addressRowShown = true;
    std::function<void()> whileConnectOpen;

    int Run(QDialog& dialog) {
        if (auto* logon = qobject_cast<CLogonSystemManagerDlg*>(&dialog)) {
            ++connectDialogs;
            offeredAddresses.clear();
            for (int i = 0; i < logon->AddressBox()->count(); ++i) offeredAddresses << logon->AddressBox()->itemText(i);
            offeredAddress = logon->AddressBox()->currentText();
            offeredPort = logon->PortEdit()->text();
            offeredUser = logon->UserEdit()->text();
            offeredPassword = logon->PasswordEdit()->text();
            addressRowShown = logon->m_addressRow;
            // Called after the offered values are saved but before answerLogin is read, so the
            // hook can still decide how this very dialog is answered.
            if (whileConnectOpen) whileConnectOpen();
            // One answer per Login(): a dialog shown again after a failure
            // is cancelled.
            if (!answerLogin) return QDialog::Rejected;
            // Cleared before accept(), so a connect dialog run from inside it is rejected too.
            // With one login set and two dialogs run, connectDialogs is 2 and the second returns
            // Rejected.
            answerLogin = false;
            logon->AddressBox()->setEditText(login.address);
            logon->PortEdit()->setText(QString::number(login.port));
            logon->UserEdit()->setText(login.user);
            logon->PasswordEdit()->setText(login.password);
            logon->RememberBox()->setChecked(login.remember);
            logon->accept();
            return logon->result();
        }
        return other ? other(dialog) : QDialog::Rejected;
    }
};

// A file that cannot be opened reads the same as an empty one.
inline QString ReadFileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One ORB for every application of this process.
struct COrb {
    COrb() {
        int argc = 0;
        orb = InitOrb(argc, nullptr);
        CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
        poa = PortableServer::POA::_narrow(obj);
        PortableServer::POAManager_var manager = poa->the_POAManager();
        // A POA manager starts out holding requests; until it is activated, calls to objects under
        // the root POA are queued, not served.
        manager->activate();
    }
    CORBA::ORB_var orb;
    PortableServer::POA_var poa;
};

inline COrb& Orb() {
    // Never deleted, so static destruction at exit does not release the ORB or POA references.
    static COrb* orb = new COrb;
    return *orb;
}
