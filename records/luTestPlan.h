#pragma once
// A test plan: the header texts of a transformer and up to 10 planned tests, and its device
// image of 512 bytes (models 0 and 1) or 1024 bytes (model 2). The image is what the device
// runs, what a plan file stores and what a record embeds.

#include "records/DeviceModels.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace lumo {

inline constexpr int kMaxPlanTests = 10;
inline constexpr std::size_t kPlanImageMax = 1024;
inline constexpr std::uint32_t kPlanFileMagic = 0x0BADF00D;

// Model types (records/DeviceModels.h); a plan's nPlanType selects the image layout.
enum ModelType { kModelM400 = 0, kModelM400Q5 = 1, kModelM400X = 2 };

// One planned test (one tap connection).
struct PlanTest {
    double nNamePlateNum = 0;   // whole number of primary amps
    double fNamePlateDen = 0;   // secondary amps
    int nTapConnection = 1;     // tap code minus 1 (0 = "X1-X2")
    int uTestType = 1;          // bits: 1 ratio, 2 winding res., 4 excitation, 8 burden, 16 insul.
    double fVoltageRange = 500; // excitation voltage limit, volts (10 V steps on the device)
    double fCurrentRange = 5.0; // excitation current limit, amps (0.1 A steps)
    std::string szTestNote;     // 20 characters on the device
    int bDoBurdenTest = 0;      // current ratio error calculation requested
    double fBurdenVA = 0;       // maximum burden, VA
    double fCosPhi = 0;         // power factor
    double fSecCurrent = 0;     // rated secondary current, amps
    bool operator==(const PlanTest&) const = default;
};

class luTestPlan {
  public:
    luTestPlan() = default;
    virtual ~luTestPlan() = default;
    luTestPlan(const luTestPlan&) = default;
    luTestPlan& operator=(const luTestPlan&) = default;

    // Image size for a model type (the model table's; the first model's for an unknown type).
    static std::size_t imageSizeFor(int planType) {
        return modelOfTypeOrFirst(planType).planImageSize;
    }
    std::size_t imageSize() const { return imageSizeFor(nPlanType); }

    // Fills out (at least imageSize() bytes) from the fields.
    void encode(std::span<std::uint8_t> out) const;
    // Sets the fields from an image of at least imageSize() bytes for the current nPlanType.
    void decode(std::span<const std::uint8_t> in);

    // Plan file bytes around an encoded image, header type = nPlanType.
    std::string fileBytes(std::span<const std::uint8_t> img) const;
    // Parses plan file bytes into this plan. False (plan unchanged) for a file that is not a
    // plan file or that ends before its image does.
    bool loadFromBytes(std::string_view bytes);

    // Encode into `image` and write the plan file (atomically).
    bool save(const std::string& path);
    // Write a plan file around an image that is already encoded.
    bool saveImage(const std::string& path, std::span<const std::uint8_t> img) const;
    bool load(const std::string& path);

    std::array<std::uint8_t, kPlanImageMax> image{};
    int nKneeType = 1;
    int nTests = 0;
    std::string model;
    std::string station;
    std::string manufacturer;
    std::string comment;
    std::string company;
    std::string circuit;
    std::string serialnumber; // edited with the plan, not part of the image
    std::string operatorname; // edited with the plan, not part of the image
    int nPlanByte122 = 0;
    int nPlanByte123 = 50;
    std::array<PlanTest, kMaxPlanTests> rows{};
    int nPlanType = kModelM400X;
    bool operator==(const luTestPlan&) const = default;
};

} // namespace lumo
