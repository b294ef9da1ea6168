// The codec activation arrangement without a server: which columns the
// supported tables give, at which page positions, and how many port rows.
#include <gtest/gtest.h>

#include "client/pages/CodecActivationTemplate.h"

namespace {

TEST(CodecColumns, EachCombinationOfTablesGivesItsColumnsPositionsAndPageWidth)
{
    struct Case {
        std::vector<bool> flags; // G711, G723G729, G726, G729
        int layout;
        int pageWidth;
        std::vector<std::pair<std::string, int>> columns; // title, tab
    } cases[] = {
        {{true, false, false, false}, 1, 35, {{"G.711 u-law (PCMU)", 6}, {"G.711 a-law (PCMA)", 20}}},
        {{true, true, false, false},
         2,
         52,
         {{"G.711 u-law (PCMU)", 6}, {"G.711 a-law (PCMA)", 20}, {"G.723.1", 34}, {"G.729 AB", 44}}},
        {{true, false, true, true},
         3,
         60,
         {{"G.711 u-law (PCMU)", 6},
          {"G.711 a-law (PCMA)", 13},
          {"G.729 AB", 20},
          {"G.726- 16kbps", 28},
          {"G.726- 24kbps", 36},
          {"G.726- 32kbps", 44},
          {"G.726- 40kbps", 52}}},
        {{true, true, true, false},
         4,
         60,
         {{"G.711 u-law (PCMU)", 6},
          {"G.711 a-law (PCMA)", 12},
          {"G.723.1", 18},
          {"G.729 AB", 28},
          {"G.726- 16kbps", 35},
          {"G.726- 24kbps", 41},
          {"G.726- 32kbps", 47},
          {"G.726- 40kbps", 53}}},
        // Combinations no arrangement was made for: every table still
        // shows, the G729 table taking the one G.729 AB column.
        {{true, false, false, true}, 2, 52, {{"G.711 u-law (PCMU)", 6}, {"G.711 a-law (PCMA)", 20}, {"G.729 AB", 44}}},
        {{true, true, true, true},
         4,
         60,
         {{"G.711 u-law (PCMU)", 6},
          {"G.711 a-law (PCMA)", 12},
          {"G.723.1", 18},
          {"G.729 AB", 28},
          {"G.726- 16kbps", 35},
          {"G.726- 24kbps", 41},
          {"G.726- 32kbps", 47},
          {"G.726- 40kbps", 53}}},
        {{false, false, false, true}, 2, 52, {{"G.729 AB", 44}}},
    };
    for (const Case& c : cases) {
        int layout = 0;
        int pageWidth = 0;
        const std::vector<SCodecColumn> columns = CodecColumns(c.flags, layout, pageWidth);
        std::vector<std::pair<std::string, int>> got;
        for (const SCodecColumn& column : columns) {
            got.emplace_back(column.title, column.tab);
        }
        const std::string trace = ::testing::PrintToString(c.flags);
        EXPECT_EQ(layout, c.layout) << trace;
        EXPECT_EQ(pageWidth, c.pageWidth) << trace;
        EXPECT_EQ(got, c.columns) << trace;
    }
    // With both G.729 tables the column is the G.723/G.729 table's; the G729
    // table serves only without it.
    int layout = 0;
    int width = 0;
    const auto all = CodecColumns({true, true, true, true}, layout, width);
    EXPECT_EQ(all[3].table, CCodecActivationTemplate::kG723G729);
    EXPECT_EQ(all[2].table, CCodecActivationTemplate::kG723G729);
    const auto alone = CodecColumns({true, false, true, true}, layout, width);
    EXPECT_EQ(alone[2].table, CCodecActivationTemplate::kG729);
}

TEST(CodecColumns, PortRowsAreTheLongestTableTheG729OneCountingOnlyAlone)
{
    struct Case {
        std::vector<bool> flags;
        std::vector<int> counts; // G711, G723G729, G726, G729
        int rows;
    } cases[] = {
        {{true, true, true, true}, {2, 4, 4, 2}, 4},
        {{true, false, false, true}, {2, 0, 0, 8}, 2},
        {{true, false, true, false}, {3, 9, 1, 0}, 3}, // an unsupported table's count is not looked at
        {{false, false, false, true}, {0, 0, 0, 3}, 3},
        {{false, false, false, false}, {4, 4, 4, 4}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodecRowCount(c.flags, c.counts.data()), c.rows) << ::testing::PrintToString(c.counts);
    }
}

} // namespace
