#pragma once
// The device models, one row each: how a version line names the model, the names the program
// shows for it, its plan layout and what it measures. The device link, the caption, lumo-cli,
// the plan files and the simulator all read this table; a new model is a new row.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumo {

struct DeviceModel {
    // The model type: ZedDevice's modelType and a plan's nPlanType. Several rows may share one
    // (a sibling model that plans as another); the first row of a type names the type.
    int type = 0;
    // The version line names this model when it contains this text. Rows are tried in order
    // and the last that matches wins; the first row matches every line.
    std::string_view versionMatch;
    std::string_view name;             // messages and lumo-cli: "M400X"
    std::string_view caption;          // the caption's connected device: "LUMO-M400X"
    std::string_view simulatorName;    // lumo-devsim --model (the name is also taken)
    std::string_view simulatorVersion; // the version line the simulator sends
    std::size_t planImageSize = 512;   // bytes of a plan image on the wire and in files
    std::size_t planRowSize = 32;      // bytes of one planned test in the image
    bool planBytes122And123 = false;   // the image carries nPlanByte122 and nPlanByte123
    bool burden = false;               // measures burden (record-level results)
    bool insulation = false;           // measures insulation resistance
    bool recordTestTypes = false;      // its records carry a test type (the directory's Type)
};

inline constexpr std::array<DeviceModel, 4> kDeviceModels = {{
    {0, "", "M400", "LUMO", "M400", "LUMO M400 V3.20", 512, 32, false, false, false, false},
    // The sibling model: plans and names as the M400; its records say which test they hold.
    {0, "TK5200", "M400", "LUMO", "TK5200", "LUMO TK5200 V1.10", 512, 32, false, false, false,
     true},
    {1, "Q5", "M400 Q5", "LUMO-Q5", "M400Q5", "LUMO M400 Q5 V3.20", 512, 32, false, false, false,
     false},
    {2, "M400X", "M400X", "LUMO-M400X", "M400X", "LUMO M400X V4.05", 1024, 64, true, true, true,
     false},
}};

// The model a version line names (the first row when no other matches).
const DeviceModel& modelOfVersionLine(std::string_view line);
// The first row of a model type; nullptr for a type no model has.
const DeviceModel* modelOfType(int type);
// The first row of a model type, or the first row of the table for a type no model has.
const DeviceModel& modelOfTypeOrFirst(int type);
// The row whose simulator name or name is this; nullptr when none is.
const DeviceModel* modelNamed(std::string_view name);
// The highest model type of the table.
int lastModelType();
// The names of the model types, in type order: "M400, M400 Q5 or M400X".
std::string modelTypeNames();

} // namespace lumo
