#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

TEST(TextEncoding, CodePageBytesBecomeTheirCharactersInUtf8) {
    const struct {
        std::string bytes, utf8;
    } cases[] = {
        {"plain 1.5\r\n", "plain 1.5\r\n"},
        {"Soci\xE9t\xE9", "Soci\xC3\xA9t\xC3\xA9"},
        {"\xB0", "\xC2\xB0"},     // degree sign
        {"\xD8", "\xC3\x98"},     // the reports' phase sign
        {"\x80", "\xE2\x82\xAC"}, // euro sign: the code page's own upper table, not Latin-1
        {"\x8A", "\xC5\xA0"},     // S caron
        {"\x99", "\xE2\x84\xA2"}, // trade mark sign
        {"\x9F", "\xC5\xB8"},     // Y diaeresis
        {"\xA0", "\xC2\xA0"},     // from here on the code page equals Latin-1
        {"\xFF", "\xC3\xBF"},
        // The five unassigned bytes are the control characters of their own numbers.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codePageToUtf8(c.bytes), c.utf8) << c.bytes;
        EXPECT_EQ(utf8ToCodePage(c.utf8), c.bytes) << c.utf8;
    }
}

TEST(TextEncoding, EveryByteGoesToUtf8AndBackToItself) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = codePageToUtf8(all);
    EXPECT_TRUE(isUtf8(utf8));
    EXPECT_EQ(utf8ToCodePage(utf8), all);
    EXPECT_EQ(firstUnstorableCharacter(utf8), "");
    // 256 distinct characters: no two bytes share one.
    for (int b = 0x80; b < 256; ++b)
        for (int c = b + 1; c < 256; ++c)
            ASSERT_NE(codePageCharacter(static_cast<unsigned char>(b)),
                      codePageCharacter(static_cast<unsigned char>(c)))
                << b << " " << c;
}

TEST(TextEncoding, CharactersOutsideTheCodePageAreRefusedAndNamed) {
    const struct {
        std::string utf8, unstorable;
    } cases[] = {
        {"Stra\xC3\x9F"
         "e \xE2\x9C\x93 ok",
         "\xE2\x9C\x93"},                         // check mark, after a storable sharp s
        {"\xC4\x80", "\xC4\x80"},                 // A macron, just past Latin-1
        {"x\xC2\x80", "\xC2\x80"},                // U+0080: its byte is the euro sign
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, // outside the basic plane
        {"Soci\xE9t\xE9", "\xE9"},                // code-page bytes are not UTF-8
        {"\xC3", "\xC3"},                         // cut short
        {"\xC0\x80", "\xC0"},                     // overlong
        {"\xED\xA0\x80", "\xED"},                 // surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToCodePage(c.utf8), std::nullopt) << c.utf8;
        EXPECT_EQ(firstUnstorableCharacter(c.utf8), c.unstorable) << c.utf8;
    }
    for (const char* s :
         {"\xB0", "M\xFCller", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF5\x80\x80\x80"})
        EXPECT_FALSE(isUtf8(s)) << s;
    EXPECT_TRUE(isUtf8("M\xC3\xBCller \xF0\x9F\x98\x80"));
}

TEST(TextEncoding, FileNamesShowAsUtf8WhenTheyAreAndThroughTheCodePageWhenNot) {
    EXPECT_EQ(fileNameToUtf8("M\xC3\xBCller.tst-lumo"), "M\xC3\xBCller.tst-lumo");
    EXPECT_EQ(fileNameToUtf8("M\xFCller \x80.tst-lumo"), "M\xC3\xBCller \xE2\x82\xAC.tst-lumo");
    EXPECT_EQ(utf8ToCodePage(fileNameToUtf8("x\xE9\xFF\xFE\x81")), "x\xE9\xFF\xFE\x81");
}

} // namespace
} // namespace lumo
