/*
 * Checks lumo-cli from its command line: a case hands run() the words and, where the file is "-",
 * the text of standard input, then looks at the exit code, standard output and standard error that
 * come back. Done is 0, while a refused command line or input is 2 with a message on standard
 * error. Expected knees come from standardKnees on the same points, so those tests check what the
 * JSON carries and not the knee rules. One table of commands drives both the help and the
 * usage-error checks, and a further test walks the program's own help lists to find commands the
 * table lacks. Console is tested directly, writing to a string stream.
 */
#include "tools/lumo-cli/Cli.h"
#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "records/StandardKnees.h"
#include "records/luTest.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-cli/Console.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace lumo::cli {
namespace {

// Numbers come out in the shortest form that reads back to the same double.
TEST(CliKnee, JsonGivesTheKneesAndTheGridWithRoundTripNumbers) {
    // The comment line and the blank line must be passed over, leaving three points. The 45 degree
    // knee expected below lies midway between the first two: (10 + 20) / 2 = 15 V and (0.01 +
    // 0.02) / 2 = 0.015 A.
    const CliRun r = run({"knee", "--json", "-"}, "# a curve\n0.01,10\n\n0.02,20\n0.2,30\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["ieee45"]["volts"].get<double>(), 15.0);
    EXPECT_EQ(j["ieee45"]["amps"].get<double>(), 0.015) << r.out;
    EXPECT_TRUE(j["iec1050"].is_null());
    // Asserted, because back() on an empty array is undefined. The last grid row has to be the
    // last measured point itself.
    ASSERT_GE(j["grid"].size(), 2u);
    EXPECT_EQ(j["grid"].back(), nlohmann::json::array({0.2, 30.0}));
    // The parsed values cannot show the digits used, since 0.015 and 0.014999999999999999 read
    // back to the same double, so the raw text is searched. The line end or comma after the number
    // keeps a longer number with the same start from matching.
    for (const char* shortest : {"\"amps\": 0.015\n", "0.04,\n"})
        EXPECT_NE(r.out.find(shortest), std::string::npos) << shortest << " in " << r.out;
    // These are the beginnings of the same doubles at 17 digits: 0.014999999999999999,
    // 0.040000000000000001 and 0.20000000000000001.
    for (const char* longer : {"0.0149999", "0.04000000", "0.2000000"})
        EXPECT_EQ(r.out.find(longer), std::string::npos) << longer << " in " << r.out;
}

// The JSON holds two sets of knees that must not be mixed up: the record's rules at the top level
// and the standards' definitions under "standard". Both use the keys ieee45 and iec1050.
TEST(CliKnee, JsonGivesTheStandardsKneesBesideTheRecordsRules) {
    // A saturating curve, and the same curve stopped below its knee.
    const std::vector<double> amps = {0.002, 0.004, 0.006, 0.008, 0.01, 0.015, 0.02, 0.03, 0.04,
                                      0.06,  0.08,  0.12,  0.2,   0.4,  0.8,   1.5,  3,    5};
    const std::vector<double> volts = {20,  45,  70,  95,  118, 160, 190, 225, 245,
                                       265, 275, 285, 295, 305, 312, 318, 324, 328};
    // Seventeen significant digits bring each double back unchanged from text, so the command
    // works on exactly the values in amps and volts. The exact comparisons below depend on that;
    // fewer digits could shift a knee in its last places.
    std::string input;
    for (std::size_t i = 0; i < amps.size(); ++i)
        input += cformat("%.17g,%.17g\n", amps[i], volts[i]);
    const CliRun r = run({"knee", "--json", "-"}, input);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_TRUE(j["ieee45"].is_object()) << "the record's rules stay";
    const StandardKnees k = standardKnees(amps, volts);
    // All three knees must exist before the loop below dereferences them.
    ASSERT_TRUE(k.ieee45 && k.ieee30 && k.iec1050);
    const struct {
        const char* key;
        // A reference into k, not a copy, so k has to outlive the table.
        const std::optional<KneePoint>& knee;
    } expected[] = {{"ieee45", k.ieee45}, {"ieee30", k.ieee30}, {"iec1050", k.iec1050}};
    for (const auto& e : expected) {
        EXPECT_EQ(j["standard"][e.key]["volts"].get<double>(), e.knee->volts) << e.key;
        EXPECT_EQ(j["standard"][e.key]["amps"].get<double>(), e.knee->amps) << e.key;
    }

    // These are the first four points of the curve above. On log-log axes the voltage still climbs
    // faster than the current: the last step multiplies the current by 1.33 and the voltage by
    // 1.36. The slope therefore stays above 45 degrees, and no method finds a knee. That is a
    // result and not an error, hence exit code 0.
    const CliRun low = run({"knee", "--json", "-"}, "0.002,20\n0.004,45\n0.006,70\n0.008,95\n");
    ASSERT_EQ(low.code, 0) << low.err;
    const auto none = nlohmann::json::parse(low.out)["standard"];
    // Comparing the whole object also requires the three keys to be present with null, so a reader
    // of the JSON can tell "no knee" from a missing field.
    EXPECT_EQ(none, nlohmann::json::parse(R"({"ieee45": null, "ieee30": null, "iec1050": null})"));
}

TEST(CliKnee, HumanOutputNamesEachMethod) {
    const CliRun r = run({"knee", LUMO_SAMPLES_DIR "/excitation-curve.csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("18 measured points"), std::string::npos);
    EXPECT_NE(r.out.find("IEEE 30 Deg"), std::string::npos);
    EXPECT_NE(r.out.find("IEC 10/50"), std::string::npos);
    EXPECT_NE(r.out.find("Graph grid"), std::string::npos);
    // The heading and its first entry are searched for as one string, so nothing may come between
    // them.
    EXPECT_NE(
        r.out.find("Knee points by the standards' definitions\n  IEEE C57.13 45\u00b0 tangent"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  IEC 61869-2 10/50"), std::string::npos);
}

TEST(CliKnee, BadInputNamesTheLineAndExitsWithTwo) {
    std::string tooMany;
    for (int i = 1; i <= 65; ++i)
        tooMany += std::to_string(i * 0.01) + ",1\n";
    // Lines are counted from 1, and standard input goes by the name <stdin>. In the two-line cases
    // the first line is good, which shows that the number follows the faulty line. Input with only
    // a comment has no line to blame, so its message carries no number.
    const struct {
        std::string input, message;
    } cases[] = {
        {"0.01,10\n0.02,abc\n", "<stdin>:2: the voltage is not a number"},
        {"0.01,10\nx,1\n", "<stdin>:2: the current is not a number"},
        {"0.02,10\n0.01,20\n", "<stdin>:2: the current is lower than the one before"},
        {"0.01,-1\n", "<stdin>:1: negative values"},
        {"0.01;10\n", "<stdin>:1: expected \"amps,volts\""},
        {"0.01,10,3\n", "<stdin>:1: expected \"amps,volts\""},
        {tooMany, "<stdin>:65: more than 64 points"},
        {"# only a comment\n", "no measured points"},
    };
    for (const auto& c : cases) {
        const CliRun r = run({"knee", "-"}, c.input);
        EXPECT_EQ(r.code, 2) << c.input;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Nothing may reach standard output on a refusal, so a program reading it never takes part
        // of a result for a whole one.
        EXPECT_TRUE(r.out.empty());
    }
    const CliRun missing = run({"knee", "/no/such/file.csv"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("/no/such/file.csv"), std::string::npos);
}

TEST(CliPlan, ShowsTheSamplePlanAsTextAndJson) {
    CliRun r = run({"plan", "show", LUMO_SAMPLES_DIR "/three-taps.plan"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("M400X"), std::string::npos);
    EXPECT_NE(r.out.find("X1-X5"), std::string::npos);
    EXPECT_NE(r.out.find("600/5.0"), std::string::npos);
    // The JSON is matched as text, so the space after each colon counts as well as the field names
    // and values.
    r = run({"plan", "show", "--json", LUMO_SAMPLES_DIR "/three-taps.plan"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"nTests\": 3"), std::string::npos);
    EXPECT_NE(r.out.find("\"tap\": \"X3-X5\""), std::string::npos);
    EXPECT_NE(r.out.find("\"szTestNote\": \"PHASE A 400\""), std::string::npos);
}

TEST(CliPlan, OtherFilesAreRefusedWithAClearMessage) {
    test::TempDir dir;
    ASSERT_TRUE(writeFileAtomic(dir.file("notes.txt"), "hello\n"));
    CliRun r = run({"plan", "show", dir.file("notes.txt")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("is not a plan file"), std::string::npos) << r.err;
    const std::string plan = *readWholeFile(LUMO_SAMPLES_DIR "/three-taps.plan");
    // The first 100 bytes are enough for the file to be taken for a plan but too few to hold one,
    // so it must be called damaged and not merely some other kind of file.
    ASSERT_TRUE(writeFileAtomic(dir.file("cut.plan"), plan.substr(0, 100)));
    r = run({"plan", "show", dir.file("cut.plan")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
}

TEST(Cli, NoCommandOrAnUnknownOneIsAUsageError) {
    CliRun r = run({});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage: lumo-cli COMMAND"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("export-xlsx"), std::string::npos); // the command list
    r = run({"frobnicate", "x"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown command 'frobnicate'"), std::string::npos) << r.err;
    // A port is given so that the unknown word is what is wrong with this line; without one, the
    // missing port could be the complaint instead.
    r = run({"device", "--serial", "/dev/null", "reboot"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("lumo-cli device: unknown command 'reboot'"), std::string::npos) << r.err;
    r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Exit status: 0 done"), std::string::npos) << r.out;
    // Both ways of asking for a command's help must give the same text.
    EXPECT_EQ(run({"help", "knee"}).out, run({"knee", "--help"}).out);
}

// Every command: its help (exit 0, on standard output, naming its options), and a command line
// it refuses (exit 2, with its usage line on standard error).
struct CommandCase {
    // Joined with single spaces, these words must equal the name the coverage test builds from the
    // help lists, such as "plan show".
    Args words;                    // the command
    std::vector<std::string> help; // what its help must mention
    // The whole command line, command words included, since it is passed to run() as it stands.
    Args refused;                  // a usage error of it
};

// Built once on first use and shared by the two tests below. A new command or subcommand needs a
// row here, or the coverage test fails. The refused lines vary the mistake: a missing or extra
// argument, an option without its value, or a value just out of range, such as slot 129 where the
// help gives 1 to 128.
const std::vector<CommandCase>& commandCases() {
    static const std::vector<CommandCase> cases = {
        {{"knee"}, {"--json", "FILE"}, {"knee"}},
        {{"plan"}, {"show", "make"}, {"plan", "list"}},
        {{"plan", "show"}, {"--json", "FILE"}, {"plan", "show", "a", "b"}},
        {{"plan", "make"}, {"-o,--output", "JSON"}, {"plan", "make", "a.json"}},
        {{"info"}, {"--json", "FILE"}, {"info", "--frobnicate", "x"}},
        {{"export-text"}, {"-o,--output", "FILE"}, {"export-text", "a", "-o"}},
        {{"export-xlsx"},
         {"-o,--output", "--report", "--install-dir"},
         {"export-xlsx", "--report"}},
        {{"import-device-text"}, {"-o,--output", "TEXT"}, {"import-device-text", "t"}},
        {{"device"}, {"--serial", "--usb", "--baud", "retrieve-plan"}, {"device"}},
        {{"device", "version"}, {"usage: lumo-cli device"}, {"device", "version", "extra"}},
        {{"device", "dir"}, {"usage: lumo-cli device"}, {"device", "--baud", "9600", "dir"}},
        {{"device", "plans"}, {"usage: lumo-cli device"}, {"device", "plans", "1"}},
        {{"device", "retrieve"},
         {"-o,--output", "N:from 0 to 999"},
         {"device", "retrieve", "x1", "-o", "f"}},
        {{"device", "retrieve-plan"},
         {"-o,--output", "N:from 0 to 999"},
         {"device", "retrieve-plan", "1000", "-o", "f"}},
        {{"device", "send-plan"},
         {"FILE", "SLOT:from 1 to 128"},
         {"device", "send-plan", "p.plan", "129"}},
        {{"device", "panel"},
         {"usage: lumo-cli device"},
         {"device", "--usb", "--serial", "/dev/null", "panel"}},
        {{"device", "run-test"},
         {"PLAN", "-o,--output", "--yes", "--serial-number", "--operator"},
         {"device", "run-test"}},
        {{"edit"}, {"FILE", "SETTING", "-o,--output"}, {"edit"}},
        {{"pages"}, {"--overlay", "FILE"}, {"pages", "f", "--overlay"}},
        {{"render"},
         {"--page", "-o,--output", "--size", "--print", "--overlay", "--logo"},
         {"render", "f", "--page", "0", "-o", "x.png", "--size", "0x10"}},
        {{"images"}, {"FILE"}, {"images"}},
        {{"export-xml"}, {"-o,--output", "FILE"}, {"export-xml", "a", "b"}},
        {{"export"},
         {"FILE...", "--xml", "--pdf", "--xlsx", "--force", "--install-dir", "--jobs"},
         {"export", "--pdf"}},
        {{"report"},
         {"FILE...", "-o,--output", "--title", "--install-dir"},
         {"report", "a.tst-lumo"}},
        {{"rating"}, {"set", "show", "clear"}, {"rating", "list"}},
        {{"rating", "set"}, {"MANUFACTURER", "SERIAL", "SETTING"}, {"rating", "set", "M", "S"}},
        {{"rating", "show"}, {"MANUFACTURER", "SERIAL"}, {"rating", "show", "M"}},
        {{"rating", "clear"}, {"MANUFACTURER", "SERIAL"}, {"rating", "clear", "M", "S", "x"}},
        {{"assess"}, {"--json", "--class", "FILE"}, {"assess", "f", "--class"}},
        {{"accuracy"},
         {"--test", "--burden", "--exciting-pf", "--class", "--json", "FILE"},
         {"accuracy", "f", "--test", "0"}},
        {{"library"},
         {"add", "prune", "find", "history", "limits", "due", "versions", "sisters"},
         {"library", "list"}},
        {{"library", "add"}, {"PATH", "--verbose", "--library", "--json"}, {"library", "add"}},
        {{"library", "prune"}, {"--library", "--json"}, {"library", "prune", "x"}},
        {{"library", "find"},
         {"--serial", "--manufacturer", "--company", "--station", "--circuit", "--from", "--to"},
         {"library", "find", "--from", "15/03/2021"}},
        {{"library", "history"},
         {"MANUFACTURER", "SERIAL", "--json", "--csv"},
         {"library", "history", "Voltran"}},
        {{"library", "limits"},
         {"--volts", "--ratio", "--interval"},
         {"library", "limits", "--interval", "6"}},
        {{"library", "due"},
         {"--before", "--station", "--json", "--csv", "--library"},
         {"library", "due", "--before", "5/1/2027"}},
        {{"library", "versions"}, {"FILE", "--library", "--json"}, {"library", "versions"}},
        {{"library", "sisters"},
         {"MANUFACTURER", "SERIAL", "--library", "--json", "--csv"},
         {"library", "sisters", "Voltran"}},
    };
    return cases;
}

// Puts a space before each word but the first, so {"library", "add"} gives "library add" and no
// words give an empty string.
std::string joined(const Args& words) {
    std::string s;
    for (const std::string& w : words)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

TEST(Cli, EveryCommandHasHelpAndRefusesABadCommandLineWithTwo) {
    for (const CommandCase& c : commandCases()) {
        const std::string name = joined(c.words);
        Args helpArgs = c.words;
        helpArgs.push_back("--help");
        const CliRun help = run(helpArgs);
        EXPECT_EQ(help.code, 0) << name;
        EXPECT_TRUE(help.err.empty()) << name << ": " << help.err;
        // Only the first word is looked for, because a group may answer for its subcommands with
        // one usage line, as device does.
        EXPECT_NE(help.out.find("usage: lumo-cli " + c.words.front()), std::string::npos)
            << name << ": " << help.out;
        for (const std::string& mention : c.help)
            EXPECT_NE(help.out.find(mention), std::string::npos)
                << name << " --help does not mention " << mention << ":\n"
                << help.out;

        const CliRun refused = run(c.refused);
        EXPECT_EQ(refused.code, 2) << joined(c.refused);
        EXPECT_TRUE(refused.out.empty()) << joined(c.refused);
        EXPECT_NE(refused.err.find("usage: lumo-cli " + c.words.front()), std::string::npos)
            << joined(c.refused) << ": " << refused.err;
    }
}

// The command names a help lists under "Commands:".
std::vector<std::string> listedCommands(const std::string& help) {
    std::vector<std::string> names;
    // If the heading is absent, find gives npos and adding 1 wraps to 0, so substr takes the whole
    // text and does not throw.
    std::istringstream lines(help.substr(help.find("Commands:") + 1));
    std::string line;
    // Drops the rest of the heading line, leaving the stream at the first command.
    std::getline(lines, line);
    // The list ends at the first line not indented by two spaces, such as a blank one. A name runs
    // from column 2 to the next space: in "  knee  ..." that space is at 6, giving 6 - 2 = 4
    // characters. A wrapped description would be read as a further entry, so each command has to
    // keep to one line.
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0)
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    return names;
}

TEST(Cli, TheCommandTableAboveCoversEveryCommand) {
    std::vector<std::string> tested;
    for (const CommandCase& c : commandCases())
        tested.push_back(joined(c.words));
    std::vector<std::string> listed;
    for (const std::string& name : listedCommands(run({"--help"}).out)) {
        listed.push_back(name);
        // A command whose help has a "Commands:" list is a group, and its subcommands are added
        // under the joined name. Others count only by their own name.
        const CliRun group = run({name, "--help"});
        if (group.out.find("Commands:") == std::string::npos) continue;
        for (const std::string& sub : listedCommands(group.out))
            listed.push_back(name + " " + sub);
    }
    // Guards against an empty pass: if the help's layout changed and no names were read, the loop
    // below would check nothing. It is a lower bound, so adding commands does not break it.
    EXPECT_GE(listed.size(), 19u);
    // The check runs one way: a listed command without a row fails, but a row for a command no
    // longer listed goes unnoticed here.
    for (const std::string& name : listed)
        EXPECT_NE(std::find(tested.begin(), tested.end(), name), tested.end())
            << "no help and usage-error case for lumo-cli " << name;
}

TEST(CliConsole, ShowsMessagesWithTheirCaptionAndCountsThem) {
    std::ostringstream err;
    // No channel is set yet, so channelOf has to fall back to the shared console interface. The
    // addresses are compared because it must be that very object.
    Io io{std::cout, err, std::cin};
    EXPECT_EQ(&channelOf(io), &consoleUserInterface()); // outside a command's run
    {
        // io.channel points at this local from the next line on, so the channel must not be used
        // after the block ends.
        Console console(err);
        io.channel = &console;
        UserInterface& channel = channelOf(io);
        channel.ShowWarning("Unable to export images");
        channel.ShowCaptioned("Failed", "Cannot save the workbook");
        // Nobody is there to answer, so a question gets Cancel at once and a folder request gets
        // nothing.
        EXPECT_EQ(channel.AskYesNoCancel("LUMO", "Overwrite?"), Answer::Cancel);
        EXPECT_FALSE(channel.BrowseForFolder("Folder", "/tmp"));
        EXPECT_EQ(console.shown(), 2); // the question is no failure
    }
    // The whole text is compared, which also shows that the folder request wrote nothing and that
    // the question was recorded with the answer it got.
    EXPECT_EQ(err.str(), "Warning: Unable to export images\nFailed: Cannot save the workbook\n"
                         "LUMO: Overwrite? [answered Cancel]\n");
}

} // namespace
} // namespace lumo::cli

namespace lumo::cli {
namespace {

TEST(CliRecords, ImportInfoAndExportTextOfTheSampleDeviceRecord) {
    test::TempDir dir;
    const std::string record = dir.file("three.tst-lumo");
    // The import makes the record that every later step of this test reads, so nothing after it
    // means anything if it fails.
    CliRun r = run({"import-device-text", LUMO_SAMPLES_DIR "/three-taps.device.txt", "-o", record});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("3 tests"), std::string::npos);

    r = run({"info", record});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Northfield Utility"), std::string::npos);
    EXPECT_NE(r.out.find("600/5.0"), std::string::npos);

    r = run({"info", "--json", record});
    ASSERT_EQ(r.code, 0) << r.err;
    // Some entries stop at an opening bracket, a colon or the start of a string, because only the
    // field's presence and kind matter there and not its full value.
    for (const char* key : {"\"filename\": \"three.tst-lumo\"", "\"numtests\": 3",
                            "\"kneetypestr\": ", "\"dpAmps\": [", "\"gpAux\": [",
                            "\"fKneeVtg45\": ", "\"szBurdenTable\": \"#01", "\"hasPlan\": 0",
                            "\"X400fMeggerOhms\": 0"})
        EXPECT_NE(r.out.find(key), std::string::npos) << key;
    // Each test has its knees by the standards' definitions beside the record's.
    luTest loaded;
    // The same file is loaded here as well, so the knees expected below come from the record's own
    // points and no numbers need to be written into the test.
    ASSERT_TRUE(loaded.loadFromBytes(*readWholeFile(record), record, RecordSettings{}));
    const auto tests = nlohmann::json::parse(r.out)["tests"];
    ASSERT_EQ(tests.size(), 3u);
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const StandardKnees k = standardKnees(loaded.tests[i]);
        const auto& standard = tests[i]["standard"];
        // Whether a knee exists is compared first and its voltage only where there is one, so a
        // test without a knee must show null and is not skipped.
        EXPECT_EQ(standard["ieee45"].is_null(), !k.ieee45) << i;
        if (k.ieee45) {
            EXPECT_EQ(standard["ieee45"]["volts"].get<double>(), k.ieee45->volts) << i;
        }
        EXPECT_EQ(standard["iec1050"].is_null(), !k.iec1050) << i;
    }

    // Without -o the text goes beside the record with the extension replaced: three.tst-lumo gives
    // three.txt.
    r = run({"export-text", record});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto text = readWholeFile(dir.file("three.txt"));
    ASSERT_TRUE(text);
    // A result of 0 from rfind at position 0 means the text starts with this line. It names the
    // record without its folder and ends in CR LF.
    EXPECT_EQ(text->rfind("FILENAME: three.tst-lumo\r\n", 0), 0u);
    r = run({"export-text", record, "-o", dir.file("other.txt")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(readWholeFile(dir.file("other.txt")));
}

TEST(CliRecords, FilesOfNoKnownKindAreRefusedWithTheirName) {
    test::TempDir dir;
    // A hundred equal letters match no known file kind, though the file itself exists and can be
    // read.
    ASSERT_TRUE(writeFileAtomic(dir.file("junk.test"), std::string(100, 'j')));
    for (const Args& args :
         {Args{"info", dir.file("junk.test")}, Args{"export-text", dir.file("junk.test")},
          Args{"info", dir.file("absent.test")}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2) << args[0];
        // args[1] is the path, which must be named whether the file is of no known kind or absent.
        EXPECT_NE(r.err.find(args[1]), std::string::npos) << r.err;
    }
    // junk.txt is where export-text would have written by default, so a refused record must leave
    // no output there.
    EXPECT_FALSE(readWholeFile(dir.file("junk.txt")));
    const CliRun notDevice =
        run({"import-device-text", dir.file("junk.test"), "-o", dir.file("x.test")});
    EXPECT_EQ(notDevice.code, 2);
    // The refusal has to come before anything is written to the path given with -o.
    EXPECT_FALSE(readWholeFile(dir.file("x.test")));
}

} // namespace
} // namespace lumo::cli
