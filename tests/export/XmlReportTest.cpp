/*
 * Checks the XML report by building a record, turning it into text with XmlReportContent() and
 * comparing that text whole or searching it for single elements. Most tests start from the record
 * of oneTestRecord() and change a few fields, so its values are shared by all of them. The fixture
 * fixes the time zone, the report time and the directory, without which the expected text would
 * differ from one machine to another. EscapeXmlText() is also tested by itself, and the last test
 * goes through WriteXmlReport() to a real file.
 */
#include "export/XmlReport.h"
#include "core/AtomicFile.h"
#include "export/XmlWriter.h"
#include "records/TapNames.h"
#include "records/luTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace lumo {
namespace {

// Report times are local; the tests run in UTC.
class XmlReport : public ::testing::Test {
  protected:
    // Remembers whether TZ was set at all as well as its value, because an empty TZ and a missing
    // one are different states and TearDown() has to bring back the right one.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library keeps the zone it has already read, so a changed TZ counts for sure only
        // after tzset(). TearDown() calls it again for the same reason.
        tzset();
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // The directory shows up in the report as the prefix of report_logo.bmp and TestColor1.bmp;
    // the time becomes reportdatetime. Tests that need an assessment copy these options and leave
    // the fixture's own untouched.
    XmlReportOptions options{"/opt/lumo", 1795525200, std::nullopt}; // Nov 24, 2026 13:00 UTC

