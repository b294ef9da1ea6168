#pragma once

#include <functional>

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

#include "common/qt/Prompter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// The small modal dialogs of the shell. Callers read the public members
// after OK; every box goes through the prompter.

// Connect to a server.
class CLogonSystemManagerDlg : public QDialog {
    Q_OBJECT
public:
    CLogonSystemManagerDlg(const QStringList& addresses, unsigned port, bool firstConnection, CPrompter& prompter,
                           QWidget* parent = nullptr);

    // What the operator typed last time, shown again after a failure.
    struct Typed {
        QString address;
        unsigned port = 0;
        QString userName;
        QString password;
        bool remember = false;
    };
    void SetTyped(const Typed& typed);

    QString m_password;
    QString m_userName;
    QString m_address;
    unsigned m_port;
    bool m_remember;
    bool m_advanced = false;
    bool m_addressRow = true;

    QComboBox* AddressBox() const { return m_addressBox; }
    QLineEdit* UserEdit() const { return m_userEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QLineEdit* PortEdit() const { return m_portEdit; }
    QPushButton* AdvancedButton() const { return m_advancedButton; }
    QCheckBox* RememberBox() const { return m_rememberBox; }

public slots:
    void accept() override;
    void OnAdvanced();

private:
    void UpdateAdvancedControls();

    CPrompter& m_prompter;
    QStringList m_addresses;
    QComboBox* m_addressBox;
    QLabel* m_addressLabel;
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    QLabel* m_portLabel;
    QLineEdit* m_portEdit;
    QPushButton* m_advancedButton;
    QCheckBox* m_rememberBox;
};

// Telnet and browser programs, restore on start-up.
class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    CSettingsDlg(CPrompter& prompter, QWidget* parent = nullptr);

    QString m_telnetCommandLine;
    QString m_telnetParameters;
    QString m_browserCommandLine;
    QString m_browserUrl;
    bool m_restore;

public slots:
    void accept() override;
    void OnBrowseTelnet();
    void OnBrowseBrowser();
    void OnDefaultTelnet();
    void OnDefaultBrowser();

private:
    void Show();
    void Take();
    // The chosen file goes to `chosen`, only when one was chosen; the file
    // dialog is this dialog's child, so it never outlives it.
    void Browse(const QString& title, const QString& current, std::function<void(const QString&)> chosen);
    // `reset` runs when the operator said yes.
    void ConfirmReset(const QString& text, const QString& caption, std::function<void()> reset);
    // Takes the fields, sets one program and its arguments, shows all again.
    void SetPair(QString& program, QString& arguments, const QString& newProgram, const QString& newArguments);

    CPrompter& m_prompter;
    QLineEdit* m_telnetEdit;
    QLineEdit* m_telnetArgsEdit;
    QLineEdit* m_browserEdit;
    QLineEdit* m_urlEdit;
    QCheckBox* m_restoreBox;
};

class CViewOptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CViewOptionDlg(QWidget* parent = nullptr);

    bool m_indexColumn;
    bool m_gridLines;
    bool m_refreshBeforeEdit;
    bool m_modelIcons;
    int m_displayName;

    QRadioButton* DisplayButton(int i) const { return m_display[i]; }

public slots:
    void accept() override;

private:
    QRadioButton* m_display[4];
    QCheckBox* m_refreshBox;
    QCheckBox* m_indexBox;
    QCheckBox* m_linesBox;
    QCheckBox* m_iconsBox;
};

class CPollingConfigDlg : public QDialog {
    Q_OBJECT
public:
    CPollingConfigDlg(CPrompter& prompter, QWidget* parent = nullptr);

    bool m_automatic = false;
    unsigned m_minutes = 10;
    // The period in force when it is set in seconds (0: the minutes are):
    // shown in their place, and kept unless the operator types a period,
    // which is in minutes (the value is then 0).
    unsigned m_seconds = 0;

    QCheckBox* AutomaticBox() const { return m_automaticBox; }
    QLineEdit* MinutesEdit() const { return m_minutesEdit; }
    QLabel* UnitLabel() const { return m_unitLabel; }
    // The controls show the members.
    void ShowValues();

public slots:
    // The caller sets the members between construction and open.
    void open() override;
    void accept() override;
    void OnAutomaticRefresh();

private:
    bool Take();

    CPrompter& m_prompter;
    QCheckBox* m_automaticBox;
    QLineEdit* m_minutesEdit;
    QLabel* m_unitLabel;
};

class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    CPasswordDlg(bool oldPasswordEnabled, int minimumLength, const char* explanation, CPrompter& prompter,
                 QWidget* parent = nullptr);

    QString m_confirmation;
    QString m_newPassword;
    QString m_oldPassword;

    QLineEdit* OldEdit() const { return m_oldEdit; }
    QLineEdit* NewEdit() const { return m_newEdit; }
    QLineEdit* ConfirmEdit() const { return m_confirmEdit; }
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void accept() override;

private:
    CPrompter& m_prompter;
    int m_minimumLength;
    QLineEdit* m_oldEdit;
    QLineEdit* m_newEdit;
    QLineEdit* m_confirmEdit;
    QPushButton* m_ok;
};

// The per-unit result lines of an operation under its title.
class CMessageLogDlg : public QDialog {
    Q_OBJECT
public:
    CMessageLogDlg(const QString& title, const std::vector<QString>& lines, QWidget* parent = nullptr);
    QListWidget* List() const { return m_list; }
    // Appends a line: the window widens to show it whole, up to the
    // screen's width; a longer line wraps.
    void AddLine(const QString& line);

private:
    QListWidget* m_list;
};

class CServerInfoDlg : public QDialog {
    Q_OBJECT
public:
    CServerInfoDlg(const QString& serverName, const QString& serverVersion, int mibPackVersion,
                   QWidget* parent = nullptr);
    QString MibPackText() const;

private:
    QLineEdit* m_mibPack;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QString VersionText() const;

private:
    QLabel* m_version;
};

// The product version of this program ("" when unknown).
QString GetProductVersion();
