// The octet box, the sortable list and the multi-selection tree in a
// dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "client/controls/IpEdit.h"
#include "client/controls/ListCtrlEx.h"
#include "client/controls/TreeCtrlEx.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// Four octet boxes in a row, as an address is typed.
struct AddressDialog : CWithApplication {
    QDialog dialog;
    CIpEdit* boxes[4];
    AddressDialog(bool flags = true)
    {
        auto* row = new QHBoxLayout(&dialog);
        // The loop variable refers to the array slot, so assigning to it fills `boxes`. Its
        // address tells the first slot apart, so dots stand only between boxes.
        for (CIpEdit*& box : boxes) {
            if (&box != &boxes[0]) {
                row->addWidget(new QLabel(".", &dialog));
            }
            box = new CIpEdit(&dialog);
            box->setFixedWidth(44);
            box->m_bDotToNextField = flags;
            box->m_bNoLetters = flags;
            box->m_bAutoTab = flags;
            row->addWidget(box);
        }
        dialog.show();
        dialog.activateWindow();
        // setFocus() takes effect only once the window is active. Without this wait
        // QApplication::focusWidget() could be null and the keys would miss the boxes.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        boxes[0]->setFocus();
    }
    int Focused() const
    {
        for (int i = 0; i < 4; ++i) {
            if (boxes[i]->hasFocus()) {
                return i;
            }
        }
        return -1;
    }
    // Empty boxes keep their place between the bars: "|||" is four empty boxes, and "10|2||" is
    // two filled ones followed by two empty ones.
    QString Texts() const
    {
        QStringList texts;
        for (CIpEdit* box : boxes) {
            texts << box->text();
        }
        return texts.join('|');
    }
};

TEST(IpEdit, KeySequencesAndTheBoxesTheyFill)
{
    struct Case {
        const char* keys;
        const char* texts;
        int focused;
    };
    const Case cases[] = {
        {"192.168.1.20", "192|168|1|20", 3},
        {"19216812", "192|168|12|", 2},
        {".", "|||", 0},
        {"10..2", "10|2||", 1},
        {"1a0b.x5", "10|5||", 1},
        {"256", "25|||", 0},
        {"300", "30|||", 0},
        {"01", "0|||", 0},
        {"-7 9", "79|||", 0},
        {"255.255.255.255", "255|255|255|255", 0}, // the last box moves on too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        AddressDialog d;
        // Each key goes where the focus is at that moment.
        for (const char* k = c.keys; *k != '\0'; ++k) {
            QTest::keyClick(QApplication::focusWidget(), *k);
        }
        EXPECT_EQ(d.Texts().toStdString(), c.texts);
        EXPECT_EQ(d.Focused(), c.focused);
    }
}

TEST(IpEdit, DotOnSelectedTextAndFlagsOff)
{
    AddressDialog d;
    QTest::keyClicks(d.boxes[0], "12");
    d.boxes[0]->selectAll();
    QTest::keyClick(d.boxes[0], '.');
    EXPECT_EQ(d.Focused(), 0) << "a dot over selected text does nothing";
    EXPECT_EQ(d.boxes[0]->text(), "12");
    EXPECT_TRUE(CIpEdit::IsOctetText(""));
    EXPECT_TRUE(CIpEdit::IsOctetText("255"));
    EXPECT_FALSE(CIpEdit::IsOctetText("256"));
    EXPECT_FALSE(CIpEdit::IsOctetText("1.2"));

    AddressDialog plain(false);
    // keyClicks() sends all three keys to box 0 whatever has the focus. With the switches on, the
    // third digit would move the focus to box 1.
    QTest::keyClicks(plain.boxes[0], "123");
    EXPECT_EQ(plain.Focused(), 0) << "no auto tab";

    AddressDialog shown;
    for (const char k : std::string("10.0.5.120")) {
        QTest::keyClick(QApplication::focusWidget(), k);
    }
    SaveScreenshot(shown.dialog, FW_SCREENSHOT_DIR, "controls_ipedit");
}

