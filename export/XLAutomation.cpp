#include "export/XLAutomation.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/UserInterface.h"
#include "export/BmpToPng.h"

#include <xlsxwriter.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace lumo {
namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr const char* kCaption = "Failed";

bool onSheet(int row, int column) {
    return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
}

// A cell's UTF-8 text as the workbook keeps it. A literal "_xHHHH_" would read back as the
// character HHHH, the workbook's own escape, so its underscore is escaped in turn.
std::string cellText(std::string_view utf8) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.compare(i, 2, "_x") == 0 && i + 6 < utf8.size() && hex(utf8[i + 2]) &&
            hex(utf8[i + 3]) && hex(utf8[i + 4]) && hex(utf8[i + 5]) && utf8[i + 6] == '_')
            out += "_x005F";
        out += utf8[i];
    }
    return out;
}

std::size_t utf8Chars(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The kinds of picture the workbook can carry, told by their first bytes.
bool isPictureFile(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    unsigned char head[8] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return true;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return true;
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return true;
    return n >= 2 && head[0] == 'B' && head[1] == 'M';
}

void pictureFailed(UserInterface& channel, const std::string& file) {
    channel.ShowCaptioned(kCaption,
                          "Cannot place the picture " + file +
                              ": the file cannot be read or is not a PNG, JPEG, GIF or BMP image.");
}

// Reads a whole file into buf, reusing its memory from the picture before.
bool readInto(const std::string& path, std::string& buf) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        buf.resize(static_cast<std::size_t>(size));
        ok = std::fread(buf.data(), 1, buf.size(), f) == buf.size();
    }
    std::fclose(f);
    return ok;
}

// The reason a save failed, in our words. When a file operation of the library failed (its
// scratch files or the zip it writes: a full disk, a size limit), the system's reason says
// more than the library's own text ("Zip generic error ZIP_ERRNO while creating the xlsx
// file"), so it reads as any other failed write.
std::string libraryFailure(lxw_error err, int error) {
    switch (err) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (error != 0) return "the file cannot be written: " + systemErrorText(error);
        break;
    default:
        break;
    }
    return lxw_strerror(err);
}

// The library writes numbers with the C library's printf, which follows the locale: while a
// workbook is made, this thread formats numbers by the "C" rules, so a decimal comma never
// reaches the file.
class CNumericLocale {
  public:
    CNumericLocale() : c_(::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_) previous_ = ::uselocale(c_);
    }
    ~CNumericLocale() {
        if (!c_) return;
        ::uselocale(previous_);
        ::freelocale(c_);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

  private:
    locale_t c_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

} // namespace

std::string cellName(int row, int column) {
    std::string letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + cformat("%d", row);
}

CXLAutomation::CXLAutomation(UserInterface& channel, bool /*visible*/)
    : channel_(channel), sheet_(std::make_unique<Sheet>()) {}

CXLAutomation::~CXLAutomation() = default;

void CXLAutomation::Release() {
    sheet_.reset();
}

bool CXLAutomation::PutCellText(int row, int column, std::string_view text) {
    if (!sheet_ || text.empty() || !onSheet(row, column)) return false;
    std::string utf8 = cellText(text);
    if (utf8Chars(utf8) > kMaxCellChars) {
        channel_.ShowCaptioned(
            kCaption, cformat("Cannot write cell %s: the text is longer than %zu characters.",
                              cellName(row, column).c_str(), kMaxCellChars));
        return false;
    }
    Cell& cell = sheet_->cells[{row, column}];
    cell.text = std::move(utf8);
    cell.hasText = true;
    cell.hasNumber = false;
    return true;
}

bool CXLAutomation::PutCellNumber(int row, int column, double value, std::string_view format) {
    if (!sheet_ || !std::isfinite(value) || !onSheet(row, column)) return false;
    Cell& cell = sheet_->cells[{row, column}];
    cell.format = format == "General" ? std::string() : std::string(format);
    cell.number = value;
    cell.hasNumber = true;
    cell.hasText = false;
    cell.text.clear();
    return true;
}

bool CXLAutomation::PutCellFormat(int row, int column, std::string_view format) {
    if (!sheet_ || !onSheet(row, column)) return false;
    sheet_->cells[{row, column}].format = format == "General" ? std::string() : std::string(format);
    return true;
}

bool CXLAutomation::PlacePicture(const std::string& file, int row, int column, double scale) {
    if (!sheet_ || file.empty() || !onSheet(row, column) || !(scale >= 0)) return false;
    if (!isPictureFile(file)) {
        pictureFailed(channel_, file);
        return false;
    }
    sheet_->pictures.push_back({file, row, column, scale});
    return true;
}

