#pragma once

#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "client/session/UnitInfo.h"
#include "client/async/BackgroundCall.h"
#include "client/snmptools/mib/MibBrowser.h"
#include "client/snmptools/mib/MibBrowserOptions.h"
#include "client/snmptools/mib/SnmpHelper.h"

class CCorbaException;
class CFleetwardenClientDoc;
class CLogView;
class CMibDataView;
class CMibDetailView;
class CMibTreeBuilder;
class CMibTreeView;
class ISnmpToolsHost;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;

// The browser window inside its dialog: toolbar, status bar and the four
// views in three splitters, with the request helper bound to the unit.
class CDlgFrame : public QMainWindow, public IMibBrowser {
    Q_OBJECT
public:
    // Command ids of the toolbar and the tree's menu.
    enum { kIdGet = 32777, kIdSet = 32778, kIdGetWalk = 1025, kIdFind = 32853, kIdFindNext = 32854,
           kIdExpand = 32780, kIdCollapse = 32781, kIdClearLog = 1050, kIdConnect = 1051 };

    // `window` is the dialog whose geometry the layout keeps.
    CDlgFrame(ISnmpToolsHost& host, QWidget* window);
    ~CDlgFrame() override;

    void SetBuilder(CMibTreeBuilder* builder) { m_builder = builder; }
    // Whether the unit's type keeps a LastResult (read with the tree).
    void SetLastResultSupported(bool supported) { m_lastResultSupported = supported; }
    // Creates the views and loads the tree; then AttachToUnit.
    void Create();
    void AttachToUnit(CFleetwardenClientDoc* document, VxCore::SnmpQuery_ptr query, const CUnitId& unit);
    void SetTargets(const std::vector<CUnitId>& units) { m_helper.SetTargetUnits(units); }
    // Called after a Set that sent values to the units.
    void SetOnSet(std::function<void()> f) { m_onSet = std::move(f); }
    // A lost session: the dialog around ends.
    void SetOnCorbaFailure(std::function<void(CCorbaException*)> f) { m_onCorbaFailure = std::move(f); }
    // What a request's work threw: a lost session goes to the dialog, any
    // other failure to the log.
    void OnFailure(fwwait::CFailure& failure) override;
    fwwait::CWorkOwner& Work() override;
    void SetOnTargetUnits(std::function<void()> f) { m_onTargetUnits = std::move(f); }

    void SetConnectionState(bool getAllowed, bool setAllowed) override;
    bool IsConnected() const override { return m_connected; }
    bool IsAutomaticGet() const override { return MibBrowserOptions().automaticGet; }
    bool IsLastResultEnabled() const override { return MibBrowserOptions().enableLastResult; }
    bool IsLastResultSupported() const override { return m_lastResultSupported; }
    QWidget* BrowserWidget() override { return this; }
    CSnmpHelper& GetSnmpHelper() override { return m_helper; }
    CMibTreeView* GetTreeView() const { return m_treeView; }
    CMibDataView* GetDataView() const { return m_dataView; }
    CMibDetailView* GetDetailView() const { return m_detailView; }
    CLogView* GetLogView() const { return m_logView; }
    QAction* Action(int id) const;
    QComboBox* UnitList() const { return m_unitList; }
    QCheckBox* AutomaticGetBox() const { return m_autoBox; }
    QCheckBox* LastResultBox() const { return m_lastResultBox; }
    QPushButton* TargetButton() const { return m_targetButton; }
    QString StatusText() const;
    // Enables the commands from the current state.
    void UpdateCommands();
    QMenu* CreateContextMenu(QWidget* parent) override;

    void LoadLayout();
    void ApplyLayout();
    void SaveLayout();

public slots:
    void OnGet();
    void OnSet();
    void OnGetWalk();
    void OnFind();
    void OnFindNext();
    // A cell edit ended with Enter: confirm when more than the browsed unit
    // would be written, then Set.
    void OnSetFromEditor() override;

private:
    // A write to the unit still runs: says so; true when refused.
    bool RefuseSecondWrite();
    void CreateToolBar();
    void Search(bool fromRoot, bool skipStart);
    QAction* AddAction(int id, const QString& text, const QString& prompt);

    ISnmpToolsHost& m_host;
    QWidget* m_window;
    CSnmpHelper m_helper;
    CMibTreeBuilder* m_builder = nullptr;
    std::string m_unitText;
    bool m_connected = false;
    bool m_treeLoaded = false;
    bool m_getAllowed = true;
    bool m_setAllowed = true;
    bool m_lastResultSupported = false;
    std::function<void()> m_onSet;
    std::function<void(CCorbaException*)> m_onCorbaFailure;
    std::function<void()> m_onTargetUnits;

    QSplitter* m_main = nullptr;
    QSplitter* m_upper = nullptr;
    QSplitter* m_right = nullptr;
    CMibTreeView* m_treeView = nullptr;
    CMibDataView* m_dataView = nullptr;
    CMibDetailView* m_detailView = nullptr;
    CLogView* m_logView = nullptr;
    std::vector<std::pair<int, QAction*>> m_actions;
    QComboBox* m_unitList = nullptr;
    QCheckBox* m_autoBox = nullptr;
    QCheckBox* m_lastResultBox = nullptr;
    QPushButton* m_targetButton = nullptr;
    QLabel* m_statusPanes[3] = {nullptr, nullptr, nullptr};

    // The saved layout.
    bool m_sizesValid = false;
    int m_sizes[6] = {0, 0, 0, 0, 0, 0};
    bool m_rectValid = false;
    QRect m_rect;
    int m_showCommand = 0;
    QString m_savedSelection;
};