// A list of units as the find and detection dialogs show them.
struct ListDialog : CWithApplication {
    QDialog dialog;
    CListCtrlEx* list;
    ListDialog()
    {
        list = new CListCtrlEx(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(list);
        list->setHeaderLabels({"MAC address", "IP address", "Name"});
        const char* rows[][3] = {
            {"02005EA1B2C3", "10.0.0.9", "lobby"},  {"02005EA1B2C1", "10.0.0.10", "Lab"},
            {"02005EA1B2C2", "9.1.1.1", "Äpfel"},   {"02005EA1B2C4", "10.0.0.100", "attic"},
        };
        for (const auto& r : rows) {
            auto* item = new QTreeWidgetItem(list, QStringList({r[0], r[1], r[2]}));
            // The last digit of the MAC address, 1 for 02005EA1B2C1, is stored as data on the
            // item, so a test can tell whether data moved along with the texts.
            item->setData(0, Qt::UserRole, QString(r[0]).right(1).toInt());
        }
        dialog.resize(420, 200);
        dialog.show();
    }
    QString Column(int column) const
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            texts << list->topLevelItem(i)->text(column);
        }
        return texts.join(' ');
    }
    void ClickHeader(int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QHeaderView* header = list->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        // A header is a scroll area, so the click goes to its viewport. The middle of the section
        // is clear of the resize handles at its edges.
        QTest::mouseClick(header->viewport(), button, Qt::NoModifier, at);
    }
};

TEST(ListCtrlEx, HeaderClicksSortByteWise)
{
    ListDialog d;
    d.list->topLevelItem(1)->setSelected(true); // 02005EA1B2C1 travels with its row
    struct Step {
        int column;
        Qt::MouseButton button;
        const char* order;
    };
    // The strings are the address column after each step, even where the names are sorted. A first
    // click on a column sorts upwards, a second one turns the order round, and the right button
    // changes nothing. After the click on column 2, column 1 starts upwards again.
    const Step steps[] = {
        {1, Qt::LeftButton, "10.0.0.10 10.0.0.100 10.0.0.9 9.1.1.1"},
        {1, Qt::LeftButton, "9.1.1.1 10.0.0.9 10.0.0.100 10.0.0.10"},
        {1, Qt::RightButton, "9.1.1.1 10.0.0.9 10.0.0.100 10.0.0.10"},
        {2, Qt::LeftButton, "10.0.0.10 10.0.0.100 10.0.0.9 9.1.1.1"}, // Lab attic lobby Äpfel
        {1, Qt::LeftButton, "10.0.0.10 10.0.0.100 10.0.0.9 9.1.1.1"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.column) + (s.button == Qt::LeftButton ? " left" : " right"));
        d.ClickHeader(s.column, s.button);
        EXPECT_EQ(d.Column(1).toStdString(), s.order);
    }
    EXPECT_EQ(d.Column(2).toStdString(), "Lab attic lobby Äpfel");
    const QList<QTreeWidgetItem*> selected = d.list->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->text(0), "02005EA1B2C1");
    EXPECT_EQ(selected[0]->data(0, Qt::UserRole).toInt(), 1);

    // The columns are 0 to 2, so 3 is refused. The last two arguments bound the rows: 2 to 2 is a
    // single row with nothing to sort and gives false, 1 to 2 gives true.
    EXPECT_FALSE(d.list->SortByColumn(3, true));
    EXPECT_FALSE(d.list->SortByColumn(0, true, 2, 2)) << "one row";
    EXPECT_TRUE(d.list->SortByColumn(0, false, 1, 2));
    EXPECT_LT(CompareBytes("Z", "a"), 0);
    SaveScreenshot(d.dialog, FW_SCREENSHOT_DIR, "controls_list");
}

// Root > (A > a1 a2) (B > b1) c
struct TreeFixture : CWithApplication {
    CTreeCtrlEx tree;
    QTreeWidgetItem* root;
    QTreeWidgetItem* a;
    QTreeWidgetItem* b;
    std::map<std::string, QTreeWidgetItem*> items;
    TreeFixture()
    {
        root = new QTreeWidgetItem(&tree, QStringList("Root"));
        a = Add(root, "A");
        Add(a, "a1");
        Add(a, "a2");
        b = Add(root, "B");
        Add(b, "b1");
        Add(root, "c");
        tree.expandAll();
        items["Root"] = root;
    }
    QTreeWidgetItem* Add(QTreeWidgetItem* parent, const char* text)
    {
        auto* item = new QTreeWidgetItem(parent, QStringList(text));
        items[text] = item;
        return item;
    }
    // Follows FirstSelectedItem and NextSelectedItem until null, so the string tests their order
    // as well as the selection itself.
    std::string Selected() const
    {
        std::string out;
        for (QTreeWidgetItem* i = tree.FirstSelectedItem(); i != nullptr; i = tree.NextSelectedItem(i)) {
            out += (out.empty() ? "" : " ") + i->text(0).toStdString();
        }
        return out;
    }
};

