// Every Edit dialog of both demo unit types, and the dialogs they open, in
// the fonts at hand: no grid title or cell and no field shows its text cut
// off or with dots in place of a part of it.
#include "tests/pages/PagesE2eFixture.h"

#include <QApplication>
#include <QRegularExpression>

#include "tests/controls/GridWords.h"

using namespace fwpages;

namespace {

// Opens the dialogs a group dialog leads to: a row of each grid selected
// first, for the buttons that act on one; never the target units.
void OpenSubDialogs(QDialog& dialog)
{
    for (CTableEditCtrl* grid : dialog.findChildren<CTableEditCtrl*>()) {
        if (grid->isVisible() && grid->Model().GetRowCount() > 0) {
            grid->SelectCell(0, 0, false);
        }
    }
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isVisible() && button->isEnabled() && button->text().endsWith("...") &&
            !button->text().contains("arget")) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
}

// Runs the item's Edit: each dialog it opens, and each one that dialog
// opens, is checked and its picture kept, then cancelled.
void CheckEditDialogs(CPagesFixture& f, CGroupItem& item, const std::string& unit)
{
    const std::string label = item.GetLabel();
    int depth = 0;
    std::vector<std::string> opened;
    f.script = [&](QDialog& dialog) {
        dialog.show();
        QApplication::processEvents();
        const std::string name = unit + " " + label + " " + dialog.windowTitle().toStdString();
        opened.push_back(name);
        int grids = 0;
        for (CTableEditCtrl* grid : dialog.findChildren<CTableEditCtrl*>()) {
            if (grid->isVisible()) {
                ++grids;
                EXPECT_EQ(gridwords::BrokenGridTexts(*grid), std::vector<std::string>{}) << name << " grid " << grids;
            }
        }
        EXPECT_EQ(gridwords::CutLineEdits(dialog), std::vector<std::string>{}) << name;
        const QString shot =
            QString::fromStdString("dialog_words_" + name).replace(QRegularExpression("[^A-Za-z0-9_]"), "_");
        SaveScreenshot(dialog, FW_SCREENSHOT_DIR, shot.toUtf8().constData());
        if (depth++ == 0) {
            OpenSubDialogs(dialog);
        }
        --depth;
        return static_cast<int>(QDialog::Rejected);
    };
    item.OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_FALSE(opened.empty()) << unit << " " << label;
    f.script = nullptr;
}

TEST(DialogDrawing, EveryEditDialogKeepsItsWordsWhole)
{
    CPagesFixture f;
    for (const std::string unit : {"classic", "gen5"}) {
        for (CGroupItem* item : f.AllGroupItems(unit)) {
            CheckEditDialogs(f, *item, unit);
        }
    }
    // The classic SIP dialog, which a classic type without the ALG opens,
    // with its user agents' credentials text.
    CSipTemplate* sip = ClassicSipDialogItem(f);
    ASSERT_NE(sip, nullptr);
    CheckEditDialogs(f, *sip, "classic without ALG");
}

} // namespace
