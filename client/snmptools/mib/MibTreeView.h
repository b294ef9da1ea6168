#pragma once

#include <QTreeWidget>
#include <memory>
#include <string>

class IMibBrowser;
class CLogView;
class CMibDataView;
class CMibDetailView;
class CMibNodeWrapper;
class CMibTreeBuilder;

// The MIB tree of the browsed unit: one item per node wrapper, which the
// view owns from LoadTree until ClearTree.
class CMibTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CMibTreeView(QWidget* parent = nullptr);
    ~CMibTreeView() override;

    void SetTreeBuilder(const CMibTreeBuilder* builder) { m_builder = builder; }
    void SetDataView(CMibDataView* view) { m_dataView = view; }
    void SetDetailView(CMibDetailView* view) { m_detailView = view; }
    void SetLogView(CLogView* view) { m_logView = view; }
    void SetFrame(IMibBrowser* frame) { m_frame = frame; }

    void LoadTree();
    void ClearTree();
    bool IsLoaded() const { return m_loaded; }
    // Exact, case-sensitive, from the root item included.
    bool SelectNodeByLabel(const std::string& label);
    bool FindNode(const QString& text, bool partial, bool matchCase, bool skipStart, bool fromRoot);
    QString GetSelectedLabel() const;
    CMibNodeWrapper* SelectedNode() const;
    void ExpandAll();
    void CollapseAll();
    // The selection's handling: ShowSelected, then AutomaticGet.
    void OnSelChanged();
    // The selected node in the views and the command states; false
    // without a node.
    bool ShowSelected();
    // Reads the selected node when Automatic GET is on.
    void AutomaticGet();

    static CMibNodeWrapper* Wrapper(const QTreeWidgetItem* item);
    static QIcon Image(int index);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void InsertNode(CMibNodeWrapper& wrapper, QTreeWidgetItem* parent);
    QTreeWidgetItem* FindItem(const QString& text, QTreeWidgetItem* start, bool partial, bool matchCase,
                              bool skipStart) const;
    static bool MatchItem(const QTreeWidgetItem* item, const QString& text, bool partial, bool matchCase);
    static QTreeWidgetItem* GetNextItemPreOrder(QTreeWidgetItem* item);
    void ShowItem(QTreeWidgetItem* item);

    const CMibTreeBuilder* m_builder = nullptr;
    CMibDataView* m_dataView = nullptr;
    CMibDetailView* m_detailView = nullptr;
    CLogView* m_logView = nullptr;
    IMibBrowser* m_frame = nullptr;
    std::unique_ptr<CMibNodeWrapper> m_root;
    bool m_loaded = false;
};
