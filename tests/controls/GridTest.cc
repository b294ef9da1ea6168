// The editable grid: its parse rules, modified cells and commands on the
// model alone, then keyboard moves, editing and validation in a dialog.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "client/controls/TableEditCtrl.h"
#include "tests/controls/GridWords.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

using T = ECellType;

// One text with the verdict expected from each numeric column type. The integer flags are separate
// because their ranges differ: 2147483648 is refused as an integer but accepted as a positive
// integer.
struct ParseCase {
    const char* text;
    bool number;
    bool integer;
    bool positive;
};

TEST(CellText, NumericTextsTakenAndRefused)
{
    // Both ends of each range are tried from either side: an integer runs from -2147483648 to
    // 2147483647, a positive integer from 0 to 4294967295. Blanks around a number are accepted,
    // blanks inside it are not. A signed zero is refused although 0 and 00 pass, and the long run
    // of zeros ending in 1 is refused although its value would fit.
    const ParseCase cases[] = {
        {"", false, false, false},
        {"   ", false, false, false},
        {"42", true, true, true},
        {" \t42  ", true, true, true},
        {"4 2", false, false, false},
        {"0x10", false, false, false},
        {"-5", true, true, false},
        {"-0", false, false, false},
        {"+0", false, false, false},
        {".0", false, false, false},
        {"0", true, true, true},
        {"00", true, true, true},
        {"0.0", true, false, false},
        {"1.5", true, false, false},
        {"1e3", true, false, false},
        {"inf", false, false, false},
        {"nan", false, false, false},
        {"12abc", false, false, false},
        {"2147483647", true, true, true},
        {"2147483648", true, false, true},
        {"-2147483648", true, true, false},
        {"-2147483649", true, false, false},
        {"4294967295", true, false, true},
        {"4294967296", true, false, false},
        {"99999999999999999999999", true, false, false},
        {"1e999", false, false, false},
        {"0000000000000000000000000000000000000000000000000000000000000000001", false, false, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidCellText(T::typeNumber, c.text), c.number);
        EXPECT_EQ(IsValidCellText(T::typeInteger, c.text), c.integer);
        EXPECT_EQ(IsValidCellText(T::typePositiveInteger, c.text), c.positive);
        // Text and password cells accept every entry of the table, the empty one included.
        EXPECT_TRUE(IsValidCellText(T::typeText, c.text));
        EXPECT_TRUE(IsValidCellText(T::typePassword, c.text));
    }
    // A refused text must set the output to 0. The last call would otherwise leave the -17 of the
    // call before it, and a caller that ignored the result would take that for the cell's value.
    long value = 7;
    EXPECT_TRUE(ParseInteger(" -17 ", value));
    EXPECT_EQ(value, -17);
    EXPECT_FALSE(ParseInteger("x", value));
    EXPECT_EQ(value, 0);
}

TEST(CellText, IncrementTextRaisesTheTrailingNumber)
{
    // Only the last run of digits is raised, and as a whole number: 9.9 becomes 9.10 and 1a0
    // becomes 1a1. The text may grow, as from 99 to 100. A text that does not end in a digit gets
    // a 1 appended, so the empty text becomes 1.
    const std::pair<const char*, const char*> cases[] = {
        {"7", "8"},       {"19", "20"},         {"99", "100"},     {"a9", "a10"},     {"Port9", "Port10"},
        {"10.0.0.9", "10.0.0.10"}, {"Line", "Line1"}, {"", "1"}, {"1a0", "1a1"}, {"9.9", "9.10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IncrementText(c.first), QString(c.second)) << c.first;
    }
}

// A model with one column of each kind that matters.
struct GridModel {
    // Declared before the tester, which takes its address. Members are destroyed in reverse order,
    // so the tester goes while the model still exists.
    CTableEditModel model;
    // In Warning mode a broken model rule is logged and does not fail the test by itself.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
    // With track false, operator edits still write their text but leave no mark.
    GridModel(bool track = true)
    {
        model.Setup(track);
        model.InsertColumn("Name", nullptr, 80, false, T::typeText);
        model.InsertColumn("Port", nullptr, 60, false, T::typePositiveInteger);
        model.InsertColumn("State", nullptr, 60, true, T::typeText);
        // The names differ and the ports are equal, so a copied name and a raised port both stand
        // out in the expected columns.
        for (const char* name : {"a", "b", "c", "d"}) {
            model.AddRow({name, "5060", "up"});
        }
    }
    // Returns the column from top to bottom, so a test can compare it with a list in one step.
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int r = 0; r < model.GetRowCount(); ++r) {
            texts << model.GetCellText(r, column);
        }
        return texts;
    }
};

