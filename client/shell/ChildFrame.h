#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "client/session/Filter.h"
#include "client/session/Hierarchies.h"

class CConnectionDocument;
class CFleetwardenClientApp;
class QMenu;
class QSplitter;

// The window of one connection: the unit tree on the left, the right-hand
// views on the right, the connection's current hierarchy and filter.
class CChildFrame : public QWidget {
    Q_OBJECT
public:
    CChildFrame(CConnectionDocument& document, CFleetwardenClientApp& app, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CConnectionDocument* GetDocument() const { return m_document; }
    QSplitter* GetSplitter() const { return m_splitter; }
    QWidget* GetLeftView() const { return m_left; }
    QWidget* GetRightViewContainer() const { return m_right; }

    // First showing: saved options, hierarchy and filter; opens maximized.
    void ActivateFrame();
    bool IsActivated() const { return m_activated; }

    CHierarchy* GetCurrentHierarchy();
    const CFilter* GetCurrentFilter();
    void SetHierarchy(const std::string& name, bool refresh);
    void SetFilter(const std::string& name, bool refresh);
    void ReapplyHierarchy();
    void ReapplyFilter();
    std::string GetCurrentHierarchyName() const { return m_hierarchy.GetName(); }
    std::string GetCurrentFilterName() const { return m_filter.GetName(); }
    void GetHierarchyNames(std::vector<std::string>& names);
    void GetFilterNames(std::vector<std::string>& names);

    // Selects and shows the unit's item in the tree; false when it has none.
    bool SelectUnit(int unitNumber);

    bool IsShowUnitsOn() const { return m_showUnits; }
    void OnShowUnits();
    // Reloads the document off the GUI thread and rebuilds the tree.
    void OnRefresh();
    // The context menu of the selected tree item (null when none) and the
    // tree's handling of a command chosen from its copy.
    QMenu* GetSelectionMenu();
    void OnTreeCommand(int command);
    // The help context: 0x20000 plus the kind of the selected tree item.
    unsigned GetHelpContext();

    // Writes the frame's settings (also when it is destroyed).
    void SaveSettings();

signals:
    void HierarchyChanged();
    void FilterChanged();
    // A refresh reloaded the document.
    void Refreshed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RebuildTree();
    void RefreshSelection();
    bool IsMinimized() const;

    QPointer<CConnectionDocument> m_document;
    CFleetwardenClientApp& m_app;
    QSplitter* m_splitter = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    bool m_showUnits = false;
    bool m_activated = false;
    bool m_saved = false;
    CHierarchy m_hierarchy;
    CFilter m_filter;
};
