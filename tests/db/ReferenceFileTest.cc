/*
 * Checks how a text file of INSERT statements is loaded into the reference tables of the
 * application database. Small builders produce the lines, Write puts them in a file under the
 * test's root, and the tables are queried after the load. Two rules run through the tests: a file
 * is taken whole or not at all, and existing rows give way only when replacement is asked for, and
 * then only those of the owners named in the file.
 */
#include "tests/db/DbTestSupport.h"

#include <fstream>

#include "platform/protect/Protect.h"
#include "server/db/DbText.h"

namespace {

// Reference files as an administrator is given them: one INSERT per line.
class ReferenceFile : public DbTest {
protected:
    // Each element becomes one line of the file, so the second element is the one that an error
    // message calls ":2:". A file of the same name is overwritten.
    std::string Write(const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = RootPath() + "/" + name;
        std::ofstream out(path);
        for (const std::string& line : lines) out << line << "\n";
        return path;
    }
    // The name goes into the statement as it is, so a caller must double any apostrophe itself, as
    // in O''Neil.
    static std::string Product(int id, const std::string& name) {
        return "INSERT INTO \"PRODUCT_IDENTITY\" (\"PRODUCT_ID\", \"PRODUCT_NAME\", \"PRODUCT_Type\") VALUES (" +
               std::to_string(id) + ", '" + name + "', 1);";
    }
    static std::string View(int unit, const std::string& rule, int item) {
        return "INSERT INTO \"SNMP_ABSTRACTION_UNIT_VIEW\" (\"UNIT_ID\", \"INDEX_RULE\", \"SNMP_ABSTRACTION_ITEM_ID\") "
               "VALUES (" + std::to_string(unit) + ", '" + rule + "', " + std::to_string(item) + ");";
    }
    std::vector<std::string> Products() {
        return Column(App(), "SELECT \"PRODUCT_NAME\" FROM \"PRODUCT_IDENTITY\" ORDER BY \"PRODUCT_ID\"");
    }
    // Sorted by unit and then by item, so the expected lists do not depend on the order of
    // insertion.
    std::vector<std::string> Views() {
        return Column(App(), "SELECT \"INDEX_RULE\" FROM \"SNMP_ABSTRACTION_UNIT_VIEW\" ORDER BY \"UNIT_ID\", "
                             "\"SNMP_ABSTRACTION_ITEM_ID\"");
    }
    bool Load(const std::string& path, bool replace, std::string& error) {
        return fw::db::LoadReferenceFile(App(), path, replace, error);
    }
};

TEST_F(ReferenceFile, RowsLoadWithCommentsQuotesAndProtectedSecrets) {
    // The comment, the blank line and the spaces around the last statement must all be tolerated;
    // only the three INSERT lines count as rows.
    const std::string path = Write("field.sql", {
        "-- Reference rows of a field gateway model.",
        "",
        Product(7, "O''Neil gateway"),
        "INSERT INTO \"SNMP_PREF_GENERAL\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\", \"COMMUNITY_NAME\") "
        "VALUES (7, 161, 'protect:field-secret');",
        "  " + View(7, "[x+1,4]", 3) + "  ",
    });
    std::string error;
    fw::db::CReferenceLoad load;
    ASSERT_TRUE(fw::db::LoadReferenceFile(App(), path, false, error, &load)) << error;
    EXPECT_EQ(load.path, path);
    EXPECT_EQ(load.rowsPerTable, (std::vector<std::pair<std::string, size_t>>{
                                     {"PRODUCT_IDENTITY", 1}, {"SNMP_PREF_GENERAL", 1}, {"SNMP_ABSTRACTION_UNIT_VIEW", 1}}));
    EXPECT_EQ(load.replacedRows, 0u);
    EXPECT_EQ(Products(), std::vector<std::string>{"O'Neil gateway"});
    EXPECT_EQ(Views(), std::vector<std::string>{"[x+1,4]"});
    // at() throws when no row came back, which fails the test instead of reading past the end.
    const std::string stored =
        Column(App(), "SELECT \"COMMUNITY_NAME\" FROM \"SNMP_PREF_GENERAL\" WHERE \"SNMP_PREF_ID\" = 7").at(0);
    EXPECT_TRUE(fw::protect::IsProtected(stored)) << "the secret is stored in clear";
    // The "protect:" mark is an instruction to the loader and not part of the value: what comes
    // back is the text after it.
    EXPECT_EQ(RevealColumnValue("COMMUNITY_NAME", stored), "field-secret");
}

// Every bad file is refused whole: what came before the fault is not kept.
TEST_F(ReferenceFile, ABadFileChangesNothing) {
    Exec(App(), "INSERT INTO \"PRODUCT_IDENTITY\" (\"PRODUCT_ID\", \"PRODUCT_NAME\") VALUES (1, 'Existing')");
    Exec(App(), "INSERT INTO \"SNMP_ABSTRACTION_UNIT_VIEW\" (\"UNIT_ID\", \"INDEX_RULE\", \"SNMP_ABSTRACTION_ITEM_ID\") "
                "VALUES (1, 'kept', 1)");
    // This valid row comes first in each case, so there is something to undo when the second line
    // fails.
    const std::string good = Product(5, "New");
    // Each reason is matched as a part of the message. The added view has a new item, 2, but its
    // unit 1 already has a row: without replacement the conflict is judged by owner, not only by
    // equal keys.
    const struct {
        const char* what;
        std::vector<std::string> lines;
        const char* why;
    } cases[] = {
        {"a statement that is not an INSERT", {good, "DROP TABLE \"PRODUCT_IDENTITY\";"}, ":2: not an INSERT"},
        {"an expression for a value", {good, "INSERT INTO \"MIB_MODULE\" (\"MIB_MODULE_ID\") VALUES (1+1);"},
         "not an INSERT"},
        {"a second statement on the line", {good, Product(6, "x") + " DELETE FROM \"MIB_MODULE\";"}, "not an INSERT"},
        {"an unterminated text", {good, "INSERT INTO \"MIB_MODULE\" (\"MODULE_NAME\") VALUES ('open);"},
         "not an INSERT"},
        {"fewer values than columns", {good, "INSERT INTO \"MIB_MODULE\" (\"MIB_MODULE_ID\", \"MODULE_NAME\") VALUES (3);"},
         "not an INSERT"},
        {"an operator table", {good, "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\") VALUES ('02005EA1B2C3');"},
         "not a reference table"},
        {"a column the table lacks", {good, "INSERT INTO \"MIB_MODULE\" (\"NO_SUCH_COLUMN\") VALUES (1);"}, ":2: "},
        {"a row over an existing one", {good, Product(1, "Replacement")}, "already holds rows"},
        {"a row of an owner that has rows", {good, View(1, "added", 2)}, "already holds rows"},
        {"a key twice in the file", {good, Product(5, "Twice")}, ":2: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Load(Write("bad.sql", c.lines), false, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // Neither "New" from the first line nor any change to the existing rows may show.
        EXPECT_EQ(Products(), std::vector<std::string>{"Existing"});
        EXPECT_EQ(Views(), std::vector<std::string>{"kept"});
    }
    std::string error;
    EXPECT_FALSE(Load(RootPath() + "/missing.sql", false, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST_F(ReferenceFile, ReplaceSwapsTheRowsOfTheFilesOwnersOnly) {
    std::string error;
    ASSERT_TRUE(Load(Write("first.sql", {Product(1, "First"), Product(2, "Other"), View(1, "a", 1), View(1, "b", 2),
                                         View(2, "other view", 1)}),
                     false, error))
        << error;
    // The file names product 1 and unit 1 only, so product 2 and the view of unit 2 must survive
    // the replacement.
    const std::string second = Write("second.sql", {Product(1, "Second"), View(1, "c", 3)});
    EXPECT_FALSE(Load(second, false, error)) << "rows loaded over existing ones without --replace";
    fw::db::CReferenceLoad load;
    ASSERT_TRUE(fw::db::LoadReferenceFile(App(), second, true, error, &load)) << error;
    EXPECT_EQ(load.rowsPerTable,
              (std::vector<std::pair<std::string, size_t>>{{"PRODUCT_IDENTITY", 1}, {"SNMP_ABSTRACTION_UNIT_VIEW", 1}}));
    EXPECT_EQ(load.replacedRows, 3u);  // product 1 and its two views
    EXPECT_EQ(Products(), (std::vector<std::string>{"Second", "Other"}));
    // Both views of unit 1 are gone although the file brings just one, with another item number:
    // an owner's rows are swapped as a set, not matched one by one.
    EXPECT_EQ(Views(), (std::vector<std::string>{"c", "other view"}));

    // A refused replacement deletes nothing either.
    EXPECT_FALSE(Load(Write("broken.sql", {Product(1, "Third"), "INSERT INTO \"MIB_MODULE\" (\"NOPE\") VALUES (1);"}),
                      true, error));
    // The first line alone would have turned "Second" into "Third"; the unknown column on the next
    // line takes that back too.
    EXPECT_EQ(Products(), (std::vector<std::string>{"Second", "Other"}));
}

} // namespace