TEST(GridModel, RowsIndexAndCellAccess)
{
    CTableEditModel model;
    model.SetIndexColumn(true);
    model.InsertColumn("A", nullptr, 50, false, T::typeText);
    model.InsertColumn("B", nullptr, 50, false, T::typeInteger);
    int row = -1;
    // A row must bring one text for each column. One text for two columns is refused and no row is
    // added.
    EXPECT_FALSE(model.AddRow({"only one"}, &row));
    EXPECT_EQ(model.GetRowCount(), 0);
    EXPECT_TRUE(model.AddRow({"x", "1"}, &row));
    EXPECT_TRUE(model.AddRow({"y", "2"}, &row));
    // The third argument replaces the row's number in the index header. Rows without it show their
    // position counted from 1, while the row returned through the pointer counts from 0, so this
    // third row reports 2.
    EXPECT_TRUE(model.AddRow({"z", "3"}, &row, "FXS 3"));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "1");
    EXPECT_EQ(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), "2");
    EXPECT_EQ(model.headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), "FXS 3");

    // Cells outside the grid are tolerated: reading gives an empty text or 0, and writing returns
    // false.
    EXPECT_EQ(model.GetCellText(5, 0), "");
    EXPECT_EQ(model.GetCellText(0, 9), "");
    EXPECT_FALSE(model.SetCellData(0, 9, 4));
    EXPECT_TRUE(model.SetCellData(1, 1, 4));
    EXPECT_EQ(model.GetCellData(1, 1), 4);
    EXPECT_EQ(model.GetCellData(9, 1), 0);
    long value = -1;
    EXPECT_TRUE(model.GetCellInteger(2, 1, value));
    EXPECT_EQ(value, 3);
    // Column B is an integer column, so the number getter refuses it even though the cell holds a
    // readable 3. The output starts at -1 to show that a refusal sets it to 0.
    double number = -1;
    EXPECT_FALSE(model.GetCellNumber(2, 1, number)) << "a column of another type";
    EXPECT_EQ(number, 0);

    // Index width: 5 to 2000 only.
    CTableEditModel::SetIndexColumnWidth(50);
    // The pairs depend on their order, because a refused width keeps the one before it: 4 leaves
    // 50, 5 is taken, 2001 leaves 5, and 2000 is taken.
    for (const auto& c : std::vector<std::pair<int, int>>{{4, 50}, {5, 5}, {2001, 5}, {2000, 2000}}) {
        CTableEditModel::SetIndexColumnWidth(c.first);
        EXPECT_EQ(CTableEditModel::GetIndexColumnWidth(), c.second) << c.first;
    }
    // The width is read and set without a model object, so it belongs to the class and would carry
    // over into later tests if it were not put back.
    CTableEditModel::SetIndexColumnWidth(50);
}

TEST(GridModel, ImageColumnLeadsAndShowsTheCellDataImage)
{
    // A QPixmap can be built only once an application object exists, so this call has to come
    // first.
    TestApplication();
    QPixmap red(8, 8), blue(8, 8);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    CTableEditModel model;
    // Setting images puts an image column at index 0. The first column inserted afterwards
    // therefore gets index 1, and two inserted columns make three in all.
    model.SetImages({QIcon(red), QIcon(blue)});
    EXPECT_EQ(model.InsertColumn("Line", nullptr, 50, false, T::typeText), 1);
    EXPECT_EQ(model.InsertColumn("State", nullptr, 50, false, T::typeText), 2);
    EXPECT_EQ(model.GetDataColumnCount(), 3);
    EXPECT_FALSE(model.IsColumnSelectable(0));
    EXPECT_TRUE(model.IsColumnReadOnly(0));
    // The image column counts as a data column, so the row needs a text for it too, here an empty
    // one. The picture is chosen by the cell's data, not by that text.
    ASSERT_TRUE(model.AddRow({"", "FXS 1", "idle"}));
    // Draws the cell's icon and reads one pixel. The two images are plain fills, so that one
    // colour tells which of them is shown.
    const auto shown = [&] {
        return model.index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(8, 8).toImage().pixel(1, 1);
    };
    EXPECT_EQ(shown(), QColor(Qt::red).rgb()) << "image 0 until set";
    model.SetCellData(0, 0, 1);
    EXPECT_EQ(shown(), QColor(Qt::blue).rgb());
    // With two images the valid cell data are 0 and 1. A value of 7 yields no decoration at all
    // rather than a fallback image.
    model.SetCellData(0, 0, 7);
    EXPECT_FALSE(model.index(0, 0).data(Qt::DecorationRole).isValid()) << "no such image";
    EXPECT_FALSE(model.index(0, 1).data(Qt::DecorationRole).isValid());
}

