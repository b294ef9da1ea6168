#pragma once

#include <QDialog>
#include <memory>

#include "client/shell/commands/UnitDetection.h"

class CIpEdit;
class CLeftView;
class CListCtrlEx;
class ISnmpToolsHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

// The detection values the dialog starts from and hands back when a scan
// starts (the application keeps them between runs).
struct CAutoDetectValues {
    int subnet[3] = {-1, -1, -1};
    int timeoutMs = 2000;
    int retries = 2;
    bool specificTimeout = false;
    int prefsChoice = 0;  // 0 the default SNMP preferences, 1 `specific`
    CScanPreferences specific;
};

// The first three fields of the computer's first IPv4 address that is not
// a loopback one (127.0.0.0/8); false when it has none.
bool LocalSubnet(int subnet[3]);

// Scans a range of addresses of one subnet for units, on a worker thread,
// and adds the units the operator keeps checked.
class CUnitAutoDetectDlg : public QDialog {
    Q_OBJECT
public:
    // `detector`: null for the server's detection through the view's document.
    CUnitAutoDetectDlg(CLeftView& view, const CAutoDetectValues& values, QWidget* parent = nullptr,
                       CUnitDetectionScan::Detector detector = nullptr);
    ~CUnitAutoDetectDlg() override;

    // The values as of the last scan started.
    const CAutoDetectValues& Values() const { return m_values; }
    // The unit number to select after OK, -1 for none.
    int UnitToSelect() const { return m_unitToSelect; }
    // The subnet folder's first three fields (before exec).
    void SetSubnet(int a, int b, int c);

    // Controls, for the tests.
    CIpEdit* FromField(int index) const { return m_from[index]; }
    CIpEdit* ToLastField() const { return m_toLast; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* StatusText() const { return m_status; }
    CListCtrlEx* ResultList() const { return m_list; }
    CUnitDetectionScan& Scan() { return *m_scan; }
    bool IsScanning() const { return m_scanning; }

    QPushButton* SnmpSettingsButton() const { return m_snmpSettings; }
    // The window around the SNMP preference dialog; without one "SNMP
    // Settings..." stays disabled.
    void SetSnmpToolsHost(ISnmpToolsHost* host);

    void OnStartStop();
    void OnOk();
    // "SNMP Settings...": the specific preferences of the scan.
    void OnSnmpSettings();

protected:
    void reject() override;

private:
    bool ReadControls();
    void UpdateControls();
    void OnFound(const CDetectedUnit& unit);
    void OnCompleted();
    void MirrorSubnet();

    CLeftView& m_view;
    CAutoDetectValues m_values;
    std::unique_ptr<CUnitDetectionScan> m_scan;
    std::vector<std::unique_ptr<CDetectedUnit>> m_records;
    CIpEdit* m_from[4] = {};
    QLineEdit* m_to[3] = {};
    CIpEdit* m_toLast = nullptr;
    QPushButton* m_start = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QRadioButton* m_defaultPrefs = nullptr;
    QRadioButton* m_specificPrefs = nullptr;
    QCheckBox* m_specificTimeout = nullptr;
    QLineEdit* m_timeout = nullptr;
    QLineEdit* m_retry = nullptr;
    QPushButton* m_snmpSettings = nullptr;
    CListCtrlEx* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_scanning = false;
    int m_unitToSelect = -1;
    ISnmpToolsHost* m_snmpHost = nullptr;
};
