#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/db/Records.h"
#include "tools/config/ConfigSettings.h"

class CMFCRegistryHelper;
class CDbPasswordDlg;
class CPrompter;
class CSnmpPrefStore;
class CUnitIdentityStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The title of the helper's own message boxes.
extern const char* const kConfigProgramTitle;

// The longest login password the helper takes, in its window and on its
// command line.
constexpr int kMaxPasswordLength = 20;

// A page of the property sheet: loaded when first shown, saved by the
// sheet's OK. Validate answers false (after telling the operator) when a
// control holds a value that cannot be saved; Save answers false when a write
// failed (the page has reported it).
class CConfigPage : public QWidget {
    Q_OBJECT
public:
    CConfigPage(CPrompter& prompter, QWidget* parent) : QWidget(parent), m_prompter(prompter) {}

    void EnsureLoaded();
    bool IsLoaded() const { return m_loaded; }
    bool IsChanged() const { return m_changed; }
    virtual bool Validate() = 0;
    virtual bool Save() = 0;

protected:
    virtual void Load() = 0;
    void SetChanged() { m_changed = true; }
    CPrompter& Prompter() { return m_prompter; }
    // Tells the operator; false for the caller's return.
    bool Refuse(QLineEdit* edit, const QString& text);

private:
    CPrompter& m_prompter;
    bool m_loaded = false;
    bool m_changed = false;
};

// The modeless "Please wait" window shown while a page saves or the service
// restarts.
class CWaitMessageDlg : public QDialog {
    Q_OBJECT
public:
    CWaitMessageDlg(const QString& caption, const QString& message, QWidget* parent);
};

// Server settings page, tab "User/Password".
class CConfigFleetwardenDlg : public CConfigPage {
    Q_OBJECT
public:
    CConfigFleetwardenDlg(const CMFCRegistryHelper& registry, CPrompter& prompter, QWidget* parent = nullptr);

    bool Validate() override;
    bool Save() override;
    void OnPassword();
    // Runs the password dialog; replaced by tests.
    std::function<bool(CDbPasswordDlg& dialog)> m_runPasswordDialog;

    const CServerSettingsValues& Values() const { return m_values; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* TrapPortEdit() const { return m_trapPort; }
    QLineEdit* PollingTimeEdit() const { return m_pollingTime; }
    QCheckBox* PollingCheck() const { return m_polling; }
    // The stored polling period the server uses, and what sets it.
    QLabel* PollingInForceLabel() const { return m_pollingInForce; }
    QCheckBox* ConfigProcessingCheck() const { return m_configProcessing; }
    QPushButton* PasswordButton() const { return m_passwordButton; }

protected:
    void Load() override;

private:
    void ToControls();
    bool FromControls();

    const CMFCRegistryHelper& m_registry;
    CServerSettingsValues m_values;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_trapPort = nullptr;
    QLineEdit* m_pollingTime = nullptr;
    QCheckBox* m_polling = nullptr;
    QLabel* m_pollingInForce = nullptr;
    QCheckBox* m_configProcessing = nullptr;
    QPushButton* m_passwordButton = nullptr;
    bool m_filling = false;
};

// "Database User/Password": a new password typed twice, the old one to
// confirm. A positive minimum length is the pass-phrase use (the user name
// is then shown but not editable). Blanks are kept as typed.
class CDbPasswordDlg : public QDialog {
    Q_OBJECT
public:
    CDbPasswordDlg(const QString& user, const QString& currentPassword, int minLength, CPrompter& prompter,
                   QWidget* parent = nullptr);

    QString User() const;
    QString NewPassword() const;
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* OldEdit() const { return m_old; }
    QLineEdit* NewEdit() const { return m_new; }
    QLineEdit* ConfirmEdit() const { return m_confirm; }

public slots:
    void accept() override;

private:
    QLineEdit* m_user = nullptr;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
    QString m_current;
    int m_minLength = 0;
    CPrompter& m_prompter;
};

// One unit type of the SNMP preferences page.
struct CSnmpPrefItem {
    CSnmpPrefRecord record;
    bool defaultsApplied = false;
};

// SNMP preferences page, tab "SNMP Preferences": the defaults of
// SNMP_PREF_GEN_DEFAULT per unit type.
class CSnmpPrefDlg : public CConfigPage {
    Q_OBJECT
public:
    CSnmpPrefDlg(CPrompter& prompter, QWidget* parent = nullptr);
    ~CSnmpPrefDlg() override;

    bool Validate() override;
    bool Save() override;
    void OnSecurity();
    void OnDefaultConfig();
    // Runs the security dialog on the current item; replaced by tests.
    std::function<bool(CSnmpPrefItem& item)> m_runSecurityDialog;