  private:
    std::string savedTz_;
    bool hadTz_ = false;
};

// A record with one test whose values each show a rule of the report. The first test in this file
// spells out the full output for it, so changing a value here means changing the expected text
// there, and the tests that look for single elements may depend on it too.
luTest oneTestRecord() {
    luTest r;
    r.filename = "T7.test";
    r.imagefile = "/data/Xml/T7 - Test Summary.bmp";
    r.testdatetime = "11/24/26 14:37:05";
    r.company = "A&B <X>";
    r.station = "St";
    // One byte of the record's code page and a tab. In the report the byte becomes the two UTF-8
    // bytes C3 A9 and the tab disappears.
    r.comment = "caf\xE9\tbar";
    r.setKneeType(2);
    r.frequency = 1;
    r.taporder = defaultTapOrder();
    r.testnote = "pad";
    r.numtests = 1;
    TestResult& t = r.tests[0];
    t.szTestImageFile = "/data/Xml/T7 - Test1.bmp";
    // The #01 to #03 marks are dropped in the report while the text after them stays, and two
    // empty lines are put before the PHASE ERROR TABLE heading.
    t.szBurdenTable = "#01 VA/COS 1%\r\n#02 2.5/0.8 0.42*\r\nPHASE ERROR TABLE\r\n#03 x\r\n";
    t.fVoltageRange = 500;
    t.fCurrentRange = 5;
    t.fKneeVtg10 = 357.7;
    t.fKneeCur10 = 0.0582;
    t.fKneeVtg30 = 295.1;
    t.fKneeCur30 = 0.0387;
    t.fKneeVtg45 = 183.05;
    t.fKneeCur45 = 0.0209;
    t.fTestRatioCur = 0.05;
    t.fTestRatioVtg = 107.25;
    t.fTestRatio = 241.2;
    t.fTestPhase = 5.5;
    // The three flags together are the 7 expected in uTestType. Later tests replace them to see
    // which texts change.
    t.uTestType = kTestRatio | kTestWindingRes | kTestExcitation;
    // Kept in thousandths of an ohm: 1500 is reported as 1.50 ohms.
    t.fWindingRes = 1500;
    // The nameplate ratio is 1200 / 5 = 240, and the measured 241.2 lies 1.2 above it, which gives
    // the 0.5000 in percenterror.
    t.nNamePlateNum = 1200;
    t.fNamePlateDen = 5.0;
    // Tap connections count from 1 in the tap order, so 2 is X1-X3.
    t.nTapConnection = 2;
    t.szTestNote = "PHASE A";
    // The five points before this one are left empty on purpose: the report skips them and numbers
    // this one 1. Its resistance is 250 / 0.5 = 500.
    t.dpAmps[5] = 0.5;
    t.dpVolts[5] = 250;
    // Graph points get their resistance the same way: 10 / 0.01 = 1000.00, although the third
    // value here is 0.
    t.graphPoints[0] = {0.01, 10, 0};
    return r;
}

TEST_F(XmlReport, ByteForByteOnAFixtureRecord) {
    // The literal is broken after \xA9 because a hex escape takes in every hex digit that follows,
    // and the b and a of "bar" are such digits. Fields left unset still appear, as an opening and
    // a closing tag with nothing between them.
    const std::string expected =
        "<corlithreport>\r\n"
        "\t<corlithreport_Id>1</corlithreport_Id>\r\n"
        "\t<reportinfo>\r\n"
        "\t\t<filename>T7.test</filename>\r\n"
        "\t\t<programversion>5.8</programversion>\r\n"
        "\t\t<reportversion>1.0</reportversion>\r\n"
        "\t\t<imagefile>/data/Xml/T7 - Test Summary.bmp</imagefile>\r\n"
        "\t\t<reportlogo>/opt/lumo/report_logo.bmp</reportlogo>\r\n"
        "\t\t<testdatetime>11/24/26 14:37:05</testdatetime>\r\n"
        "\t\t<reportdatetime>Nov 24, 2026 01:00 PM</reportdatetime>\r\n"
        "\t\t<company>A&amp;B &lt;X&gt;</company>\r\n"
        "\t\t<station>St</station>\r\n"
        "\t\t<circuit></circuit>\r\n"
        "\t\t<manufacturer></manufacturer>\r\n"
        "\t\t<model></model>\r\n"
        "\t\t<serialnumber></serialnumber>\r\n"
        "\t\t<operatorname></operatorname>\r\n"
        "\t\t<comment>caf\xC3\xA9"
        "bar</comment>\r\n"
        "\t</reportinfo>\r\n"
        "\t<lumoreport>\r\n"
        "\t\t<reportdata>\r\n"
        "\t\t\t<reportdata_Id>1</reportdata_Id>\r\n"
        "\t\t\t<lumoreport_Id>1</lumoreport_Id>\r\n"
        "\t\t\t<kneetype>2</kneetype>\r\n"
        "\t\t\t<kneetypestr>IEEE 45 Deg</kneetypestr>\r\n"
        "\t\t\t<frequency>1</frequency>\r\n"
        "\t\t\t<frequencystr>50 Hz</frequencystr>\r\n"
        "\t\t\t<deviceversion>1</deviceversion>\r\n"
        "\t\t\t<burdenenabled>0</burdenenabled>\r\n"
        "\t\t\t<insulationenabled>0</insulationenabled>\r\n"
        "\t\t\t<taporder>X1-X2,X1-X3,X1-X4,X1-X5,X2-X3,X2-X4,X2-X5,X3-X4,X3-X5,X4-X5</taporder>\r\n"
        "\t\t\t<testnote>pad</testnote>\r\n"
        "\t\t\t<numtests>1</numtests>\r\n"
        "\t\t</reportdata>\r\n"
        "\t\t<test>\r\n"
        "\t\t\t<testnum>1</testnum>\r\n"
        "\t\t\t<testorder>0</testorder>\r\n"
        "\t\t\t<testimagefile>/data/Xml/T7 - Test1.bmp</testimagefile>\r\n"
        "\t\t\t<testimagecolorfile>/opt/lumo/TestColor1.bmp</testimagecolorfile>\r\n"
        "\t\t\t<burdentable> VA/COS 1%\r\n 2.5/0.8 0.42*\r\n\r\n\r\nPHASE ERROR TABLE\r\n "
        "x\r\n</burdentable>\r\n"
        "\t\t\t<fVoltageRange>500.0000</fVoltageRange>\r\n"
        "\t\t\t<fCurrentRange>5.0000</fCurrentRange>\r\n"
        "\t\t\t<bDoBurdenTest>0</bDoBurdenTest>\r\n"
        "\t\t\t<fBurdenVA>0.0000</fBurdenVA>\r\n"
        "\t\t\t<fCosPhi>0.0000</fCosPhi>\r\n"
        "\t\t\t<fSecCurrent>0.0000</fSecCurrent>\r\n"
        "\t\t\t<fKneeVtg10>357.70</fKneeVtg10>\r\n"
        "\t\t\t<fKneeCur10>0.0582</fKneeCur10>\r\n"
        "\t\t\t<fKneeVtg30>295.10</fKneeVtg30>\r\n"
        "\t\t\t<fKneeCur30>0.0387</fKneeCur30>\r\n"
        "\t\t\t<fKneeVtg45>183.05</fKneeVtg45>\r\n"
        "\t\t\t<fKneeCur45>0.0209</fKneeCur45>\r\n"
        "\t\t\t<fTestRatioCur>0.050</fTestRatioCur>\r\n"
        "\t\t\t<fTestRatioVtg>107.250</fTestRatioVtg>\r\n"
        "\t\t\t<fTestRatio>241.200</fTestRatio>\r\n"
        "\t\t\t<fTestPhase>5.50</fTestPhase>\r\n"
        "\t\t\t<fWindingRes>1.50 ohms</fWindingRes>\r\n"
        "\t\t\t<nNamePlateNum>1200</nNamePlateNum>\r\n"
        "\t\t\t<fNamePlateDen>5.0000</fNamePlateDen>\r\n"
        "\t\t\t<nameplateratio>1200/5.0</nameplateratio>\r\n"
        "\t\t\t<measuredratio>241.200</measuredratio>\r\n"
        "\t\t\t<nTapConnection>2</nTapConnection>\r\n"
        "\t\t\t<uTestType>7</uTestType>\r\n"
        "\t\t\t<szTestNote>PHASE A</szTestNote>\r\n"
        "\t\t\t<percenterror>0.5000</percenterror>\r\n"
        "\t\t\t<windingres>1.50 ohms</windingres>\r\n"
        "\t\t\t<phaseangle>5.50 [In \xC3\x98]</phaseangle>\r\n"
        "\t\t\t<tapstr>X1-X3</tapstr>\r\n"
        "\t\t\t<testdata>\r\n"
        "\t\t\t\t<datapoint>\r\n"
        "\t\t\t\t\t<dpPoint>1</dpPoint>\r\n"
        "\t\t\t\t\t<dpAmps>0.5000</dpAmps>\r\n"
        "\t\t\t\t\t<dpVolts>250.00</dpVolts>\r\n"
        "\t\t\t\t\t<dpRes>500.00</dpRes>\r\n"
        "\t\t\t\t</datapoint>\r\n"
        "\t\t\t\t<graphpoint>\r\n"
        "\t\t\t\t\t<gpPoint>1</gpPoint>\r\n"
        "\t\t\t\t\t<gpAmps>0.0100</gpAmps>\r\n"
        "\t\t\t\t\t<gpVolts>10.00</gpVolts>\r\n"
        "\t\t\t\t\t<gpRes>1000.00</gpRes>\r\n"
        "\t\t\t\t</graphpoint>\r\n"
        "\t\t\t</testdata>\r\n"
        "\t\t</test>\r\n"
        "\t</lumoreport>\r\n"
        "</corlithreport>\r\n";
    // Compares the whole text, so the order of elements, tabs, CRLF line ends and the number of
    // decimals are all fixed by this test.
    EXPECT_EQ(XmlReportContent(oneTestRecord(), options), expected);
}

TEST(EscapeXmlText, KeepsTheCodePagesCharactersInUtf8AndDropsControlCharacters) {
    // All five characters that XML reserves are replaced, both kinds of quote included, even
    // though the report puts its texts between tags.
    EXPECT_EQ(EscapeXmlText("A&B <X> 'q' \"d\""), "A&amp;B &lt;X&gt; &apos;q&apos; &quot;d&quot;");
    // The tab, 0x01 and 0x7F vanish, while CR and LF stay. B0 and E9 become two bytes each. The
    // literal is split before the c, which would otherwise be read as part of the hex escape.
    EXPECT_EQ(EscapeXmlText("a\tb\x01\x7F\xB0\xE9"
                            "c\r\n"),
              "ab\xC2\xB0\xC3\xA9"
              "c\r\n");
    EXPECT_EQ(EscapeXmlText("\xD8"), "\xC3\x98");
    // Bytes 80 to 9F are where Windows-1252 differs from Latin-1, so they need a table and not
    // just a widening: 80 is the euro sign U+20AC, 99 the trade mark sign U+2122 and 9F is U+0178.
    EXPECT_EQ(EscapeXmlText("\x80\x99\x9F"), "\xE2\x82\xAC\xE2\x84\xA2\xC5\xB8");
    // The five bytes the code page leaves unassigned read as control characters.
    EXPECT_EQ(EscapeXmlText("<\x81\x8D\x8F\x90\x9D>"), "&lt;&gt;");
    const std::string longText(10000, 'x');
    EXPECT_EQ(EscapeXmlText(longText), longText); // no length limit
}

TEST_F(XmlReport, PhaseRatioAndWindingTexts) {
    const struct {
        double phase;
        const char *fTestPhase, *phaseangle;
    } phases[] = {{-175, "-175.00", "-175.00 [Out \xC3\x98]"},
                  {100, "100.00", "100.00 "},
                  {6553.5, "N/A", "N/A"}};
    // Together with the 5.5 of the basic record, which reads [In Ø], these cover each ending: -175
    // reads [Out Ø], 100 has no word but keeps a space after the number, and 6553.5 gives N/A in
    // both elements.
    for (const auto& c : phases) {
        luTest r = oneTestRecord();
        r.tests[0].fTestPhase = c.phase;
        const std::string xml = XmlReportContent(r, options);
        // Searching up to the closing tag makes the whole value count; without the "</" a longer
        // text with the same beginning would pass as well.
        EXPECT_NE(xml.find(std::string("<fTestPhase>") + c.fTestPhase + "</"), std::string::npos)
            << c.phase;
        EXPECT_NE(xml.find(std::string("<phaseangle>") + c.phaseangle + "</"), std::string::npos)
            << c.phase;
    }
    // A nameplate with a zero denominator and only the excitation flag: percent error and both
    // winding elements are empty, not N/A. fTestRatio turns to N/A, yet measuredratio still shows
    // the stored 241.200.
    luTest r = oneTestRecord();
    r.tests[0].fNamePlateDen = 0;
    r.tests[0].uTestType = kTestExcitation;
    std::string xml = XmlReportContent(r, options);
    EXPECT_NE(xml.find("<percenterror></percenterror>"), std::string::npos);
    EXPECT_NE(xml.find("<fWindingRes></fWindingRes>"), std::string::npos);
    EXPECT_NE(xml.find("<windingres></windingres>"), std::string::npos);
    EXPECT_NE(xml.find("<fTestRatio>N/A</fTestRatio>"), std::string::npos);
    EXPECT_NE(xml.find("<measuredratio>241.200</measuredratio>"), std::string::npos);
    // The same record goes on with a zero numerator, a denominator of 5 and only the winding flag.
    // This time the nameplate ratio and the percent error read N/A, not empty. 999 is printed
    // undivided with its own unit, where 1500 was turned into ohms.
    r.tests[0].nNamePlateNum = 0;
    r.tests[0].fNamePlateDen = 5;
    r.tests[0].uTestType = kTestWindingRes;
    r.tests[0].fWindingRes = 999;
    xml = XmlReportContent(r, options);
    EXPECT_NE(xml.find("<nameplateratio>N/A</nameplateratio>"), std::string::npos);
    EXPECT_NE(xml.find("<percenterror>N/A</percenterror>"), std::string::npos);
    EXPECT_NE(xml.find("<windingres>999.00 mill-ohms</windingres>"), std::string::npos);
}

TEST_F(XmlReport, BurdenAndInsulationOnlyForDeviceVersionTwo) {
    luTest r = oneTestRecord();
    r.burdenenabled = 1;
    r.insulationenabled = 1;
    r.X400fBurdenReqCur = 5.7;
    r.X400fMeggerOhms = 1000.5;
    // The basic record has device version 1, so no X400f element may appear, even with both parts
    // enabled and values filled in.
    EXPECT_EQ(XmlReportContent(r, options).find("X400f"), std::string::npos);
    r.deviceversion = 2;
    const std::string xml = XmlReportContent(r, options);
    // 5.7 is written as 5: the fraction is cut off, not rounded.
    EXPECT_NE(xml.find("<X400fBurdenReqCur>5</X400fBurdenReqCur>"), std::string::npos);
    // 1000.5 is shown as a limit and not as a number, and its > sign is escaped like any other
    // text.
    EXPECT_NE(xml.find("<X400fMeggerOhms>&gt;1,000 MEG-OHMS</X400fMeggerOhms>"), std::string::npos);
    // Also proves that the element is there: if it were missing, find() would return npos, the
    // largest value, and the comparison would fail.
    EXPECT_LT(xml.find("<X400fMeggerReqV>"), xml.find("<taporder>"));
}

// testorder holds a test's index in the record, which makes the order of the report visible. With
// tap connections 2, 2 and 1 at indexes 0, 1 and 2, the report must list 2, 0, 1.
TEST_F(XmlReport, TestsFollowTheReportOrderThenTheUnorderedOnesAndSkipEmptyPoints) {
    luTest r = oneTestRecord();
    r.numtests = 3;
    r.tests[1] = r.tests[0]; // a second X1-X3 test: listed after the ordered ones
    r.tests[2] = r.tests[0];
    r.tests[2].nTapConnection = 1;
    // Clears the current copied from the first test, so that just points 0 and 3 have one, with a
    // gap between them.
    r.tests[2].dpAmps = {};
    r.tests[2].dpAmps[0] = 0.1;
    r.tests[2].dpVolts[0] = 1;
    r.tests[2].dpAmps[3] = 0.2;
    r.tests[2].dpVolts[3] = 2;
    const std::string xml = XmlReportContent(r, options);
    const auto first = xml.find("<testorder>2</testorder>");
    const auto second = xml.find("<testorder>0</testorder>");
    // These stop the test at once, because a missing second or third element would give npos and
    // let the comparison below pass.
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second); // X1-X2 before X1-X3
    const auto third = xml.find("<testorder>1</testorder>");
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(second, third);
    EXPECT_NE(xml.find("<testnum>3</testnum>"), std::string::npos);
    EXPECT_NE(xml.find("<numtests>3</numtests>"), std::string::npos);
    EXPECT_NE(xml.find("<testimagecolorfile>/opt/lumo/TestColor2.bmp</testimagecolorfile>"),
              std::string::npos);
    // The point at index 3 is reported as number 2: points are numbered as they are written, and
    // the gap does not count.
    EXPECT_NE(xml.find("<dpPoint>2</dpPoint>\r\n\t\t\t\t\t<dpAmps>0.2000</dpAmps>"),
              std::string::npos);
}

