/*
 * Plays the device's end of the conversation as a state machine fed one byte at a time. Feed
 * routes each byte by state_: in Idle it goes to command, which answers at once or waits for more;
 * Digits collects a three-digit number for afterDigits; PlanImage gathers uploaded hex;
 * TestWaitAck holds a PC-driven test until the PC answers. Replies are appended to one vector in
 * sending order, and the state persists between calls, so a command may be split over several.
 * Feed holds m_ while the private helpers run, so they take no lock themselves.
 */
#include "tools/lumo-devsim/DeviceEngine.h"

#include "core/CFormat.h"
#include "device/HexText.h"
#include "records/ByteIO.h"
#include "records/luTestPlan.h"

#include <cctype>
#include <stdexcept>

namespace lumo::sim {
namespace {

// perLine counts hex digits, not bytes: 64 puts 32 bytes on a line. Empty input gives an empty
// string.
std::string hexLines(std::span<const std::uint8_t> bytes, std::size_t perLine) {
    const std::string hex = hexEncode(bytes);
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += perLine)
        out += hex.substr(i, perLine) + "\r\n";
    return out;
}

const char* kneeName(int code) {
    switch (code) {
    case 2:
        return "IEEE 45 Deg";
    case 3:
        return "IEC 10/50";
    default:
        return "IEEE 30 Deg";
    }
}

} // namespace

const DeviceModel& simulatedModel(std::string_view name) {
    const DeviceModel* m = modelNamed(name);
    if (!m) throw std::invalid_argument("no device model is named " + std::string(name));
    return *m;
}

// Keeps only the address of the model, which must therefore outlive the engine; SetModel is bound
// by the same rule.
DeviceEngine::DeviceEngine(const DeviceModel& model, bool usb) : model_(&model), usb_(usb) {}

void DeviceEngine::SetModel(const DeviceModel& model) {
    std::lock_guard l(m_);
    model_ = &model;
}

int DeviceEngine::ModelType() const {
    return model_->type;
}

void DeviceEngine::SetReplyOverride(char command, std::string bytes) {
    std::lock_guard l(m_);
    overrides_[command] = std::move(bytes);
}

void DeviceEngine::SetVersionOverride(std::string line) {
    std::lock_guard l(m_);
    versionOverride_ = std::move(line);
}

// Takes no lock because command calls it while Feed holds m_, and a std::mutex must not be locked
// twice by one thread.
std::string DeviceEngine::VersionLine() const {
    if (versionOverride_) return *versionOverride_;
    return std::string(model_->simulatorVersion);
}

void DeviceEngine::AddRecord(int number, SimRecord record) {
    std::lock_guard l(m_);
    records_[number] = std::move(record);
}

void DeviceEngine::SetPlan(int slot, std::vector<std::uint8_t> image) {
    std::lock_guard l(m_);
    plans_[slot] = std::move(image);
}

