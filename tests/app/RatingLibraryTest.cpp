/*
 * Checks that CT ratings, keyed by manufacturer and serial number, survive the trip through their
 * JSON file and are found again from a record's fields. The file tests share a pattern: one
 * library loads, sets and saves, then a second one on the same path loads, so what it finds can
 * only have come from disk. Loading comes first because a save is refused when an existing file
 * was not read or could not be understood. Files live in a temporary folder made for each test,
 * and the default path is tested through guarded environment variables.
 */
#include "app/settings/RatingLibrary.h"
#include "core/AtomicFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for the scope.
class EnvGuard {
  public:
    // The old value is copied into a string before the change, since the pointer from getenv may
    // not survive setenv or unsetenv. A null value unsets the variable, while "" sets it to an
    // empty text; the path test needs both cases.
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that did not exist before is removed again, not left behind as an empty one.
    // Guards on the same name can nest, because destructors run in reverse order and each puts
    // back what it found.
    ~EnvGuard() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the guard; the callers pass string
    // literals.
    const char* name_;
    // No value means the variable was unset, which is different from a saved empty string.
    std::optional<std::string> saved_;
};

// The parse result is dereferenced unchecked, so cls must be a valid class text. The other fields
// keep their defaults, which is what the tests of unset values rely on.
CtRating rating(const char* cls) {
    CtRating r;
    r.ctClass = *parseCtClass(cls).ctClass;
    return r;
}

// Fills in only the two fields that make up the key. The bytes are taken as given, so letters
// beyond ASCII must be passed in the record's code page.
luTest recordOf(const char* manufacturer, const char* serial) {
    luTest r;
    r.manufacturer = manufacturer;
    r.serialnumber = serial;
    return r;
}

TEST(RatingLibrary, LivesUnderTheUsersDataFolder) {
    // Stays in force for the whole test, so the fallback path below does not depend on the
    // machine's own HOME.
    EnvGuard home("HOME", "/home/tester");
    {
        // With both variables set, XDG_DATA_HOME wins. The block ends this guard before the loop
        // sets the variable again.
        EnvGuard xdg("XDG_DATA_HOME", "/data/tester");
        EXPECT_EQ(RatingLibrary::defaultPath(), "/data/tester/lumo/ct-ratings.json");
    }
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce. Unset, empty and relative values all lead to the folder under HOME.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        EnvGuard xdg("XDG_DATA_HOME", unusable);
        EXPECT_EQ(RatingLibrary::defaultPath(), "/home/tester/.local/share/lumo/ct-ratings.json")
            << (unusable ? unusable : "(unset)");
    }
    EnvGuard noHome("HOME", nullptr);
    EnvGuard xdg("XDG_DATA_HOME", nullptr);
    // With neither variable there is no path at all, and load reports that instead of taking it
    // for a file that does not exist yet.
    EXPECT_EQ(RatingLibrary::defaultPath(), "");
    RatingLibrary nowhere;
    EXPECT_FALSE(nowhere.load());
    EXPECT_NE(nowhere.error().find("neither XDG_DATA_HOME nor HOME"), std::string::npos);
}

