// The HID backend on hidapi (hidraw). Report lengths come from the report descriptor that
// sysfs exposes for a hidraw node; without it both lengths are 65 bytes.

#include "device/HidBackend.h"
#include "device/HidReportDescriptor.h"

#include <hidapi/hidapi.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumo {
namespace {

std::optional<ParsedReportDescriptor> descriptorFor(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string node = fs::path(path).filename().string();
    if (node.rfind("hidraw", 0) != 0) return std::nullopt;
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return parseReportDescriptor(bytes);
}

class HidapiHandle : public HidHandle {
  public:
    HidapiHandle(hid_device* dev, const std::optional<ParsedReportDescriptor>& desc) : dev_(dev) {
        if (desc && desc->lengths.input > 1 && desc->lengths.output > 1) {
            lengths_ = desc->lengths;
            numbered_ = desc->numberedReports;
        }
    }
    ~HidapiHandle() override { hid_close(dev_); }
    HidReportLengths ReportLengths() const override { return lengths_; }
    bool Write(const std::uint8_t* report, std::size_t length) override {
        return hid_write(dev_, report, length) >= 0;
    }
    int Read(std::uint8_t* buf, std::size_t length, int timeoutMs) override {
        if (length == 0) return -1;
        // hidraw hands out the report ID only for numbered reports; otherwise the report
        // starts with its payload and we put the 0 in front ourselves.
        if (numbered_) return hid_read_timeout(dev_, buf, length, timeoutMs);
        buf[0] = 0;
        const int n = hid_read_timeout(dev_, buf + 1, length - 1, timeoutMs);
        return n > 0 ? n + 1 : n;
    }

  private:
    hid_device* dev_;
    HidReportLengths lengths_;
    bool numbered_ = false;
};

class HidapiBackend : public HidBackend {
  public:
    HidapiBackend() { hid_init(); }
    ~HidapiBackend() override { hid_exit(); }
    std::vector<HidDeviceInfo> Enumerate() override {
        std::vector<HidDeviceInfo> out;
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next)
            out.push_back({d->path ? d->path : "", d->vendor_id, d->product_id});
        hid_free_enumeration(list);
        return out;
    }
    std::unique_ptr<HidHandle> Open(const std::string& path) override {
        hid_device* dev = hid_open_path(path.c_str());
        if (!dev) return nullptr;
        return std::make_unique<HidapiHandle>(dev, descriptorFor(path));
    }
};

} // namespace

std::unique_ptr<HidBackend> makeHidapiBackend() {
    return std::make_unique<HidapiBackend>();
}

} // namespace lumo