TEST_F(XmlReport, TheAssessmentFollowsTheTestsOnlyWhenGiven) {
    const luTest r = oneTestRecord();
    EXPECT_EQ(XmlReportContent(r, options).find("<assessment>"), std::string::npos);
    XmlReportOptions rated = options;
    // Three kinds of line: a plain one, an empty one, which must keep its own assessmentline
    // element, and one marked as failed that begins with spaces, which must survive.
    rated.assessment = XmlReportAssessment{
        "Overall Assessment: NOT OK",
        {{"CT class: K400", false},
         {"", false},
         {"  Knee X1-X3: knee by IEEE C57.13 45\u00b0 tangent: 183 V < 280 V: FAIL", true}}};
    const std::string xml = XmlReportContent(r, rated);
    // One search over several lines shows that the assessment comes directly after lumoreport,
    // with nothing in between and the verdict ahead of the lines.
    EXPECT_NE(xml.find("\t</lumoreport>\r\n"
                       "\t<assessment>\r\n"
                       "\t\t<verdict>Overall Assessment: NOT OK</verdict>\r\n"
                       "\t\t<assessmentline>\r\n"
                       "\t\t\t<text>CT class: K400</text>\r\n"
                       "\t\t\t<fail>0</fail>\r\n"
                       "\t\t</assessmentline>\r\n"
                       "\t\t<assessmentline>\r\n"
                       "\t\t\t<text></text>\r\n"),
              std::string::npos)
        << xml;
    // Our own UTF-8 (the degree sign) stays whole, unlike a record's single-byte texts.
    EXPECT_NE(
        xml.find("<text>  Knee X1-X3: knee by IEEE C57.13 45\u00b0 tangent: 183 V &lt; 280 V: "
                 "FAIL</text>\r\n"
                 "\t\t\t<fail>1</fail>"),
        std::string::npos);
    // The two closing tags with their tab and line ends are 16 + 18 = 34 characters, so nothing
    // follows the assessment when no accuracy is given. A change to either tag changes this
    // number.
    EXPECT_EQ(xml.substr(xml.size() - 34), "\t</assessment>\r\n</corlithreport>\r\n");
}