TEST(RatingLibrary, SetShowClearThroughTheFile) {
    test::TempDir dir;
    const std::string path = (dir.path() / "data" / "lumo" / "ct-ratings.json").string();
    {
        RatingLibrary lib(path);
        ASSERT_TRUE(lib.load()) << lib.error(); // no file yet: an empty library
        EXPECT_TRUE(lib.entries().empty());
        CtRating r = rating("C400");
        r.fullTap = "X1-X5";
        r.ratedSecondaryAmps = 5;
        r.rctOhms = {{"X1-X5", 0.30}, {"X1-X3", 0.15}};
        r.ratioTolerancePercent = 0.5;
        r.kneeTolerancePercent = 15;
        ASSERT_TRUE(lib.set("ACME", "SN-1", r)) << lib.error();
        ASSERT_TRUE(lib.set("ACME", "SN-2", rating("PX Ek=400 Ie=0.05 Rct=0.6")));
        ASSERT_TRUE(lib.save()) << lib.error(); // creates data/lumo
    }
    RatingLibrary lib(path);
    ASSERT_TRUE(lib.load()) << lib.error();
    ASSERT_EQ(lib.entries().size(), 2u);
    const auto r = lib.find("ACME", "SN-1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ctClass.text, "C400");
    EXPECT_EQ(r->ctClass.voltage, 400);
    EXPECT_EQ(r->fullTap, "X1-X5");
    EXPECT_EQ(r->ratedSecondaryAmps, 5.0);
    // Compares the doubles exactly, so the numbers in the file need enough digits to read back as
    // the same values.
    EXPECT_EQ(r->rctOhms, (std::map<std::string, double>{{"X1-X5", 0.30}, {"X1-X3", 0.15}}));
    EXPECT_EQ(r->ratioTolerancePercent, 0.5);
    EXPECT_EQ(r->kneeTolerancePercent, 15.0);
    // What was not set stays unset, so the defaults keep applying.
    const auto px = lib.find("ACME", "SN-2");
    ASSERT_TRUE(px);
    // This 0.6 comes out of the class text, not from rctOhms.
    EXPECT_EQ(px->ctClass.ratedRct, 0.6);
    EXPECT_EQ(px->fullTap, "");
    EXPECT_FALSE(px->ratedSecondaryAmps);
    EXPECT_FALSE(px->ratioTolerancePercent);
    // The accessor supplies the default of 0.25 while the field itself stays empty.
    EXPECT_EQ(px->ratioTolerance(), 0.25);

    // Set again replaces; clear removes; both reach the file.
    ASSERT_TRUE(lib.set("ACME", "SN-1", rating("C800")));
    ASSERT_TRUE(lib.clear("ACME", "SN-2"));
    // The first clear already removed the entry, so the second fails with a message. That failure
    // does not block the save below.
    EXPECT_FALSE(lib.clear("ACME", "SN-2"));
    EXPECT_EQ(lib.error(), "No CT rating is kept for manufacturer \"ACME\", serial number "
                           "\"SN-2\".");
    ASSERT_TRUE(lib.save());
    RatingLibrary again(path);
    ASSERT_TRUE(again.load());
    ASSERT_EQ(again.entries().size(), 1u);
    EXPECT_EQ(again.find("ACME", "SN-1")->ctClass.text, "C800");
    EXPECT_FALSE(again.find("ACME", "SN-2"));
}

// Keys are the records' code-page texts, UTF-8 in the file. A key the code page cannot hold
// (typed in before keys followed it) matches no record but is kept, so a save loses nothing.
TEST(RatingLibrary, KeysAreTheRecordsCodePageTextsAndOthersAreKept) {
    test::TempDir dir;
    const std::string path = dir.file("ct-ratings.json");
    ASSERT_TRUE(writeFileAtomic(path, R"({"version": 1, "ratings": [
        {"manufacturer": "M\u00fcller", "serial": "7", "class": "C400"},
        {"manufacturer": "\u0141ukasz", "serial": "9", "class": "C800"}]})"));
    RatingLibrary lib(path);
    ASSERT_TRUE(lib.load()) << lib.error();
    ASSERT_EQ(lib.entries().size(), 2u);
    EXPECT_EQ(lib.findFor(recordOf("M\xFC"
                                   "ller",
                                   "7"))
                  .rating->ctClass.text,
              "C400");
    // The UTF-8 bytes of the kept key, read as a record's code-page text, are other letters.
    EXPECT_FALSE(lib.find("\xC5\x81ukasz", "9"));
    ASSERT_TRUE(lib.set("ACME", "1", rating("C200")));
    ASSERT_TRUE(lib.save()) << lib.error();
    const std::string written = *readWholeFile(path);
    // The key is the single byte FC in memory but the two bytes C3 BC in the file, so saving has
    // to convert it back to UTF-8.
    EXPECT_NE(written.find("\"M\xC3\xBCller\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"\xC5\x81ukasz\""), std::string::npos) << written;
    RatingLibrary again(path);
    ASSERT_TRUE(again.load()) << again.error();
    // The two loaded ratings plus the one set here; the unmatched key still counts.
    EXPECT_EQ(again.entries().size(), 3u);
}

