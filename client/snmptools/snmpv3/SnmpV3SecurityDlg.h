#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "client/session/UnitInfo.h"
#include "client/snmptools/snmpv3/TargetUnitChoice.h"

class CFleetwardenClientDoc;
class ISnmpToolsHost;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The SNMPv3 part of a unit's SNMP settings: user, context or group,
// security level, protocols and new pass phrases.
struct CSnmpV3SecurityValues {
    std::string userName;
    std::string contextOrGroup;  // the context name, or in group mode the VACM group
    int authProtocol = 0;        // list index: 0 MD5, 1 SHA
    int privProtocol = 0;        // list index: 0 DES
    int securityLevel = 1;       // 1 noAuthNoPriv, 2 authNoPriv, 3 authPriv
    std::string newAuthPassPhrase;  // empty: unchanged
    std::string newPrivPassPhrase;
    std::string oldAuthPassPhrase;
    std::string oldPrivPassPhrase;
    bool savePasswords = false;
    std::vector<CUnitId> targetUnits;  // with target units shown: starts with the unit
};

struct CSnmpV3SecurityMode {
    bool userNameEditable = true;
    bool contextMode = true;          // else group mode
    bool contextEditable = true;
    bool protocolsChangeable = true;  // and higher levels selectable
    bool oldPassPhraseAsked = false;
    bool emptyAccepted = false;       // an empty new pass phrase leaves the stored one
    bool targetUnitsShown = false;
};

// Names of the protocol list indexes.
const char* GetAuthProtocolText(int index);
const char* GetPrivProtocolText(int index);

class CSnmpV3SecurityDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxUserNameLength = 32;
    static constexpr int kMinPassPhraseLength = 8;

    // In group mode `groups` are the choices; with target units shown the
    // unit and document give the candidates, and the targets start with
    // the unit.
    CSnmpV3SecurityDlg(ISnmpToolsHost& host, const CSnmpV3SecurityMode& mode, const CSnmpV3SecurityValues& in,
                       const std::vector<std::string>& groups = {}, const CUnitId& unit = CUnitId(),
                       CFleetwardenClientDoc* document = nullptr, QWidget* parent = nullptr);

    // After OK.
    CSnmpV3SecurityValues Values() const { return m_values; }

    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* ContextEdit() const { return m_context; }
    QComboBox* GroupList() const { return m_groups; }
    QRadioButton* LevelButton(int level) const { return m_level[level - 1]; }
    QComboBox* AuthList() const { return m_authList; }
    QComboBox* PrivList() const { return m_privList; }
    QLineEdit* AuthText() const { return m_authText; }
    QLineEdit* PrivText() const { return m_privText; }
    QPushButton* AuthPasswordButton() const { return m_authButton; }
    QPushButton* PrivPasswordButton() const { return m_privButton; }
    QPushButton* TargetButton() const { return m_targetButton; }
    QPushButton* OkButton() const { return m_ok; }
    QGroupBox* AuthGroup() const { return m_authGroup; }
    QGroupBox* PrivGroup() const { return m_privGroup; }
    // How often the candidates were looked up (once per dialog run).
    int CandidateLookups() const { return m_targets.Lookups(); }

public slots:
    void accept() override;
    void OnChangeAuthPassword();
    void OnChangePrivPassword();
    void OnSetTargetUnits();

private:
    void EnableAuthentication(bool on);
    void EnablePrivacy(bool on);
    void OnLevel(int level);
    bool ValidatePasswords();
    bool IsPasswordValid(const std::string& passPhrase) const;

    ISnmpToolsHost& m_host;
    CSnmpV3SecurityMode m_mode;
    CSnmpV3SecurityValues m_values;
    CTargetUnitChoice m_targets;

    QLineEdit* m_user;
    QLabel* m_contextLabel;
    QLineEdit* m_context;
    QComboBox* m_groups;
    QRadioButton* m_level[3];
    QGroupBox* m_authGroup;
    QComboBox* m_authList;
    QLineEdit* m_authText;
    QPushButton* m_authButton;
    QGroupBox* m_privGroup;
    QComboBox* m_privList;
    QLineEdit* m_privText;
    QPushButton* m_privButton;
    QCheckBox* m_save;
    QPushButton* m_targetButton;
    QPushButton* m_ok;
};
