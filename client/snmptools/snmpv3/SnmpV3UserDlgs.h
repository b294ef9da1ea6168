/*
 * Declares the dialogs in which the user confirms cloning or deleting an SNMPv3 user, or disabling
 * SNMP v1/v2. They share a base that holds the choice of target units and the button row. A caller
 * opens one, waits for OK and then reads the targets, plus the new name for a clone; carrying out
 * the operation is left to the caller.
 */
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "client/snmptools/snmpv3/TargetUnitChoice.h"

class ISnmpToolsHost;
class QLineEdit;
class QPushButton;

// The confirmations of the SNMPv3 users dialog, each with its choice of the
// units the operation runs on (the unit itself first).
class CSnmpV3TargetDlg : public QDialog {
    Q_OBJECT
public:
    std::vector<CUnitId> GetTargetUnits() const { return m_targets.Targets(); }
    QPushButton* TargetButton() const { return m_targetButton; }
    QPushButton* OkButton() const { return m_ok; }
    int CandidateLookups() const { return m_targets.Lookups(); }

public slots:
    void OnSetTargetUnits();

protected:
    CSnmpV3TargetDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document, const char* caption,
                     QWidget* parent);
    // Lays the rows out above OK, Cancel and "Set Target Unit...".
    void Finish(QWidget* body);

    // Protected rather than private, because the clone dialog reports a bad name through its
    // prompter.
    ISnmpToolsHost& m_host;

private:
    CTargetUnitChoice m_targets;
    QPushButton* m_targetButton;
    // Null until Finish passes it to MakeTargetButtonBox.
    QPushButton* m_ok = nullptr;
};

// The one dialog here that takes typed input, hence its own accept to check it.
class CSnmpV3CloneUserDlg : public CSnmpV3TargetDlg {
    Q_OBJECT
public:
    static constexpr int kMaxUserNameLength = 32;
    CSnmpV3CloneUserDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                        const std::string& oldUserName, QWidget* parent = nullptr);
    // After OK.
    std::string NewUserName() const { return m_newName; }
    QLineEdit* NewUserEdit() const { return m_newEdit; }
    QLineEdit* OldUserEdit() const { return m_oldEdit; }

public slots:
    void accept() override;

private:
    QLineEdit* m_oldEdit;
    QLineEdit* m_newEdit;
    // Empty until accept has passed the name.
    std::string m_newName;
};

class CSnmpV3DeleteUserDlg : public CSnmpV3TargetDlg {
    Q_OBJECT
public:
    CSnmpV3DeleteUserDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                         const std::string& userName, QWidget* parent = nullptr);
    QLineEdit* UserEdit() const { return m_userEdit; }

private:
    QLineEdit* m_userEdit;
};

class CSnmpV3DisableUserDlg : public CSnmpV3TargetDlg {
    Q_OBJECT
public:
    CSnmpV3DisableUserDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                          QWidget* parent = nullptr);
};
