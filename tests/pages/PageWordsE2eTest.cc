// Every page of both demo unit types in the fonts at hand: no cell shows a
// word cut into pieces or dots instead of its text, in a window as wide as
// the client's and in one narrower than any page.
#include "tests/pages/PagesE2eFixture.h"

#include <QRegularExpression>

using namespace fwpages;

namespace {

TEST(PageDrawing, EveryPageKeepsItsWordsWhole)
{
    CPagesFixture f;
    for (const std::string unit : {"classic", "gen5"}) {
        std::vector<std::pair<std::string, QTreeWidgetItem*>> pages = {{"Overview", f.UnitItem(unit)->GetTreeItem()}};
        for (const std::string& label : f.ChildLabels(unit)) {
            CGroupItem* item = f.GroupItem(unit, label);
            ASSERT_NE(item, nullptr) << label;
            pages.emplace_back(label, item->GetTreeItem());
        }
        for (const auto& [label, treeItem] : pages) {
            f.tree->setCurrentItem(treeItem);
            for (const int width : {700, 200}) {
                CRecordingDevice device(width, 900);
                f.DrawCurrentPage(device);
                EXPECT_GT(device.PageRows().size(), 1u) << unit << " " << label;
                EXPECT_EQ(BrokenCells(device), std::vector<std::string>{}) << unit << " " << label << " " << width;
            }
            const QString name = QString::fromStdString("pages_words_" + unit + "_" + label)
                                     .replace(QRegularExpression("[^A-Za-z0-9_]"), "_");
            SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, name.toUtf8().constData());
        }
    }
}

} // namespace