TEST(GridModel, PasswordShownMaskedAndColoursFollowState)
{
    CTableEditModel model;
    // The first colour is for modified cells, the second for read-only ones.
    model.Setup(true, QColor(255, 0, 0), QColor(0, 0, 255));
    model.InsertColumn("Secret", nullptr, 50, false, T::typePassword);
    model.InsertColumn("Fixed", nullptr, 50, true, T::typeText);
    model.AddRow({"", "x"});
    model.AddRow({"hunter2", "y"});
    // The mask has six stars for the empty password as well as for the seven letters of the other
    // one, so it gives away neither the length nor whether a password is set. The edit role still
    // returns the real text, so code that reads that role gets the password.
    EXPECT_EQ(model.index(0, 0).data().toString(), "******");
    EXPECT_EQ(model.index(1, 0).data().toString(), "******");
    EXPECT_EQ(model.index(1, 0).data(Qt::EditRole).toString(), "hunter2");
    model.MarkCellModified(0, 0);
    // Marking a read-only cell directly puts it in both states at once, which is what the colour
    // check below needs.
    model.MarkCellModified(0, 1);
    EXPECT_EQ(model.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(model.index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255))
        << "read-only wins over modified";
    EXPECT_FALSE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
}

TEST(GridModel, ModifiedCellsListedOnceAnnouncedEveryTime)
{
    GridModel g;
    QSignalSpy modified(&g.model, &CTableEditModel::CellModified);
    g.model.SetCellText(0, 0, "quiet");
    EXPECT_TRUE(g.model.GetModifiedCells().empty()) << "the owner's writes mark nothing";
    // Three calls on two cells give two list entries but three signals. The list keeps the order
    // of first marking, so row 1 comes before row 0.
    g.model.MarkCellModified(1, 0);
    g.model.MarkCellModified(1, 0);
    g.model.MarkCellModified(0, 1);
    EXPECT_EQ(g.model.GetModifiedCells(), (std::vector<CTableEditModel::CCell>{{1, 0}, {0, 1}}));
    EXPECT_EQ(modified.count(), 3);
    EXPECT_TRUE(g.model.IsCellModified(1, 0));
    g.model.ClearModifiedCells();
    EXPECT_TRUE(g.model.GetModifiedCells().empty());

    // An operator's edit marks only with tracking on; DeleteAllRows clears
    // the list only then too.
    g.model.setData(g.model.index(2, 0), "edited", Qt::EditRole);
    // One entry shows that the edit through setData was recorded, since the list had just been
    // cleared.
    EXPECT_EQ(g.model.GetModifiedCells().size(), 1u);
    EXPECT_FALSE(g.model.setData(g.model.index(2, 2), "x", Qt::EditRole)) << "read-only column";
    g.model.DeleteAllRows();
    EXPECT_TRUE(g.model.GetModifiedCells().empty());

    GridModel untracked(false);
    untracked.model.setData(untracked.model.index(0, 0), "edited", Qt::EditRole);
    EXPECT_EQ(untracked.model.GetCellText(0, 0), "edited");
    EXPECT_TRUE(untracked.model.GetModifiedCells().empty());
    // Turning tracking off stops the marking of edits only; a direct mark is still recorded.
    // DeleteAllRows then leaves the list alone, so the entry stays although its row is gone.
    untracked.model.MarkCellModified(1, 1);
    untracked.model.DeleteAllRows();
    EXPECT_EQ(untracked.model.GetModifiedCells().size(), 1u);
}