TEST(RatingLibrary, EveryRecordOfTheSameCtFindsItsRating) {
    test::TempDir dir;
    RatingLibrary lib(dir.file("ct-ratings.json"));
    ASSERT_TRUE(lib.load());
    // Set from typed keys; the device pads its fields with spaces.
    ASSERT_TRUE(lib.set(" ACME ", "SN-1", rating("C400")));
    // The padding is trimmed when the key is stored, not just when it is compared.
    EXPECT_EQ(lib.entries()[0].manufacturer, "ACME");
    // Code-page bytes, as records hold them: "\xC9" is É, "\xE9" é.
    ASSERT_TRUE(lib.set("\xC9mile M\xFCller", "EM 7", rating("C200")));
    // Other cases, blanks and dashes: the same CT.
    for (const auto& [manufacturer, serial, cls] :
         {std::tuple{"ACME", "SN-1", "C400"}, std::tuple{"ACME               ", "SN-1    ", "C400"},
          std::tuple{"acme", "sn1", "C400"}, std::tuple{"Ac me", "S-N 1", "C400"},
          std::tuple{"\xC9MILE M\xDCLLER", "em-7", "C200"},
          std::tuple{"\xE9mile m\xFCller", "EM7", "C200"}}) {
        const RatingLookup found = lib.findFor(recordOf(manufacturer, serial));
        ASSERT_TRUE(found.rating) << manufacturer << " " << serial << ": " << found.message;
        EXPECT_EQ(found.rating->ctClass.text, cls) << manufacturer << " " << serial;
    }
    // Another serial number or manufacturer is another CT, and setting it again replaces it.
    const RatingLookup other = lib.findFor(recordOf("ACME", "SN-10"));
    // Keys are compared whole: "SN-10" does not match on its beginning "SN-1".
    EXPECT_FALSE(other.rating);
    EXPECT_EQ(other.message,
              "No CT rating is kept for manufacturer \"ACME\", serial number \"SN-10\".");
    EXPECT_FALSE(lib.find("Other", "SN-1"));
    // Case is ignored but accents are not, so E does not stand for É, nor u for ü.
    EXPECT_FALSE(lib.find("Emile Muller", "EM7"));
    // "acme" with "SN 1" is the same key as "ACME" with "SN-1", so the count stays at 2 and the
    // class changes from C400 to C800.
    ASSERT_TRUE(lib.set("acme", "SN 1", rating("C800")));
    EXPECT_EQ(lib.entries().size(), 2u);
    EXPECT_EQ(lib.find("ACME", "SN-1")->ctClass.text, "C800");
}

TEST(RatingLibrary, NoSerialNumberMeansNoRating) {
    test::TempDir dir;
    RatingLibrary lib(dir.file("ct-ratings.json"));
    ASSERT_TRUE(lib.load());
    ASSERT_TRUE(lib.set("ACME", "SN-1", rating("C400")));
    // Four spaces trim to nothing. Without this rule, records with a blank serial number would all
    // share one rating per manufacturer.
    const RatingLookup blank = lib.findFor(recordOf("ACME", "    "));
    EXPECT_FALSE(blank.rating);
    EXPECT_EQ(blank.message, kNoSerialMessage);
    EXPECT_FALSE(lib.set("ACME", "   ", rating("C400")));
    EXPECT_EQ(lib.error(), kNoSerialMessage);
    EXPECT_FALSE(lib.find("ACME", ""));
    EXPECT_EQ(lib.entries().size(), 1u);
}

TEST(RatingLibrary, RefusesARatingWithAProblem) {
    test::TempDir dir;
    RatingLibrary lib(dir.file("ct-ratings.json"));
    ASSERT_TRUE(lib.load());
    CtRating r = rating("C400");
    r.fullTap = "X1-X9";
    // The rating is checked before it is stored, so a refused one leaves the library unchanged.
    EXPECT_FALSE(lib.set("ACME", "SN-1", r));
    EXPECT_NE(lib.error().find("\"X1-X9\" is not a tap name"), std::string::npos) << lib.error();
    EXPECT_TRUE(lib.entries().empty());
}