// The Accuracy page's lines follow the assessment: texts, a table's headings and its rows, each
// row with its result; the cells are our own UTF-8.
TEST_F(XmlReport, TheAccuracyPageFollowsTheAssessment) {
    const luTest r = oneTestRecord();
    XmlReportOptions rated = options;
    // One line of each kind. The headings are given a result on purpose: the expected text has no
    // result element for them, only for the row. The row's last cell holds a character to escape
    // next to a minus sign in UTF-8 that must stay whole.
    rated.accuracy = XmlReportAccuracy{{
        {XmlReportAccuracyLine::Kind::Text, "Test 1: X1-X5 (600/5)", {}, {}},
        {XmlReportAccuracyLine::Kind::Headings, {}, {"% rated", "Ratio error (%)"}, "N/A"},
        {XmlReportAccuracyLine::Kind::Row, {}, {"100", "-1.2 to −0.1 <"}, "FAIL"},
    }};
    EXPECT_EQ(XmlReportContent(r, rated).find("<accuracy>"), std::string::npos)
        << "only with the assessment";
    // The assessment has no lines here; its presence alone is enough for the accuracy part to be
    // written.
    rated.assessment = XmlReportAssessment{"Overall Assessment: NOT OK", {}};
    const std::string xml = XmlReportContent(r, rated);
    // Compares everything from the end of the assessment to the end of the report, so an extra
    // element anywhere in the accuracy part would be noticed.
    EXPECT_EQ(xml.substr(xml.find("	</assessment>\r\n")),
              "	</assessment>\r\n"
              "	<accuracy>\r\n"
              "		<accuracyline>\r\n"
              "			<kind>text</kind>\r\n"
              "			<text>Test 1: X1-X5 (600/5)</text>\r\n"
              "		</accuracyline>\r\n"
              "		<accuracyline>\r\n"
              "			<kind>headings</kind>\r\n"
              "			<cell>% rated</cell>\r\n"
              "			<cell>Ratio error (%)</cell>\r\n"
              "		</accuracyline>\r\n"
              "		<accuracyline>\r\n"
              "			<kind>row</kind>\r\n"
              "			<cell>100</cell>\r\n"
              "			<cell>-1.2 to −0.1 &lt;</cell>\r\n"
              "			<result>FAIL</result>\r\n"
              "		</accuracyline>\r\n"
              "	</accuracy>\r\n"
              "</corlithreport>\r\n");
}

TEST_F(XmlReport, WritesTheFileWholeOrNotAtAll) {
    test::TempDir dir;
    const luTest r = oneTestRecord();
    // Has to stop the test on failure, since the next line dereferences what readWholeFile()
    // returns without looking whether there is a file.
    ASSERT_TRUE(WriteXmlReport(r, dir.file("T7.xml"), options));
    EXPECT_EQ(*readWholeFile(dir.file("T7.xml")), XmlReportContent(r, options));
    // The directory "no" does not exist, and the writer must report failure for it by returning
    // false.
    EXPECT_FALSE(WriteXmlReport(r, dir.file("no/T7.xml"), options));
}

} // namespace
} // namespace lumo