bool CXLAutomation::PlacePicture(const std::string& file, const lumo::Picture& drawn, int row,
                                 int column, double scale) {
    if (!sheet_ || file.empty() || !onSheet(row, column) || !(scale >= 0)) return false;
    sheet_->pictures.push_back({file, row, column, scale, &drawn});
    return true;
}

bool CXLAutomation::writeFile(const std::string& path, bool readOnlyRecommended, std::string& why) {
    const CNumericLocale numbers;
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb) {
        why = "the workbook cannot be made";
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    std::map<std::string, lxw_format*> formats;
    for (const auto& [at, cell] : sheet_->cells) {
        lxw_format* fmt = nullptr;
        if (!cell.format.empty()) {
            auto& f = formats[cell.format];
            if (!f) {
                f = workbook_add_format(wb);
                format_set_num_format(f, cell.format.c_str());
            }
            fmt = f;
        }
        const auto r = static_cast<lxw_row_t>(at.first - 1);
        const auto c = static_cast<lxw_col_t>(at.second - 1);
        if (cell.hasNumber)
            worksheet_write_number(ws, r, c, cell.number, fmt);
        else if (cell.hasText)
            worksheet_write_string(ws, r, c, cell.text.c_str(), fmt);
        else if (fmt)
            worksheet_write_blank(ws, r, c, fmt);
    }
    std::vector<std::string> pngs; // the library reads them when the workbook is closed
    pngs.reserve(sheet_->pictures.size());
    BmpToPng converter;
    std::string file;
    for (const PlacedPicture& p : sheet_->pictures) {
        lxw_image_options options{};
        options.x_scale = options.y_scale = p.scale == 0 ? 1.0 : p.scale;
        const auto r = static_cast<lxw_row_t>(p.row - 1);
        const auto c = static_cast<lxw_col_t>(p.column - 1);
        // Pictures drawn in this run and BMP files travel as PNG; a BMP of a kind the converter
        // leaves alone goes in as it is.
        std::optional<std::string> png;
        if (p.drawn) {
            if (std::string drawn = encodePng(*p.drawn); !drawn.empty()) png = std::move(drawn);
        } else if (readInto(p.file, file) && file.rfind("BM", 0) == 0) {
            png = converter.convert(file);
        }
        lxw_error placed;
        if (png) {
            pngs.push_back(std::move(*png));
            placed = worksheet_insert_image_buffer_opt(
                ws, r, c, reinterpret_cast<const unsigned char*>(pngs.back().data()),
                pngs.back().size(), &options);
        } else {
            placed = worksheet_insert_image_opt(ws, r, c, p.file.c_str(), &options);
        }
        // The file was a picture when it was placed; one that changed since is left out.
        if (placed != LXW_NO_ERROR) pictureFailed(channel_, p.file);
    }
    if (readOnlyRecommended) workbook_read_only_recommended(wb);
    errno = 0;
    const lxw_error err = workbook_close(wb);
    const int error = errno;
    if (err != LXW_NO_ERROR) {
        why = libraryFailure(err, error);
        return false;
    }
    return true;
}

bool CXLAutomation::SaveWorkbook(const std::string& file, const std::string& password,
                                 const std::string& writePassword, bool readOnlyRecommended,
                                 bool createBackup) {
    if (!sheet_) return false;
    const auto failed = [&](const std::string& why) {
        channel_.ShowCaptioned(kCaption, "Cannot save the workbook " + file + ": " + why + ".");
        return false;
    };
    if (file.empty()) return failed("no file name");
    if (!password.empty() || !writePassword.empty())
        return failed("password protection is not available");

    // The library writes the workbook straight to a temporary name beside the target, which
    // is renamed over it once the workbook is whole: an older workbook stays until then.
    std::string why;
    const bool saved = writeFileAtomicBy(file, [&](const std::string& temporary) {
        if (!writeFile(temporary, readOnlyRecommended, why)) return false;
        std::error_code ec;
        if (createBackup && std::filesystem::exists(file, ec)) {
            std::filesystem::copy_file(file, file + ".bak",
                                       std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                why = "the backup " + file + ".bak cannot be written";
                errno = ec.value();
                return false;
            }
        }
        return true;
    });
    if (!saved) {
        if (!why.empty()) return failed(why);
        return failed("the file cannot be written: " + systemErrorText(errno));
    }
    return true;
}

} // namespace lumo