TEST(RatingLibrary, DamagedFileIsNamedAndNeverOverwritten) {
    test::TempDir dir;
    const std::string path = dir.file("ct-ratings.json");
    // Pairs a file's content with a piece of the message that load must give for it.
    const struct {
        const char* content;
        const char* says;
    } cases[] = {
        {"{\"version\": 1, \"ratings\": [", "parse error"},
        {"[]", "it is not a JSON object"},
        {"{\"ratings\": []}", "the file has no \"version\""},
        {"{\"version\": 1, \"ratings\": {}}", "\"ratings\" is not a list"},
        {"{\"version\": 1, \"ratings\": [{\"manufacturer\": \"A\", \"serial\": \"1\"}]}",
         "rating 1 (manufacturer \"A\", serial number \"1\") has no \"class\""},
        {"{\"version\": 1, \"ratings\": [{\"manufacturer\": \"A\", \"serial\": \"1\", "
         "\"class\": \"C4x\"}]}",
         "CT class \"C4x\""},
        {"{\"version\": 1, \"ratings\": [{\"manufacturer\": \"A\", \"serial\": \" \", "
         "\"class\": \"C400\"}]}",
         "rating 1 has a blank serial number"},
        {"{\"version\": 1, \"ratings\": [{\"manufacturer\": \"A\", \"serial\": \"1\", "
         "\"class\": \"C400\", \"rct\": {\"X1-X5\": \"0.3\"}}]}",
         "Rct of X1-X5 is not a number"},
        {"{\"version\": 1, \"ratings\": [{\"manufacturer\": \"A\", \"serial\": \"1\", "
         "\"class\": \"C400\", \"fullTap\": \"X9\"}]}",
         "\"X9\" is not a tap name"},
        {"{\"version\": 1, \"ratings\": [{\"manufacturer\": \"A\", \"serial\": \"1\", "
         "\"class\": \"C400\"}, {\"manufacturer\": \"A \", \"serial\": \"1\", \"class\": "
         "\"C800\"}]}",
         "two ratings for manufacturer \"A\", serial number \"1\""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFileAtomic(path, c.content));
        RatingLibrary lib(path);
        EXPECT_FALSE(lib.load()) << c.content;
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with this text.
        EXPECT_EQ(lib.error().rfind("The CT rating library " + path + " is damaged (", 0), 0u)
            << lib.error();
        EXPECT_NE(lib.error().find(c.says), std::string::npos) << lib.error();
        // One bad entry rejects the whole file: in the last case the first rating is valid, yet it
        // is not kept either.
        EXPECT_TRUE(lib.entries().empty());
        // A rating set now is not saved over the damaged file.
        EXPECT_TRUE(lib.set("ACME", "SN-1", rating("C400")));
        // Setting works in memory, but the library remembers the failed load and refuses to write.
        EXPECT_FALSE(lib.save());
        EXPECT_NE(lib.error().find(path), std::string::npos);
        EXPECT_EQ(readWholeFile(path), std::string(c.content));
    }

    // A later version of the file is not ours to rewrite either.
    const std::string newer = "{\"version\": 2, \"ratings\": []}";
    // This content is well formed; the version number alone makes load refuse it, with a message
    // of its own.
    ASSERT_TRUE(writeFileAtomic(path, newer));
    RatingLibrary lib(path);
    EXPECT_FALSE(lib.load());
    EXPECT_EQ(lib.error(), "The CT rating library " + path +
                               " has version 2, which this program does not read. It is left "
                               "as it is.");
    EXPECT_FALSE(lib.save());
    EXPECT_EQ(readWholeFile(path), newer);
}

TEST(RatingLibrary, SaveWithoutLoadKeepsTheFile) {
    test::TempDir dir;
    const std::string path = dir.file("ct-ratings.json");
    RatingLibrary first(path);
    // Loading a path without a file succeeds, and that allows the save below to create it.
    ASSERT_TRUE(first.load());
    ASSERT_TRUE(first.set("ACME", "SN-1", rating("C400")));
    ASSERT_TRUE(first.save());
    const auto before = readWholeFile(path);
    RatingLibrary unread(path);
    ASSERT_TRUE(unread.set("ACME", "SN-2", rating("C800")));
    // The unread library knows only SN-2, so writing it would drop SN-1 from the file.
    EXPECT_FALSE(unread.save());
    EXPECT_EQ(readWholeFile(path), before);
}

TEST(RatingLibrary, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    // Must be in force before the class text is parsed and the file written, since both steps
    // handle decimal numbers.
    test::DecimalCommaLocale locale;
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    test::TempDir dir;
    RatingLibrary lib(dir.file("ct-ratings.json"));
    ASSERT_TRUE(lib.load());
    CtRating r = rating("PX Ek=400 Ie=0.05 Rct=0.6");
    r.rctOhms["X1-X5"] = 0.25;
    ASSERT_TRUE(lib.set("ACME", "SN-1", r));
    ASSERT_TRUE(lib.save());
    const auto text = readWholeFile(lib.path());
    ASSERT_TRUE(text);
    // A comma here would not be valid JSON for a number.
    EXPECT_NE(text->find("\"X1-X5\": 0.25"), std::string::npos) << *text;
    RatingLibrary back(lib.path());
    ASSERT_TRUE(back.load()) << back.error();
    EXPECT_EQ(back.find("ACME", "SN-1")->rctOhms.at("X1-X5"), 0.25);
    // Covers the class text as well: its "0.05" must be read with a point under this locale.
    EXPECT_EQ(back.find("ACME", "SN-1")->ctClass.ie, 0.05);
}

} // namespace
} // namespace lumo