TEST(GridModel, FirstInvalidCellRowByRow)
{
    GridModel g;
    int row = -1, column = -1;
    // A false result means that every cell is valid.
    EXPECT_FALSE(g.model.FindInvalidCell(row, column));
    // Row 3 is spoiled first, yet row 2 must be reported, because the search goes from the top and
    // not by the order of the writes. An empty text is invalid in a positive integer column, so
    // row 2 counts.
    g.model.SetCellText(3, 1, "-1");
    g.model.SetCellText(2, 1, "");
    ASSERT_TRUE(g.model.FindInvalidCell(row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
}

// A command to run on a new grid and the state it must leave. The modified cells are compared as a
// vector, so their order is part of the expectation.
struct CommandCase {
    const char* what;
    std::function<void(CTableEditModel&)> run;
    QStringList names;
    QStringList ports;
    std::vector<CTableEditModel::CCell> modified;
};

TEST(GridModel, ApplyForceAndIncrementCommands)
{
    // A cell that already holds the applied value is not marked: applying c from row 2 marks row 3
    // alone, while applying x from row 0 marks all four rows. Applying a row goes column by
    // column, which gives the order {2, 0}, {3, 0}, {2, 1}, {3, 1}. Incrementing from row 1 keeps
    // its 5060 and writes 5061 and 5062 below it.
    const CommandCase cases[] = {
        {"apply value to all", [](CTableEditModel& m) { m.ApplyValueToColumn("x", 0, 0); },
         {"x", "x", "x", "x"}, {"5060", "5060", "5060", "5060"}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"apply value to remaining from row 2", [](CTableEditModel& m) { m.ApplyValueToColumn("c", 0, 2); },
         {"a", "b", "c", "c"}, {"5060", "5060", "5060", "5060"}, {{3, 0}}},
        {"apply value to remaining from the last row changes nothing",
         [](CTableEditModel& m) { m.ApplyValueToColumn(m.GetCellText(3, 0), 0, 3); }, {"a", "b", "c", "d"},
         {"5060", "5060", "5060", "5060"}, {}},
        {"apply value to a read-only column", [](CTableEditModel& m) { m.ApplyValueToColumn("down", 2, 0); },
         {"a", "b", "c", "d"}, {"5060", "5060", "5060", "5060"}, {}},
        {"apply row to remaining",
         [](CTableEditModel& m) {
             // This write comes from the owner and leaves no mark, so row 1 is missing from the
             // expected cells although its port is now 7000.
             m.SetCellText(1, 1, "7000");
             m.ApplyRowToRows(1, 1);
         },
         {"a", "b", "b", "b"}, {"5060", "7000", "7000", "7000"}, {{2, 0}, {3, 0}, {2, 1}, {3, 1}}},
        {"force set row marks without writing, read-only left out", [](CTableEditModel& m) { m.ForceSetRow(1); },
         {"a", "b", "c", "d"}, {"5060", "5060", "5060", "5060"}, {{1, 0}, {1, 1}}},
        {"force set column", [](CTableEditModel& m) { m.ForceSetColumn(1); }, {"a", "b", "c", "d"},
         {"5060", "5060", "5060", "5060"}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"force set a read-only cell", [](CTableEditModel& m) { m.ForceSetCell(0, 2); }, {"a", "b", "c", "d"},
         {"5060", "5060", "5060", "5060"}, {}},
        {"increment remaining", [](CTableEditModel& m) { m.IncrementRemaining(1, 1); }, {"a", "b", "c", "d"},
         {"5060", "5060", "5061", "5062"}, {{2, 1}, {3, 1}}},
        {"increment remaining from Port9",
         [](CTableEditModel& m) {
             // Each row raises the text of the row above it, so 9 grows to two digits in row 1 and
             // the count goes on to Port12.
             m.SetCellText(0, 0, "Port9");
             m.IncrementRemaining(0, 0);
         },
         {"Port9", "Port10", "Port11", "Port12"}, {"5060", "5060", "5060", "5060"}, {{1, 0}, {2, 0}, {3, 0}}},
        {"increment from an empty cell writes 0 unmarked",
         [](CTableEditModel& m) {
             // The starting cell is the one written as 0 without a mark. Row 3 is raised from it
             // to 1 and is the only cell marked.
             m.SetCellText(2, 0, "");
             m.IncrementRemaining(2, 0);
         },
         {"a", "b", "0", "1"}, {"5060", "5060", "5060", "5060"}, {{3, 0}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new grid for each case keeps the marks and texts of one command out of the next.
        GridModel g;
        c.run(g.model);
        EXPECT_EQ(g.Column(0), c.names);
        EXPECT_EQ(g.Column(1), c.ports);
        // State is read-only, so no command may change it, whichever column the command works on.
        EXPECT_EQ(g.Column(2), QStringList({"up", "up", "up", "up"}));
        EXPECT_EQ(g.model.GetModifiedCells(), c.modified);
    }
}

// --- the grid in a dialog -----------------------------------------------------

// A dialog around a grid: Name, Port (positive integer), Secret (password),
// Codec (ordered choices), State (read-only), Note (not selectable).
struct GridDialog : CWithApplication {
    // Declared before the dialog, so it is destroyed after it. The grid is a child of the dialog
    // and is given this prompter, which therefore outlives it.
    CScriptedPrompter prompter;
    QDialog dialog;
    // Owned by the dialog as its parent, so it is not deleted here.
    CTableEditCtrl* grid;
    QStringList codecs{"PCMU", "PCMA", "G729"};
    int accepted = 0;

    GridDialog()
    {
        grid = new CTableEditCtrl(prompter, &dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(grid);
        // A default button that Enter would press if a key got through.
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        grid->Setup(true, true);
        grid->SetIndexColumn(true);
        grid->SetGridLines(true);
        grid->InsertColumn("Name", nullptr, 90, false, T::typeText);
        grid->InsertColumn("Port", nullptr, 60, false, T::typePositiveInteger, Qt::AlignRight);
        grid->InsertColumn("Secret", nullptr, 70, false, T::typePassword);
        grid->InsertColumn("Codec", &codecs, 70, false, T::typeOrderedList);
        grid->InsertColumn("State", nullptr, 60, true, T::typeText);
        grid->InsertColumn("Note", nullptr, 60, false, T::typeText, Qt::AlignLeft, false);
        // This puts Increment Remaining into the context menu of the Port column; the Name column,
        // left without it, does not offer the entry.
        grid->Model().SetColumnIncrement(1, true);
        grid->Model().AddRow({"Line 1", "5060", "s1", "PCMU", "up", "-"});
        // G723 is deliberately not among the codecs, so the choice editor has to cope with a cell
        // text outside its list.
        grid->Model().AddRow({"Line 2", "5062", "s2", "G723", "down", "-"});
        grid->Model().AddRow({"Line 3", "5064", "", "PCMA", "up", "-"});
        // Counts how often the dialog was accepted. A count of 0 proves that no Enter typed in a
        // cell reached the default button.
        QObject::connect(&dialog, &QDialog::accepted, [this] { ++accepted; });
        // The owner answers the end of an edit by focusing the grid.
        QObject::connect(grid, &CTableEditCtrl::EditEnded, grid, [this] { grid->setFocus(); });
        dialog.resize(560, 250);
        dialog.show();
        dialog.activateWindow();
        // Key sends to the widget with the focus, and there is none until the window is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Gives row and column of the current cell, or -1 for both when there is none.
    std::pair<int, int> Cell() const { return {grid->currentIndex().row(), grid->currentIndex().column()}; }
    // Null when the focus is on something other than a line edit, such as the grid itself or a
    // combo box.
    QLineEdit* Editor() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    // The key goes to whatever has the focus, so the same call drives the grid or an open editor.
    // Pending events are then processed, so a test sees the state after the key has taken full
    // effect.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), mods);
        QApplication::processEvents();
    }
};

struct MoveCase {
    std::pair<int, int> from;
    int key;
    Qt::KeyboardModifiers mods;
    std::pair<int, int> to;
};

TEST(GridDialog, KeysMoveBetweenSelectableCells)
{
    GridDialog d;
    // Column 4 is the last one that can be selected. Right and Tab go on from there to the start
    // of the next row. Left stops at column 0, while Shift+Tab goes back to column 4 of the row
    // above. Up and Down stay put at the edges of the grid.
    const MoveCase cases[] = {
        {{0, 0}, Qt::Key_Right, Qt::NoModifier, {0, 1}},
        {{0, 0}, Qt::Key_Left, Qt::NoModifier, {0, 0}},
        {{0, 0}, Qt::Key_Up, Qt::NoModifier, {0, 0}},
        {{0, 0}, Qt::Key_Return, Qt::NoModifier, {1, 0}},
        {{2, 0}, Qt::Key_Down, Qt::NoModifier, {2, 0}},
        {{0, 4}, Qt::Key_Tab, Qt::NoModifier, {1, 0}}, // skips the unselectable Note
        {{0, 4}, Qt::Key_Right, Qt::NoModifier, {1, 0}}, // past Note, the next row
        {{1, 0}, Qt::Key_Left, Qt::NoModifier, {1, 0}},
        {{1, 0}, Qt::Key_Backtab, Qt::ShiftModifier, {0, 4}},
        {{1, 2}, Qt::Key_Home, Qt::NoModifier, {1, 0}},
        {{1, 2}, Qt::Key_End, Qt::ControlModifier, {2, 4}},
        {{2, 3}, Qt::Key_Home, Qt::ControlModifier, {0, 0}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.first) + "," + std::to_string(c.from.second) + " key " +
                     std::to_string(c.key));
        // Selecting the start cell anew makes each case independent of where the last one ended.
        d.grid->SelectCell(c.from.first, c.from.second, false);
        // Without this check a failed selection could pass for a key that correctly does not move.
        ASSERT_EQ(d.Cell(), c.from);
        d.Key(c.key, c.mods);
        EXPECT_FALSE(d.grid->IsEditing());
        EXPECT_EQ(d.Cell(), c.to);
    }
    EXPECT_EQ(d.accepted, 0) << "Enter on a cell never closes the dialog";
    // Selecting the unselectable column passes on forwards, or backwards.
    d.grid->SelectCell(1, 5, false);
    // Column 5 is Note. Forwards the selection passes the end of row 1 and lands in row 2;
    // backwards it takes the neighbour in the same row.
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{2, 0}));
    d.grid->SelectCell(1, 5, true);
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{1, 4}));
}

