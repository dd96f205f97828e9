#pragma once
// A small JSON writer for the command line's --json outputs. Numbers are written with %.17g
// so they read back to the same double; text is escaped byte for byte (the record's text is
// single-byte, so bytes above 127 become \u00XX).

#include <string>
#include <string_view>

namespace lumo::cli {

std::string jsonString(std::string_view text);
std::string jsonNumber(double value);

// Builds one JSON value with commas handled by the writer.
class JsonWriter {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void value(double v);
    void value(int v);
    void value(std::string_view v);
    void value(const char* v) { value(std::string_view(v)); }
    void null();
    void raw(std::string_view json);

    template <typename T> void field(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    const std::string& str() const { return out_; }

  private:
    void separate();
    std::string out_;
    bool needComma_ = false;
    bool afterKey_ = false;
    int depth_ = 0;
};

} // namespace lumo::cli