    QListWidget* UnitList() const { return m_list; }
    QComboBox* VersionCombo() const { return m_version; }
    QLineEdit* CommunityEdit() const { return m_community; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* TimeoutEdit() const { return m_timeout; }
    QLineEdit* RetriesEdit() const { return m_retries; }
    QLineEdit* NonRepeatersEdit() const { return m_nonRepeaters; }
    QLineEdit* MaxRepetitionsEdit() const { return m_maxRepetitions; }
    QPushButton* SecurityButton() const { return m_security; }
    CSnmpPrefItem* CurrentItem() const { return m_current; }

protected:
    void Load() override;

private:
    void OnSelectionChanged();
    void OnVersionChanged();
    void ShowItem();
    void EnableByVersion(int version);
    bool StoreControls();
    CSnmpPrefItem* ItemOf(QListWidgetItem* entry) const;

    std::unique_ptr<CSnmpPrefStore> m_store;
    std::vector<std::unique_ptr<CSnmpPrefItem>> m_items;
    CSnmpPrefItem* m_current = nullptr;
    QListWidget* m_list = nullptr;
    QComboBox* m_version = nullptr;
    QLineEdit* m_community = nullptr;
    QLineEdit* m_nonRepeaters = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_maxRepetitions = nullptr;
    QLineEdit* m_retries = nullptr;
    QLineEdit* m_timeout = nullptr;
    QPushButton* m_security = nullptr;
    QPushButton* m_defaults = nullptr;
    bool m_filling = false;
};

// "SNMPv3 Security": user, context, level, protocols and pass phrases of one
// unit type.
class CSnmpSecurityDlg : public QDialog {
    Q_OBJECT
public:
    CSnmpSecurityDlg(CSnmpPrefItem& item, CPrompter& prompter, QWidget* parent = nullptr);

    bool IsChanged() const { return m_changed; }
    void OnChangePassword(bool privacy);
    // Runs the pass-phrase dialog; replaced by tests.
    std::function<bool(CDbPasswordDlg& dialog)> m_runPasswordDialog;

    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* ContextEdit() const { return m_context; }
    QRadioButton* LevelButton(int level) const { return m_levels[level - 1]; }
    QComboBox* AuthCombo() const { return m_auth; }
    QComboBox* PrivCombo() const { return m_priv; }
    QPushButton* AuthPasswordButton() const { return m_authButton; }
    QPushButton* PrivPasswordButton() const { return m_privButton; }

public slots:
    void accept() override;

private:
    void EnableByLevel(int level);

    CSnmpPrefItem& m_item;
    CPrompter& m_prompter;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_context = nullptr;
    QRadioButton* m_levels[3] = {};
    QComboBox* m_auth = nullptr;
    QComboBox* m_priv = nullptr;
    QPushButton* m_authButton = nullptr;
    QPushButton* m_privButton = nullptr;
    std::string m_authPassword;
    std::string m_privPassword;
    bool m_changed = false;
    bool m_filling = true;
};

// Unit selection page, tab "Unit Selection": which unit types the server
// works with (UNIT_IDENTITY_SUPPORTED).
class CUnitSelectionDlg : public CConfigPage {
    Q_OBJECT
public:
    CUnitSelectionDlg(CPrompter& prompter, QWidget* parent = nullptr);
    ~CUnitSelectionDlg() override;

    bool Validate() override { return true; }
    bool Save() override;
    void OnSelectAll();
    void OnClearAll();
    void OnDefaultConfig();

    QTreeWidget* UnitList() const { return m_list; }

protected:
    void Load() override;

private:
    void CheckAll(bool checked);

    std::unique_ptr<CUnitIdentityStore> m_store;
    QTreeWidget* m_list = nullptr;
    bool m_filling = false;
};

// "Fleetwarden Configuration": the three pages, OK and Cancel.
class CConfiFleetwardenPropertySheet : public QDialog {
    Q_OBJECT
public:
    CConfiFleetwardenPropertySheet(const CMFCRegistryHelper& registry, CPrompter& prompter, QWidget* parent = nullptr);

    bool IsChanged() const;
    // Whether every page that was shown saved without a failed write.
    bool SavedCleanly() const { return m_savedCleanly; }
    CConfigFleetwardenDlg* SettingsPage() const { return m_settings; }
    CUnitSelectionDlg* UnitSelectionPage() const { return m_units; }
    CSnmpPrefDlg* SnmpPrefPage() const { return m_prefs; }
    void ShowPage(int index);

public slots:
    void accept() override;

private:
    std::vector<CConfigPage*> Pages() const;

    class QTabWidget* m_tabs = nullptr;
    CConfigFleetwardenDlg* m_settings = nullptr;
    CUnitSelectionDlg* m_units = nullptr;
    CSnmpPrefDlg* m_prefs = nullptr;
    bool m_savedCleanly = true;
};
