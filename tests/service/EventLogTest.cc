/*
 * Checks how event texts are built for the log. FormatEventMessage takes an event id, a count and
 * array of inserts, a line width and the string to fill. Width 0 keeps the text on one line, and a
 * positive width wraps it. Line breaks inside inserts are folded to blanks, the same folding that
 * OneLine does for text logged directly.
 */
#include "platform/service/SystemLog.h"
#include "server/runtime/NTEventLogSource.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(EventMessages, InsertFilledAndLongTextWrappedAtBlanks) {
    const char* port[] = {"16200"};
    std::string text;
    ASSERT_TRUE(CNTEventLogSource::FormatEventMessage(EVENT_TRAP_PORT_UNAVAILABLE, 1, port, 0, text));
    EXPECT_EQ(text, "Failed to start the Fleetwarden, Trap port listener is not availlable , Port:16200.");

    std::string wrapped;
    // The unwrapped text is 83 characters long, so a width of 80 forces a break.
    ASSERT_TRUE(CNTEventLogSource::FormatEventMessage(EVENT_TRAP_PORT_UNAVAILABLE, 1, port, 80, wrapped));
    ASSERT_NE(wrapped.find('\n'), std::string::npos);
    std::istringstream lines(wrapped);
    std::string line, joined;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 80u) << line;
        // Joining with one blank restores the text only if each break replaced exactly one blank
        // and no word was split.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, text);
}

TEST(EventMessages, InsertIsNeverTakenAsFormat) {
    // Holds both printf directives and an insert marker; expanding the result a second time would
    // change it.
    const char* name[] = {"%s %n %1 100%"};
    std::string text;
    ASSERT_TRUE(CNTEventLogSource::FormatEventMessage(EVENT_SERVICE_STARTED, 1, name, 80, text));
    EXPECT_EQ(text, "\"%s %n %1 100%\" started successfully.");
}

// A driver's text with its line breaks still makes one event line.
TEST(EventMessages, LineBreaksOfAnInsertAreFolded) {
    const char* reason[] = {"VxFleetwardenUserData: [unixODBC]could not connect to server:\r\n"
                            "\tConnection refused\n  Is the server running on that host?\n"};
    std::string text;
    ASSERT_TRUE(CNTEventLogSource::FormatEventMessage(EVENT_DATABASE_CONNECTION_LOST, 1, reason, 0, text));
    EXPECT_EQ(text, "Connection to the database lost, reconnecting: VxFleetwardenUserData: [unixODBC]could not "
                    "connect to server: Connection refused Is the server running on that host?");

    // The same for every text written to the log directly.
    const struct {
        const char* raw;
        const char* line;
    } cases[] = {
        {"a\nb", "a b"}, {"a\r\n\r\nb", "a b"}, {"a \nb", "a b"}, {"\ntext\n", "text"}, {"one line", "one line"},
        {"failed: refused\n\tIs the server running?", "failed: refused Is the server running?"},
        {"create in;\nError while executing", "create in; Error while executing"},
        {"a \r\n  b\n\nc\n", "a b c"},
        {"", ""},
    };
    // A break and the blanks around it become one blank, or nothing at either end: "a \r\n
    // b\n\nc\n" gives "a b c".
    for (const auto& c : cases) EXPECT_EQ(fw::service::OneLine(c.raw), c.line) << c.raw;
}

TEST(EventMessages, MissingInsertAndUnknownEvent) {
    std::string text;
    // A null array is accepted even with a count of 1.
    ASSERT_TRUE(CNTEventLogSource::FormatEventMessage(EVENT_DATABASE_UNAVAILABLE, 1, nullptr, 80, text));
    EXPECT_EQ(text, "Unable to open database");
    // The same string is passed again, so the call must replace its contents, not append. With no
    // insert given, the place after "ErrorCode:" stays empty.
    ASSERT_TRUE(CNTEventLogSource::FormatEventMessage(EVENT_STOP_FAILED, 0, nullptr, 80, text));
    EXPECT_EQ(text, "Failed to stop the service, ErrorCode:.");
    // An id without a message is reported by the return value.
    EXPECT_FALSE(CNTEventLogSource::FormatEventMessage(0x40000099u, 0, nullptr, 80, text));
}

} // namespace
