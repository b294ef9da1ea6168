#pragma once

#include <QDialog>

#include "client/snmptools/mib/MibBrowserOptions.h"

class QCheckBox;
class QLineEdit;

// "Find Node": the name and the three search options.
class CFindNodeDlg : public QDialog {
    Q_OBJECT
public:
    CFindNodeDlg(const CMibBrowserOptions& in, QWidget* parent = nullptr);
    // After OK: the options with the trimmed name.
    CMibBrowserOptions Values() const { return m_values; }

    QLineEdit* NameEdit() const { return m_name; }
    QCheckBox* WholeWordBox() const { return m_whole; }
    QCheckBox* MatchCaseBox() const { return m_case; }
    QCheckBox* FromRootBox() const { return m_root; }

public slots:
    void accept() override;

private:
    CMibBrowserOptions m_values;
    QLineEdit* m_name;
    QCheckBox* m_whole;
    QCheckBox* m_case;
    QCheckBox* m_root;
};
