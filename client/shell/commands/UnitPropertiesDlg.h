/*
 * Carries a unit's names into an edit form and back out: the caller passes a CUnitProperties to
 * the constructor and, once the dialog is accepted, reads the edited set from Values.
 */
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// A unit's own names.
struct CUnitProperties {
    QString friendlyName;
    QString sysName;
    QString sysContact;
    QString sysLocation;
    // Going in, it sets whether the box starts checked; coming out, it is true only if saving was
    // both offered and chosen.
    bool saveRunning = false;
};

// "Properties": the friendly name and, unless the unit type leaves them
// out, the SNMP system information.
class CUnitPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFriendlyNameLimit = 50;
    static constexpr int kSystemTextLimit = 255;

    CUnitPropertiesDlg(const CUnitProperties& in, bool saveRunningOffered, bool systemInfoExcluded,
                       QWidget* parent = nullptr);

    CUnitProperties Values() const;

    QLineEdit* FriendlyNameEdit() const { return m_friendlyName; }
    QLineEdit* SysNameEdit() const { return m_sysName; }
    QPlainTextEdit* SysContactEdit() const { return m_sysContact; }
    QPlainTextEdit* SysLocationEdit() const { return m_sysLocation; }
    QCheckBox* SaveRunningBox() const { return m_saveRunning; }

private:
    QLineEdit* m_friendlyName = nullptr;
    QLineEdit* m_sysName = nullptr;
    QPlainTextEdit* m_sysContact = nullptr;
    QPlainTextEdit* m_sysLocation = nullptr;
    QCheckBox* m_saveRunning = nullptr;
    // Kept because the box exists even when it is hidden, and Values must then report false.
    bool m_saveRunningOffered = false;
};
