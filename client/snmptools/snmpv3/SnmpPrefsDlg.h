/*
 * Declares the SNMP preferences as a plain value set, its conversion to and from the server's
 * record, and the dialog that edits it. A caller converts the record, adds the pass phrases, runs
 * the dialog and converts the values back. The limits are public constants that accept checks the
 * fields against.
 */
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "VxCore.h"
#include "client/snmptools/snmpv3/SnmpV3SecurityDlg.h"

class ISnmpToolsHost;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A complete set of SNMP preferences with the pass phrases beside it.
struct CSnmpPrefsValues {
    int version = 1;  // 0 SNMPv1, 1 SNMPv2c, 3 SNMPv3
    // In milliseconds, as the dialog's label says.
    unsigned timeout = 1000;
    unsigned retries = 1;
    unsigned port = 161;
    std::string community;
    unsigned maxRepetitions = 0;
    unsigned nonRepeaters = 0;
    std::string contextName;
    std::string userName;
    int authProtocol = -1;  // 0 MD5, 1 SHA; negative none
    std::string authPassPhrase;
    int privProtocol = -1;  // 0 DES; negative none
    std::string privPassPhrase;
    // 1 noAuthNoPriv, 2 authNoPriv, 3 authentication with privacy.
    int securityLevel = 1;
    bool savePasswords = false;
};

// The record's members one to one (pass phrases travel beside it).
CSnmpPrefsValues FromUnitSnmpPref(const VxCore::UnitSnmpPref& pref);
VxCore::UnitSnmpPref ToUnitSnmpPref(const CSnmpPrefsValues& values);

// Shows and checks a copy of the values given to it, so the caller's set is untouched whichever
// way the dialog ends.
class CSnmpPrefsDlg : public QDialog {
    Q_OBJECT
public:
    // Upper bounds of the numeric fields.
    static constexpr unsigned kMaxPort = 65535;
    static constexpr unsigned kMaxTimeout = 30000;
    static constexpr unsigned kMaxRetries = 30000;
    // Shared by the non repeaters and the maximum repetitions.
    static constexpr unsigned kMaxBulk = 65535;

    CSnmpPrefsDlg(ISnmpToolsHost& host, const std::vector<int>& offeredVersions, bool emptyPassPhraseAccepted,
                  const CSnmpPrefsValues& in, QWidget* parent = nullptr);

    // After OK.
    CSnmpPrefsValues Values() const { return m_values; }

    QComboBox* VersionList() const { return m_version; }
    QLineEdit* TimeoutEdit() const { return m_timeout; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* CommunityEdit() const { return m_community; }
    QLineEdit* RetriesEdit() const { return m_retries; }
    QLineEdit* NonRepeatersEdit() const { return m_nonRepeaters; }
    QLineEdit* MaxRepetitionsEdit() const { return m_maxRepetitions; }
    QPushButton* SecurityButton() const { return m_security; }
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void accept() override;
    void OnVersionChanged();
    void OnSnmpV3Security();

private:
    ISnmpToolsHost& m_host;
    // Only passed on to the SNMPv3 security dialog.
    bool m_emptyAccepted;
    // The values given at first, then updated by the security dialog and by accept.
    CSnmpPrefsValues m_values;
    // The widgets belong to their Qt parents and go with the dialog, so nothing here deletes them.
    QComboBox* m_version;
    QLineEdit* m_timeout;
    QLineEdit* m_port;
    QLineEdit* m_community;
    QLineEdit* m_retries;
    QLabel* m_nonRepeatersLabel;
    QLabel* m_maxRepetitionsLabel;
    QLineEdit* m_nonRepeaters;
    QLineEdit* m_maxRepetitions;
    QPushButton* m_security;
    QPushButton* m_ok;
};
