/*
 * Feeds intact and broken byte strings to utf8_valid and utf8_display, and checks that whatever is
 * displayed passes the validity test itself.
 */
#include "collection/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kvr {
namespace {

TEST(Utf8Text, BadBytesShowAsReplacementAndGoodTextStays) {
    const std::string r = "\xEF\xBF\xBD";
    // The e after \xFC is written as \x65 because a plain e would be read as a further hex digit
    // of the same escape.
    struct Case {
        std::string in;
        bool valid;
        std::string shown;
    } const cases[] = {
        {"Grüße 🎮.cue", true, "Grüße 🎮.cue"},
        {"Gr\xFC\x65.bin", false, "Gr" + r + "e.bin"},         // Latin-1 ü
        {"\xC3", false, r},                                     // cut-off sequence
        {"\xC0\xAF", false, r + r},                             // overlong "/"
        {"\xED\xA0\x80", false, r + r + r},                     // a surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},             // above U+10FFFF
        {"\xE2\x82", false, r + r},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(utf8_valid(c.in), c.valid);
        EXPECT_EQ(utf8_display(c.in), c.shown);
        EXPECT_TRUE(utf8_valid(utf8_display(c.in)));
    }
}

}  // namespace
}  // namespace kvr
