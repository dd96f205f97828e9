#pragma once
// One test record: header texts, date, knee type, the 8192-byte device block (the
// authoritative copy of what the device stores), up to 20 tests and an optional embedded
// plan. Every header and test field is derived from the block by decode(); edits to the
// header strings and nameplate ratios are written back into it before a save.

#include "records/RecordSettings.h"
#include "records/TestResult.h"
#include "records/luTestPlan.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumo {

inline constexpr std::size_t kDeviceBlockSize = 8192;
inline constexpr std::size_t kTestEntryBase = 192;
inline constexpr std::size_t kTestEntrySize = 152;

class luTest {
  public:
    // A reset record with the settings of an empty profile.
    luTest();
    explicit luTest(const RecordSettings& settings);
    virtual ~luTest() = default;
    luTest(const luTest&) = default; // copy: every field, plan included
    luTest& operator=(const luTest&) = default;
    // Every field equal, the settings the record keeps included.
    bool operator==(const luTest&) const = default;

    // Back to an empty record with these settings: the tap order comes from them, and the
    // record keeps them for its decodes.
    void reset(const RecordSettings& settings);
    // Stores kneetype and kneetypestr; any code but 1 or 2 means 3, "IEC 10/50".
    void setKneeType(int code);
    // Derives every decoded field from deviceBlock, then the plan overlay and the
    // excitation analysis. The date reads in the date format of the settings the record was
    // last reset, loaded or decoded with, so an edit never changes how its date reads.
    void decode();
    // The same with other settings, which the record keeps from now on.
    void decode(const RecordSettings& settings);
    // Copies the eight header strings and the nameplate ratios into deviceBlock.
    void writeBack();
    // Replaces device point (32 - pointNumber) of test entry `test` and decodes again.
    // Point number 0 counts as 1. Out-of-range test or point numbers change nothing.
    void overrideDataPoint(int test, int pointNumber, double amps, double volts);

    // Record files: binary version 7 as written; older versions, device-image files ("LUMO")
    // and legacy text files as read. A record read from legacy text saves back as legacy
    // text. Both return success and show nothing; the caller tells the user. A save writes
    // a temporary file beside the target and renames it over, so a failed save leaves the
    // previous file as it was. Neither runs the automatic export: the caller that saves or
    // opens a record runs its own callback (AutoExportCallback.h). A load starts from a new
    // record with the settings (nothing of the record read before stays, not even what a
    // reset keeps), decodes with them, and gives a binary or image file their frequency. A
    // failed load leaves a new record.
    bool save(const std::string& path);
    bool load(const std::string& path, const RecordSettings& settings);

    // The parsing half of load, on bytes already read; path names the file for filePath
    // and filename.
    bool loadFromBytes(std::string_view bytes, const std::string& path,
                       const RecordSettings& settings);
    // The bytes a save writes (binary version 7, or the rewritten legacy text). Encodes
    // the embedded plan into its image.
    std::string fileBytes();

    // The text a device sends for a stored record (lines up to "DONE"). Full mode resets the
    // record, fills the block from the hex part and decodes; sections-only mode (the tail of
    // a device-image file) reads only the graph and burden sections. Always succeeds. Full
    // mode resets the record with the settings; sections-only mode leaves them alone.
    void parseDeviceText(std::string_view text, bool sectionsOnly, const RecordSettings& settings);
    // True when the text's hex part is hexadecimal only and holds at least the block's
    // header and the test entries the header announces: a device's reply that is a record.
    static bool holdsDeviceBlock(std::string_view text);

    // The settings of the last reset, load or decode with settings.
    const RecordSettings& settings() const { return settings_; }

    // Tap code of the n-th entry of this record's taporder.
    int tapOrderEntry(int n) const;

    // "%d/%.1lf" of the two, or "N/A" when the numerator is 0.
    static std::string nameplateText(int numerator, double denominator);

    int deviceversion = 1;
    std::string filePath;
    std::string testnote;
    int frequency = 0;
    std::string filename;
    std::string testdatetime;
    std::string company, station, circuit, manufacturer, model, serialnumber, operatorname;
    std::string comment;
    int kneetype = 1;
    std::string kneetypestr;
    std::array<std::uint8_t, kDeviceBlockSize> deviceBlock{};
    int numtests = 1;
    std::array<TestResult, kMaxTests> tests{};
    int isDeviceImageFile = 0;
    double X400fBurdenReqCur = 0, X400fBurdenMeasCur = 0, X400fBurdenTestVtg = 0, X400fBurdenZ = 0,
           X400fBurdenPhase = 0, X400fBurdenCosPhi = 0, X400fBurdenMeasVA = 0;
    double X400fMeggerReqV = 0, X400fMeggerMeasV = 0, X400fMeggerL = 0, X400fMeggerOhms = 0;
    std::string taporder;
    int isLegacyText = 0;
    std::string legacyText;
    int hasPlan = 0;
    luTestPlan plan;
    int burdenenabled = 0, insulationenabled = 0;
    std::string imagefile;
    // Tap codes (1..10, 0 for none) the engineer gave the tests of a record without a plan,
    // which the device block does not carry. decode() puts them into each test's
    // nTapConnection; the record file keeps them after the test notes.
    std::array<int, kMaxTests> namedTaps{};

  private:
    bool loadBinary(std::string_view bytes);
    void readNamedTaps(std::string_view text);
    bool loadDeviceImage(std::string_view bytes);
    void loadLegacyText(std::string_view bytes);
    std::string binaryBytes();
    std::string legacyBytes() const;
    void decodeTestEntry(int i);
    void applyPlanOverlay(int i);

    RecordSettings settings_;
};

// Knee type names.
std::string kneeTypeName(int code);

} // namespace lumo
