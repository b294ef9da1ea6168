#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/RecordSet.h"
#include "tests/fixtures/db/TestDataSources.h"

// A test on fresh data sources of the suite's engine, with a direct
// connection to each for setting rows up and checking what was stored.
class DbTest : public ::testing::Test {
protected:
    using Value = std::variant<int32_t, std::string>;

    void SetUp() override {
        CTableCatalogRecordSet::s_createWait = std::chrono::milliseconds(0);
        m_sources = std::make_unique<fw::test::CTestDataSources>();
    }
    void TearDown() override { m_sources.reset(); }

    static const char* App() { return fw::db::kAppDataSourceName; }
    static const char* User() { return fw::db::kUserDataSourceName; }

    // Runs one statement with bound values.
    static void Exec(const char* dataSource, const std::string& sql, const std::vector<Value>& values = {}) {
        CDatabase database;
        database.Open(dataSource);
        CStatement statement(database);
        statement.Prepare(sql);
        Bind(statement, values);
        statement.Execute();
    }

    // The first column of every row a query returns, as text.
    static std::vector<std::string> Column(const char* dataSource, const std::string& sql,
                                           const std::vector<Value>& values = {}) {
        CDatabase database;
        database.Open(dataSource);
        CStatement statement(database);
        statement.Prepare(sql);
        Bind(statement, values);
        statement.Execute();
        std::vector<std::string> rows;
        while (statement.Fetch()) rows.push_back(statement.GetText(1));
        return rows;
    }

    static int Count(const char* dataSource, const std::string& table) {
        return std::stoi(Column(dataSource, "SELECT COUNT(*) FROM \"" + table + "\"").at(0));
    }

    // Holds every UNIT_COLLECTION row in an open write transaction of its
    // own connection until Release (which rolls back, so the rows stay as
    // they were): a writer that comes meanwhile waits in the database.
    class CUnitRowsHeld {
    public:
        CUnitRowsHeld() {
            m_database.Open(User());
            m_database.BeginTrans();
            m_database.ExecuteSQL("UPDATE \"UNIT_COLLECTION\" SET \"DISPLAY_NAME\" = \"DISPLAY_NAME\"");
        }
        ~CUnitRowsHeld() { Release(); }
        void Release() {
            if (m_database.InTransaction()) m_database.Rollback();
        }

    private:
        CDatabase m_database;
    };

    fw::db::EDbEngine Engine() const { return m_sources->Engine(); }
    const std::string& RootPath() const { return m_sources->Root().Path(); }

private:
    static void Bind(CStatement& statement, const std::vector<Value>& values) {
        for (const Value& value : values) {
            if (const int32_t* number = std::get_if<int32_t>(&value)) statement.BindLong(*number);
            else statement.BindText(std::get<std::string>(value));
        }
    }

    std::unique_ptr<fw::test::CTestDataSources> m_sources;
};
