#pragma once

#include "client/shell/commands/UnitTargetDlg.h"

class CPrompter;
class QCheckBox;
class QLineEdit;

// The file server a unit fetches from or sends to, as the dialog shows it.
struct CFileServerFields {
    QString address;
    unsigned port = 0;
    QString path;
};

// The target-unit dialog with a "Parameters" group: "Apply those values
// before proceeding" and the file server's address, port and file name,
// plus "Save running configuration after setting values" where the type
// offers it. The parameters are enabled only while the apply box is
// checked. Subclasses fill the fields and take them back on OK.
class CUnitFileServerDlg : public CUnitTargetDlg {
    Q_OBJECT
public:
    static constexpr unsigned kMaxPort = 65535;

    bool Apply() const;
    bool SaveRunning() const;

    QCheckBox* ApplyBox() const { return m_apply; }
    QLineEdit* AddressEdit() const { return m_address; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* PathEdit() const { return m_path; }
    QCheckBox* SaveRunningBox() const { return m_saveRunning; }

protected:
    CUnitFileServerDlg(const QString& title, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                       CLeftView& treeView, CDialogRunner runner, CPrompter& prompter, bool saveRunningOffered,
                       bool moreTargetsAllowed, const QString& note, QWidget* parent);

    void SetFields(const CFileServerFields& fields);
    // False (after saying why) when the port is not a number in range.
    bool ReadFields(CFileServerFields& fields);
    // Without a file name (a server that only takes an address and a port).
    void SetShortForm();
    virtual void UpdateParameterControls();

private:
    CPrompter& m_prompter;
    bool m_saveRunningOffered;
    QCheckBox* m_apply = nullptr;
    QWidget* m_addressLabel = nullptr;
    QWidget* m_portLabel = nullptr;
    QWidget* m_pathLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_path = nullptr;
    QCheckBox* m_saveRunning = nullptr;
};