TEST(GridDialog, EditorsCommitCancelAndKeepTheDialogOpen)
{
    GridDialog d;
    QSignalSpy selected(d.grid, &CTableEditCtrl::CellSelected);
    // A digit on a selected integer cell opens the editor with it; Enter
    // writes it and marks the cell.
    d.grid->SelectCell(0, 1, false);
    // At least one, because the test does not fix how many signals a single selection sends.
    EXPECT_GE(selected.count(), 1);
    d.Key(Qt::Key_5);
    ASSERT_TRUE(d.grid->IsEditing());
    ASSERT_NE(d.Editor(), nullptr);
    // The digit replaces the old 5060 instead of being added to it.
    EXPECT_EQ(d.Editor()->text(), "5");
    d.Key(Qt::Key_Return);
    EXPECT_FALSE(d.grid->IsEditing());
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{0, 1})) << "the edited cell stays selected";
    EXPECT_EQ(d.grid->Model().GetCellText(0, 1), "5");
    EXPECT_TRUE(d.grid->Model().IsCellModified(0, 1));
    EXPECT_EQ(d.accepted, 0);

    // Escape keeps the old text and the same cell.
    d.grid->SelectCell(1, 0, false);
    d.Key(Qt::Key_F2);
    ASSERT_TRUE(d.grid->IsEditing());
    QTest::keyClicks(d.Editor(), "zzz");
    d.Key(Qt::Key_Escape);
    EXPECT_FALSE(d.grid->IsEditing());
    EXPECT_EQ(d.grid->Model().GetCellText(1, 0), "Line 2");
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{1, 0}));
    EXPECT_TRUE(d.dialog.isVisible()) << "Escape in a cell never cancels the dialog";

    // Tab from an editor commits and selects the next cell without editing.
    d.Key(Qt::Key_F2);
    d.Editor()->setText("Trunk");
    d.Key(Qt::Key_Tab);
    EXPECT_FALSE(d.grid->IsEditing());
    EXPECT_EQ(d.grid->Model().GetCellText(1, 0), "Trunk");
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{1, 1}));

    // Opening and leaving a text cell unchanged marks nothing.
    d.grid->Model().ClearModifiedCells();
    d.grid->SelectCell(2, 0, false);
    d.Key(Qt::Key_F2);
    d.Key(Qt::Key_Return);
    EXPECT_TRUE(d.grid->Model().GetModifiedCells().empty());

    // Down from an editor commits and moves down; Shift+Tab moves back.
    d.grid->SelectCell(0, 1, false);
    d.Key(Qt::Key_F2);
    d.Editor()->setText("6000");
    d.Key(Qt::Key_Down);
    EXPECT_EQ(d.grid->Model().GetCellText(0, 1), "6000");
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{1, 1}));
    // The editor opens on the cell below the edited one, with its text unchanged, so Shift+Tab has
    // nothing to refuse and moves from column 1 to column 0.
    d.Key(Qt::Key_F2);
    d.Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(d.grid->IsEditing());
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{1, 0}));

    // A click on the column that cannot be selected leaves the selection.
    QTest::mouseClick(d.grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      d.grid->visualRect(d.grid->Model().index(2, 5)).center());
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{1, 0}));
    QTest::mouseClick(d.grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      d.grid->visualRect(d.grid->Model().index(2, 4)).center());
    // State is read-only but can be selected, unlike Note, so this click does move the selection.
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{2, 4}));

    // A key on a read-only cell opens nothing.
    d.grid->SelectCell(0, 4, false);
    d.Key(Qt::Key_A);
    EXPECT_FALSE(d.grid->IsEditing());
    EXPECT_EQ(d.grid->Model().GetCellText(0, 4), "up");
}