std::optional<std::vector<std::uint8_t>> DeviceEngine::Plan(int slot) const {
    std::lock_guard l(m_);
    auto it = plans_.find(slot);
    if (it == plans_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> DeviceEngine::RecordTextOf(int number) const {
    std::lock_guard l(m_);
    auto it = records_.find(number);
    if (it == records_.end()) return std::nullopt;
    return recordText(it->second);
}

std::string DeviceEngine::CommandLog() const {
    std::lock_guard l(m_);
    return log_;
}

bool DeviceEngine::InPanelMode() const {
    std::lock_guard l(m_);
    return panel_;
}

std::vector<Reply> DeviceEngine::Feed(std::string_view bytes) {
    std::lock_guard l(m_);
    std::vector<Reply> out;
    for (char c : bytes) {
        switch (state_) {
        case State::Digits:
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits_.push_back(c);
                if (digits_.size() == 3) afterDigits(out);
            } else {
                state_ = State::Idle; // a broken number: the command is dropped
                // The byte that broke the number is itself taken as a command: L1W drops the L and
                // answers the W.
                command(c, out);
            }
            break;
        case State::PlanImage:
            // Bytes that are not hex digits, such as line breaks, are skipped. Until the wanted
            // count is reached nothing is taken as a command; a B is just another digit here.
            if (std::isxdigit(static_cast<unsigned char>(c))) planHex_.push_back(c);
            if (planHex_.size() == planHexWanted_) {
                plans_[planSlot_] = hexDecodePairs(planHex_);
                // Called with m_ held: a callback that used a locking method of this engine, such
                // as Plan, would deadlock, so the image is passed in.
                if (onPlanStored) onPlanStored(planSlot_, plans_[planSlot_]);
                state_ = State::Idle;
                out.push_back({'r', cformat("PLAN %03d STORED\r\nOK\r\n", planSlot_)});
            }
            break;
        case State::TestWaitAck:
            if (c == '\r') {
                state_ = State::Idle;
                runTestSteps(out);
            } else if (c == 'S') {
                command(c, out);
            }
            break;
        case State::Idle:
            command(c, out);
            break;
        }
    }
    return out;
}

void DeviceEngine::command(char c, std::vector<Reply>& out) {
    if (c == '\r' || c == '\n') return; // the end of "B\r", or an acknowledgement unasked
    log_.push_back(c);
    // L, x and r are left out because their override replaces the reply after the digits, in
    // afterDigits. For the other letters the override replaces the action too: an overridden T
    // starts no test, though B still leaves panel mode.
    if (c != 'L' && c != 'x' && c != 'r' && overrides_.count(c)) {
        if (c == 'B') panel_ = false;
        out.push_back({c, overrides_[c]});
        return;
    }
    switch (c) {
    case 'B':
        panel_ = false;
        out.push_back({c, usb_ ? "BOK\r\n" : "OK\r\n"});
        break;
    case 'W':
        out.push_back({c, VersionLine() + "\r\n"});
        break;
    case 'd':
        out.push_back({c, recordDirectory()});
        break;
    case 'p':
        out.push_back({c, planDirectory()});
        break;
    case 'L':
    case 'x':
    case 'r':
        pending_ = c;
        digits_.clear();
        state_ = State::Digits;
        break;
    case 'R': {
        // Without a loaded record R answers a bare DONE, and so it does after an L that did not
        // find its number, since that clears loaded_.
        auto it = loaded_ ? records_.find(*loaded_) : records_.end();
        out.push_back({c, it == records_.end() ? std::string("DONE\r\n") : recordText(it->second)});
        break;
    }
    case 'X':
        panel_ = true;
        break;
    case 'T':
    case 't':
        startTest(c == 'T', out);
        break;
    case 'S':
        steps_.clear();
        nextStep_ = 0;
        state_ = State::Idle;
        out.push_back({c, "MESSAGE=TEST STOPPED\r\n"});
        break;
    default:
        break; // unknown bytes are ignored, as the device does
    }
}

void DeviceEngine::afterDigits(std::vector<Reply>& out) {
    const int n = std::stoi(digits_);
    // Set before the switch, so that the r case can replace it with PlanImage. An overridden r
    // returns earlier and so waits for no image.
    state_ = State::Idle;
    if (overrides_.count(pending_)) {
        out.push_back({pending_, overrides_[pending_]});
        return;
    }
    switch (pending_) {
    case 'L':
        if (records_.count(n)) {
            loaded_ = n;
            out.push_back({'L', cformat("TEST %03d LOADED\r\n", n)});
        } else {
            loaded_.reset();
            out.push_back({'L', cformat("TEST %03d NOT FOUND\r\n", n)});
        }
        break;
    case 'x': {
        auto it = plans_.find(n);
        std::string text;
        if (it != plans_.end()) text = hexLines(it->second, 64);
        out.push_back({'x', text + "DONE\r\n"});
        break;
    }
    case 'r':
        planSlot_ = n;
        planHex_.clear();
        planHexWanted_ = 2 * luTestPlan::imageSizeFor(ModelType());
        state_ = State::PlanImage;
        out.push_back({'r', "GO\r\n"});
        break;
    default:
        break;
    }
}

std::string DeviceEngine::recordDirectory() const {
    std::string out;
    const std::string type = model_->recordTestTypes ? "CT RATIO" : "";
    for (const auto& [n, r] : records_)
        out += recordDirectoryLines(n, r, type);
    for (int i = 0; i < extraEntries_; ++i)
        out += cformat("#%d\r\n", 500 + i);
    return out + "DONE\r\n";
}

std::string DeviceEngine::planDirectory() const {
    std::string out;
    for (const auto& [slot, image] : plans_) {
        luTestPlan plan;
        plan.nPlanType = ModelType();
        std::vector<std::uint8_t> img = image;
        // Works on a copy brought to kPlanImageMax, zero-filled if shorter, so decode gets a
        // full-length buffer while the stored plan stays as it was.
        img.resize(kPlanImageMax);
        plan.decode(img);
        out += cformat("#%d\r\nKNEE=%s\r\nCOMPANY=%s\r\nSTATION=%s\r\nCIRCUIT=%s\r\n", slot,
                       kneeName(plan.nKneeType), plan.company.c_str(), plan.station.c_str(),
                       plan.circuit.c_str());
    }
    for (int i = 0; i < extraEntries_; ++i)
        out += cformat("#%d\r\n", 500 + i);
    return out + "DONE\r\n";
}

void DeviceEngine::SetPcTestOptions(const PcTestOptions& options) {
    std::lock_guard l(m_);
    pcTest_ = options;
}

std::vector<std::array<std::uint8_t, kTestEntrySize>> DeviceEngine::PcTestEntries() const {
    std::lock_guard l(m_);
    return pcEntries_;
}

// Builds the whole test as a list of steps, then sends the first batch. A T test needs three
// acknowledgements (range selector, ratio prompt, end of the rising readings) before its data goes
// out, a t test only the first two.
void DeviceEngine::startTest(bool excitation, std::vector<Reply>& out) {
    const int primaries[] = {1200, 900, 500, 200};
    const int primary = primaries[testsRun_ % 4];
    const bool reversed = testsRun_ % 2 == 1; // every second CT is wired the other way round
    const auto entry = makeTestEntry(primary, excitation, testsRun_ + 1, reversed);
    ++testsRun_;
    // Stored before the extra bytes are added, so PcTestEntries returns the plain entry.
    pcEntries_.push_back(entry);
    const double turns = primary / 5.0;
    // Read back from the entry, in ten-thousandths, so that the RATIO line agrees with the data
    // sent later.
    const double ratio = readU32(entry, 136) / 10000.0;
    steps_.clear();
    nextStep_ = 0;
    steps_.push_back({"MESSAGE=SET THE VOLTAGE RANGE SELECTOR TO 500V\r\n", true});
    steps_.push_back(
        {cformat("MESSAGE=RATIO TEST, 100V MAX (%d TURNS)\r\n", static_cast<int>(turns)), true});
    std::string readings;
    for (double v : {20.0, 45.6, pcTest_.voltageTooHigh ? 112.0 : 80.0})
        readings += cformat("I=%.4f A V=%.1f V\r\n", v / 2000.0, v);
    if (pcTest_.voltageTooHigh)
        readings += cformat("MESSAGE=VOLTAGE TOO HIGH!\r\nI=%.4f A V=%.1f V\r\n", 0.04, 80.0);
    readings += cformat("RATIO=%.2f :1\r\nPOLARITY=%c\r\n", ratio, reversed ? '-' : '+');
    steps_.push_back({readings, false});
    if (excitation) {
        steps_.push_back({"MESSAGE=TURN VOLTAGE CONTROL UP TO SATURATE THE CT\r\n"
                          "TURN VOLTAGE CONTROL UP\r\n",
                          false});
        std::string up;
        // Takes every fourth point from the last index down. A point is four bytes, current in
        // 1/10000 A and then voltage in 1/10 V, so stored values 100 and 456 print as I=0.0100 A
        // V=45.6 V.
        for (int k = kDevicePoints - 1; k >= 0; k -= 4)
            up += cformat("I=%.4f A V=%.1f V\r\n", readU16(entry, 4 * k) / 10000.0,
                          readU16(entry, 4 * k + 2) / 10.0);
        steps_.push_back({up, true});
        steps_.push_back(
            {"MESSAGE=LOWER CURRENT NOW\r\nLOWER CURRENT NOW\r\nI=0.0010 A V=2.0 V\r\n", false});
    }
    // Without extra bytes the 152-byte entry makes 304 hex digits, exactly four lines of 76; two
    // extra bytes add a fifth line of four digits.
    std::vector<std::uint8_t> data(entry.begin(), entry.end());
    for (std::size_t i = 0; i < pcTest_.extraDataBytes; ++i)
        data.push_back(i % 2 == 0 ? 0xA5 : 0x5A);
    // "data" in lower case is not the start of the data; only "DATA" is.
    steps_.push_back({"data\r\nDATA\r\n" + hexLines(data, 76) + "DONE\r\n", false});
    runTestSteps(out);
}

// Sends steps until one asks for an acknowledgement or the list ends. nextStep_ has by then moved
// past that step, so the PC's return resumes with the one after it. Replies carry the letter T
// even for a test started with t.
void DeviceEngine::runTestSteps(std::vector<Reply>& out) {
    while (nextStep_ < steps_.size()) {
        const Step& s = steps_[nextStep_++];
        out.push_back({'T', s.lines});
        if (s.waitAck) {
            state_ = State::TestWaitAck;
            return;
        }
    }
    steps_.clear();
    nextStep_ = 0;
}

} // namespace lumo::sim