TEST(TreeCtrlEx, RangesCountsAndCollapse)
{
    TreeFixture f;
    QSignalSpy changed(&f.tree, &QTreeWidget::itemSelectionChanged);
    struct Case {
        const char* from;
        const char* to;
        const char* selected;
    };
    // A range covers the rows between its ends as they stand in the tree, across levels: a2 to b1
    // takes in B. Swapped ends select the same rows, but the caret goes to the second argument. A
    // new range replaces the old selection, as the bare "Root" shows.
    const Case cases[] = {
        {"a2", "b1", "a2 B b1"},
        {"b1", "a2", "a2 B b1"},
        {"Root", "Root", "Root"},
        {"A", "c", "A a1 a2 B b1 c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        changed.clear();
        ASSERT_TRUE(f.tree.SelectRange(f.items[c.from], f.items[c.to]));
        EXPECT_EQ(f.Selected(), c.selected);
        EXPECT_EQ(f.tree.currentItem(), f.items[c.to]);
        EXPECT_EQ(changed.count(), 1) << "one notice per operation";
    }
    EXPECT_EQ(f.tree.CountSelectedItems(), 6u);
    f.tree.collapseItem(f.a);
    EXPECT_EQ(f.Selected(), "A B b1 c") << "collapsing deselects what it hides";
    EXPECT_EQ(f.tree.CountSelectedItems(), 4u);
    // The argument decides about the caret: true keeps the current item, false clears it along
    // with the selection.
    f.tree.DeselectAll(true);
    EXPECT_EQ(f.tree.CountSelectedItems(), 0u);
    EXPECT_NE(f.tree.currentItem(), nullptr);
    f.tree.DeselectAll(false);
    EXPECT_EQ(f.tree.currentItem(), nullptr);
    EXPECT_EQ(f.tree.FirstSelectedItem(), nullptr);
}

// Only leaves may join the selection.
class CLeafTree : public CTreeCtrlEx {
public:
    bool CanSelectItem(QTreeWidgetItem* item) override { return item->childCount() == 0; }
};

TEST(TreeCtrlEx, MouseSelectionAndTheSelectionRule)
{
    TreeFixture f;
    f.tree.resize(200, 240);
    f.tree.show();
    const auto click = [&](const char* name, Qt::KeyboardModifiers mods, Qt::MouseButton button = Qt::LeftButton) {
        const QRect r = f.tree.visualItemRect(f.items[name]);
        QTest::mouseClick(f.tree.viewport(), button, mods, r.center());
    };
    // The plain click sets the end from which the shift click extends, and the control click then
    // takes B out without touching the rest.
    click("a1", Qt::NoModifier);
    click("b1", Qt::ShiftModifier);
    EXPECT_EQ(f.Selected(), "a1 a2 B b1");
    click("B", Qt::ControlModifier);
    EXPECT_EQ(f.Selected(), "a1 a2 b1");
    // The right button leaves a multi-selection alone.
    QTreeWidgetItem* caret = f.tree.currentItem();
    click("c", Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(f.Selected(), "a1 a2 b1");
    EXPECT_EQ(f.tree.currentItem(), caret);
    click("c", Qt::NoModifier);
    EXPECT_EQ(f.Selected(), "c");

    CLeafTree leaves;
    auto* top = new QTreeWidgetItem(&leaves, QStringList("top"));
    auto* leaf = new QTreeWidgetItem(top, QStringList("leaf"));
    EXPECT_FALSE(leaves.SetSelectState(top, true));
    EXPECT_TRUE(leaves.SetSelectState(leaf, true));
    EXPECT_TRUE(leaves.SetSelectState(leaf, false)) << "clearing is never refused";
    leaves.expandAll();
    leaves.resize(200, 120);
    leaves.show();
    QTest::mouseClick(leaves.viewport(), Qt::LeftButton, Qt::NoModifier, leaves.visualItemRect(leaf).center());
    // In a multi-selection tree a control click adds an item and keeps the others, so `top` would
    // join `leaf` here if the rule did not hold.
    QTest::mouseClick(leaves.viewport(), Qt::LeftButton, Qt::ControlModifier, leaves.visualItemRect(top).center());
    EXPECT_FALSE(top->isSelected()) << "the mouse cannot select what the rule refuses";
    EXPECT_TRUE(leaf->isSelected());
}

} // namespace