TEST(GridDialog, PasswordCellChangesOnlyWhenTyped)
{
    GridDialog d;
    // A key sequence on the password cell, the text that must be stored afterwards and whether the
    // cell must be marked.
    struct Case {
        const char* typed; // null: open and leave
        int leaveKey;
        const char* stored;
        bool modified;
    };
    // The cases share one cell and run in order. The first two must leave s1, the third stores
    // new, and the last types another text but escapes, so new must still be there.
    const Case cases[] = {
        {nullptr, Qt::Key_Return, "s1", false},
        {nullptr, Qt::Key_Tab, "s1", false},
        {"new", Qt::Key_Return, "new", true},
        {"other", Qt::Key_Escape, "new", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed ? c.typed : "(nothing)") + " " + std::to_string(c.leaveKey));
        // The third case marks the cell, and the fourth expects no mark, so the list is emptied
        // before each one.
        d.grid->Model().ClearModifiedCells();
        d.grid->SelectCell(0, 2, false);
        d.Key(Qt::Key_F2);
        ASSERT_NE(d.Editor(), nullptr);
        EXPECT_EQ(d.Editor()->text(), "") << "the stored password is never shown";
        EXPECT_EQ(d.Editor()->echoMode(), QLineEdit::Password);
        // Leaving the empty editor without typing means no change. It must not overwrite the
        // stored password with an empty one.
        if (c.typed != nullptr) {
            QTest::keyClicks(d.Editor(), c.typed);
        }
        d.Key(c.leaveKey);
        EXPECT_FALSE(d.grid->IsEditing());
        EXPECT_EQ(d.grid->Model().GetCellText(0, 2), c.stored);
        EXPECT_EQ(d.grid->Model().IsCellModified(0, 2), c.modified);
    }
}

