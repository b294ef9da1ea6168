#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/snmptools/mib/MibNode.h"

class CSnmpHelper;
class CSnmpRead;
class CSnmpSet;

// The item data of one MIB tree item: its node, its picture, whether it may
// be read and written, and the SNMP operations on it through the browser's
// request helper. A wrapper owns its child wrappers.
class CMibNodeWrapper {
public:
    enum EImage {
        kImageModule = 0,
        kImageOther = 1,
        kImageScalar = 2,
        kImageTable = 3,
        kImageColumn = 4,
        kImageEntry = 5,
        kImageIndexColumn = 6,
        kImageNotificationGroup = 7,
        kImageOwn = 8,
        kImageTrap = 9,
    };

    CMibNodeWrapper(const CMibNode& node, CMibNodeWrapper* parent, CSnmpHelper* helper);
    virtual ~CMibNodeWrapper() = default;
    CMibNodeWrapper(const CMibNodeWrapper&) = delete;
    CMibNodeWrapper& operator=(const CMibNodeWrapper&) = delete;

    const CMibNode& GetNode() const { return m_node; }
    std::string GetLabel() const { return m_node.GetLabel(); }
    std::string GetOid() const { return m_node.GetOid(); }
    std::string GetTypeText() const { return m_node.GetTypeText(); }
    std::string GetAccessText() const { return m_node.GetAccessText(); }
    std::string GetStatusText() const { return m_node.GetStatusText(); }
    // Without one leading and then one trailing double quote.
    std::string GetDefaultValue() const;
    int GetAccess() const { return m_node.GetAccess(); }
    bool IsAccessible() const { return m_node.GetAccess() != CMibNode::kNotAccessible; }
    bool HasEnumerations() const { return !m_node.GetEnumerations().empty(); }
    const std::vector<CSnmpVarBind>& GetEnumerations() const { return m_node.GetEnumerations(); }
    std::vector<std::string> CopyIndexNames() const { return m_node.GetIndexes(); }
    std::vector<CMibNode::CRange> CopyRanges() const { return m_node.GetRanges(); }
    const std::string& GetDescriptionText();
    static std::string FormatDescription(const std::string& description);

    int GetImage() const { return m_image; }
    bool IsGettable() const { return m_gettable; }
    bool IsSettable() const { return m_settable; }
    CMibNodeWrapper* GetParent() const { return m_parent; }

    // Null is ignored; returns the added child.
    CMibNodeWrapper* AddChild(std::unique_ptr<CMibNodeWrapper> child);
    const std::vector<std::unique_ptr<CMibNodeWrapper>>& GetChildren() const { return m_children; }
    void SetSnmpHelper(CSnmpHelper* helper) { m_helper = helper; }
    CSnmpHelper* GetSnmpHelper() const { return m_helper; }

    // The operations on the calling thread; false (outputs untouched) when
    // the picture does not allow them or no helper is set.
    bool GetScalarValue(std::string& value, std::string& result);
    bool SetScalarValue(const std::string& value, std::string& result);
    // Cells as (row, column) of the last table read; sent as row * columns + column.
    bool SetTableValues(const std::vector<std::string>& values, const std::vector<std::pair<int, int>>& cells,
                        int columnCount, std::string& result, std::vector<int>& failed);
    // The reads made ready for a worker that may outlive the browser (see
    // CSnmpRead): the node's values (a scalar's, a column's, a table's
    // accessible columns'), or the walk below it; null when the picture
    // does not allow them or no helper is set. On the window's thread.
    std::shared_ptr<CSnmpRead> PrepareGet() const;
    std::shared_ptr<CSnmpRead> PrepareWalk() const;
    // Their answers taken back on the window's thread: the values (a
    // table's row by row), and the result in the colour-tag markup.
    bool TakeGet(const CSnmpRead& read, std::vector<std::string>& values, std::string& result);
    bool TakeWalk(const CSnmpRead& read, std::string& result);
    // The two Sets made ready for a worker that may outlive the browser
    // (see CSnmpSet); null when the picture does not allow them or no
    // helper is set. On the window's thread.
    std::shared_ptr<CSnmpSet> PrepareScalarSet(const std::string& value) const;
    std::shared_ptr<CSnmpSet> PrepareTableSet(const std::vector<std::string>& values,
                                              const std::vector<std::pair<int, int>>& cells, int columnCount) const;
    // The leaf items below this one, in tree order.
    const std::list<CMibNodeWrapper*>& CollectLeaves();

    // The accessible columns of a table (children of its first child).
    std::vector<CMibNodeWrapper*> AccessibleColumns() const;

private:
    void AddLeaves(std::list<CMibNodeWrapper*>& leaves);
    std::vector<const CMibNodeWrapper*> ValueColumns() const;
    std::string Result() const;
    void TakeValues(std::vector<std::string>& values) const;

    const CMibNode& m_node;
    std::string m_description;
    bool m_descriptionMade = false;
    int m_image = kImageOther;
    CMibNodeWrapper* m_parent;
    std::vector<std::unique_ptr<CMibNodeWrapper>> m_children;
    std::list<CMibNodeWrapper*> m_leaves;
    CSnmpHelper* m_helper;
    bool m_gettable = false;
    bool m_settable = false;
};