TEST(GridDialog, RefusedNumberKeepsTheEditorOpen)
{
    GridDialog d;
    // Each text fails for a different reason: a signed zero, a hexadecimal form, a blank inside, a
    // negative value, one more than the upper limit of 4294967295, and a fraction.
    const char* refused[] = {"-0", "0x10", "4 2", "-5", "4294967296", "1.5"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        // The check below expects exactly one message, so those of the previous text must go
        // first.
        d.prompter.texts.clear();
        d.grid->SelectCell(1, 1, false);
        d.Key(Qt::Key_F2);
        ASSERT_NE(d.Editor(), nullptr);
        d.Editor()->setText(text);
        d.Key(Qt::Key_Return);
        EXPECT_EQ(d.prompter.texts, std::vector<std::string>{"Please enter a positive integer."});
        EXPECT_TRUE(d.grid->IsEditing());
        EXPECT_EQ(d.Cell(), (std::pair<int, int>{1, 1}));
        d.Key(Qt::Key_Tab);
        EXPECT_TRUE(d.grid->IsEditing()) << "Tab does not leave it either";
        // Escape drops the refused text, which restores 5062 and closes the editor, ready for the
        // next round.
        d.Key(Qt::Key_Escape);
        EXPECT_EQ(d.grid->Model().GetCellText(1, 1), "5062");
    }
    EXPECT_EQ(d.accepted, 0);

    // The owner's check before applying: message, cell selected, editor open.
    d.prompter.texts.clear();
    // The owner's write is not validated, so an invalid text can get into the grid without passing
    // through an editor. ValidateAllCells has to find it there.
    d.grid->Model().SetCellText(2, 1, "");
    EXPECT_FALSE(d.grid->ValidateAllCells());
    EXPECT_EQ(d.prompter.texts, std::vector<std::string>{"Please enter a positive integer."});
    EXPECT_EQ(d.Cell(), (std::pair<int, int>{2, 1}));
    EXPECT_TRUE(d.grid->IsEditing());
    d.Editor()->setText("7");
    d.Key(Qt::Key_Return);
    EXPECT_TRUE(d.grid->ValidateAllCells());
}

TEST(GridDialog, ChoiceCellOffersItsTextAndTheListInOrder)
{
    GridDialog d;
    d.grid->SelectCell(1, 3, false);
    d.Key(Qt::Key_F2);
    // A choice cell is edited with a combo box, so the focus widget is cast to that type and
    // Editor() would return null here.
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    EXPECT_EQ(items, QStringList({"PCMU", "PCMA", "G729", "G723"})) << "ordered list, the cell's text added";
    EXPECT_EQ(combo->currentText(), "G723");
    // Index 2 is G729, a choice from the list that differs from the cell's G723, so the commit has
    // to mark the cell.
    combo->setCurrentIndex(2);
    d.Key(Qt::Key_Return);
    EXPECT_EQ(d.grid->Model().GetCellText(1, 3), "G729");
    EXPECT_TRUE(d.grid->Model().IsCellModified(1, 3));
    EXPECT_EQ(d.accepted, 0);
}

TEST(GridDialog, ContextMenuByColumnAndCommandsOnTheSelectedCell)
{
    GridDialog d;
    // A missing menu gives an empty list, so the comparison fails with a readable message instead
    // of a crash.
    const auto entries = [](QMenu* menu) {
        QStringList texts;
        if (menu == nullptr) {
            return texts;
        }
        for (QAction* a : menu->actions()) {
            texts << a->text();
        }
        return texts;
    };
    // The menu belongs to the returned temporary, which lives until the end of the full
    // expression, so the raw pointer stays valid while the entries are read.
    EXPECT_EQ(entries(d.grid->BuildContextMenu(1).get()),
              QStringList({"Apply value to", "Apply row to", "Force set", "Increment Remaining"}));
    EXPECT_EQ(entries(d.grid->BuildContextMenu(0).get()), QStringList({"Apply value to", "Apply row to", "Force set"}));
    EXPECT_EQ(d.grid->BuildContextMenu(4), nullptr) << "no menu on a read-only column";

    d.grid->RemoveSelection();
    EXPECT_FALSE(d.grid->OnCommand(kCmdApplyValueAll)) << "nothing without a selected cell";
    d.grid->SelectCell(0, 1, false);
    // Starting from 5060, the two rows below become 5061 and 5062, replacing their own 5062 and
    // 5064.
    EXPECT_TRUE(d.grid->OnCommand(kCmdIncrementRemaining));
    EXPECT_EQ(d.grid->Model().GetCellText(1, 1), "5061");
    EXPECT_EQ(d.grid->Model().GetCellText(2, 1), "5062");
    d.grid->SelectCell(0, 0, false);
    EXPECT_TRUE(d.grid->OnCommand(kCmdApplyValueRemaining));
    EXPECT_EQ(d.grid->Model().GetCellText(2, 0), "Line 1");

    // Widths outlive the dialog for the next one of its kind.
    d.grid->setColumnWidth(0, 123);
    // The widths are stored under a name and not in the grid, so another grid can fetch them with
    // the same name.
    d.grid->SaveColumnWidths("test grid");
    GridDialog next;
    EXPECT_TRUE(next.grid->RestoreColumnWidths("test grid"));
    EXPECT_EQ(next.grid->columnWidth(0), 123);
    // An unknown name is reported with false.
    EXPECT_FALSE(next.grid->RestoreColumnWidths("never stored"));

    d.grid->SelectCell(1, 0, false);
    d.grid->Model().MarkCellModified(1, 0);
    SaveScreenshot(d.dialog, FW_SCREENSHOT_DIR, "controls_grid");
}

// Whatever width its owner gives a column, or the operator drags it to, its
// title (broken at blanks onto more lines) and every text its cells hold or
// can be given show whole: no word cut at an edge or shortened with dots.
TEST(GridWidths, TitlesAndCellTextsStayWholeAtAnyWidthGiven)
{
    // One column to lay out: its title, the width its owner asks for, the cell texts, the choices
    // if it has any, and whether grid lines are drawn.
    struct Case {
        const char* label;
        QString title;
        int width;
        QStringList cells;
        QStringList choices;
        bool lines;
    } cases[] = {
        {"a title wider than its column", "On incoming PSTN call", 40, {"Yes"}, {}, true},
        {"a long one-word title", "Identifier", 10, {"1"}, {}, false},
        {"a cell wider than its column", "#", 20, {"classic Subscriber Services", "2"}, {}, false},
        {"a cell with grid lines", "Port #", 30, {"G.711/G.726 Silence"}, {}, true},
        {"a choice wider than the value shown", "Mode", 30, {"No"}, {"No", "PSTN <=> Network"}, true},
    };
    for (const Case& c : cases) {
        CWithApplication app;
        CScriptedPrompter prompter;
        QDialog dialog;
        auto* grid = new CTableEditCtrl(prompter, &dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(grid);
        grid->Setup(true, false);
        grid->SetGridLines(c.lines);
        // An empty list is passed as null, which makes a plain text column. The pointer refers to
        // the case itself, which outlives the grid built in this round.
        grid->InsertColumn(c.title, c.choices.isEmpty() ? nullptr : &c.choices, c.width, false, T::typeText);
        grid->InsertColumn("Last", nullptr, 40, false, T::typeText);
        for (const QString& text : c.cells) {
            grid->Model().AddRow({text, "x"});
        }
        dialog.resize(300, 200);
        dialog.show();
        // Lets the posted layout and resize events run before anything is measured.
        QApplication::processEvents();
        // The helper returns the texts that do not show whole, so an empty list is the passing
        // result and a failure names them.
        EXPECT_EQ(gridwords::BrokenGridTexts(*grid), std::vector<std::string>{}) << c.label;
        // Each choice, once picked, shows whole too.
        for (const QString& choice : c.choices) {
            // Writes the choice as a finished edit without opening an editor. In the last case the
            // column must grow from the width for No to that for the longer choice.
            grid->Model().CommitEdit(0, 0, choice);
            EXPECT_EQ(gridwords::BrokenGridTexts(*grid), std::vector<std::string>{}) << c.label << " " << choice.toStdString();
        }
        // A width set later, kept from an earlier grid or dragged, is
        // widened back to what the texts need.
        grid->setColumnWidth(0, 5);
        EXPECT_EQ(gridwords::BrokenGridTexts(*grid), std::vector<std::string>{}) << c.label << " narrowed";
        // The width must be exactly what the texts need, so asking for 5 ends at that minimum and
        // not at some wider value.
        EXPECT_EQ(grid->columnWidth(0), grid->GetTextWidth(0)) << c.label;
        // A text changed later widens its column.
        grid->Model().SetCellText(0, 1, "a much longer text than before");
        EXPECT_EQ(gridwords::BrokenGridTexts(*grid), std::vector<std::string>{}) << c.label << " changed";
    }
}

} // namespace
