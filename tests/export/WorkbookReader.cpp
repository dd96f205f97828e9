/*
 * Reads a workbook entirely in memory and supplies the pictures that tests put into one. The
 * constructor loads the file, unzip() fills entries_ with the unpacked members, and parse() then
 * looks the XML parts up there to build cells_ and pictures_, so the two must run in that order.
 * The first step to fail leaves its reason in error_ and ok_ stays false. The picture helpers meet
 * in Rgb8Image: patternBmp() encodes what testPattern() draws, and decodePng() returns the same
 * form, so a converted picture can be compared with ==.
 */
#include "tests/export/WorkbookReader.h"

#include "core/AtomicFile.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace lumo::test {
namespace {

// Little-endian number of up to four bytes, built from the highest byte down: 50 4B 03 04 gives
// 0x04034b50. It checks no bounds, so callers first make sure that at + bytes lies within b.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Unpacks one zip member in a single call. The output is sized to the expected length beforehand,
// so data that ends early, or needs more room than the directory announced, makes the result
// false.
bool inflateRaw(const char* data, std::size_t size, std::size_t expected, std::string& out) {
    out.assign(expected, '\0');
    z_stream z{};
    // Negative window bits select raw deflate: zip members carry no zlib header or checksum, and
    // inflate would reject them without this.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(expected);
    const int rc = inflate(&z, Z_FINISH);
    // Frees zlib's state on success and failure alike; the counters in z survive it, so total_out
    // can still be read below.
    inflateEnd(&z);
    return rc == Z_STREAM_END && z.total_out == expected;
}

// Owns a parsed document. Text that is not XML leaves doc null, and nodes() then finds nothing.
// The node pointers it hands out point into the tree and must not be used after the XmlDoc is
// gone.
struct XmlDoc {
    explicit XmlDoc(const std::string& text)
        : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                            XML_PARSE_NONET)) {}
    ~XmlDoc() { xmlFreeDoc(doc); }
    // Nodes matching an XPath expression (use local-name() to stay free of prefixes).
    std::vector<xmlNodePtr> nodes(const char* xpath, xmlNodePtr context = nullptr) const {
        std::vector<xmlNodePtr> out;
        if (!doc) return out;
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
        // Relative expressions now start at this node. One that begins with // would still search
        // the whole document, which is why searches below an anchor are written with .//
        if (context) ctx->node = context;
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx);
        if (r && r->nodesetval)
            for (int i = 0; i < r->nodesetval->nodeNr; ++i)
                out.push_back(r->nodesetval->nodeTab[i]);
        // This frees the result list, not the nodes in it, so the pointers copied to out stay
        // valid.
        xmlXPathFreeObject(r);
        xmlXPathFreeContext(ctx);
        return out;
    }
    xmlDocPtr doc;
};

// xmlGetProp looks at the local name only, so "embed" also finds r:embed. It returns an allocated
// copy that has to be freed here. A missing attribute and an empty one both come back as an empty
// string.
std::string attr(xmlNodePtr n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
}

// Joins the text of all descendants, so a shared string split into several formatted runs comes
// back as one piece.
std::string content(xmlNodePtr n) {
    xmlChar* v = xmlNodeGetContent(n);
    if (!v) return {};
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
}

std::string firstText(const XmlDoc& d, const char* xpath, xmlNodePtr context) {
    const auto n = d.nodes(xpath, context);
    return n.empty() ? std::string() : content(n[0]);
}

// The workbook's escape for characters XML cannot carry: _xHHHH_ is the character HHHH.
std::string unescapeOoxml(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The escape counts only with exactly four hex digits between _x and the closing
        // underscore: the first non-digit after _x must be the character at i + 6. Anything else
        // is copied as ordinary text.
        if (s.compare(i, 2, "_x") == 0 && i + 6 < s.size() && s[i + 6] == '_' &&
            s.find_first_not_of("0123456789ABCDEFabcdef", i + 2) == i + 6) {
            const unsigned long cp = std::stoul(s.substr(i + 2, 4), nullptr, 16);
            // Only ASCII codes fit in one UTF-8 byte; from 0x80 up the escape stays as written.
            // For _x0009_ a tab is added and i moves 6, the loop adding the seventh.
            if (cp < 0x80) {
                out += static_cast<char>(cp);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// "AB12" -> (12, 28)
std::pair<int, int> cellRef(const std::string& ref) {
    // Letters are base-26 digits running from A = 1 to Z = 26, with no zero: for AB, 1 * 26 + 2 =
    // 28. The row goes first in the pair because cells_ is keyed that way.
    int column = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
        column = column * 26 + (ref[i] - 'A' + 1);
    return {std::stoi(ref.substr(i)), column};
}

} // namespace

WorkbookReader::WorkbookReader(const std::string& path) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        error_ = "cannot read " + path;
        return;
    }
    ok_ = unzip(*bytes) && parse();
}

bool WorkbookReader::unzip(const std::string& b) {
    // The comma operator stores the message and then returns false. 22 bytes is the size of the
    // end record without a comment, and the check also keeps the subtraction below from wrapping.
    if (b.size() < 22) return error_ = "too short for a zip", false;
    std::size_t eocd = std::string::npos;
    // Searches backwards because a comment of up to 65535 bytes may follow the end record. The
    // test decrements i before use, so a file of 100 bytes starts at 78, the last place where 22
    // bytes fit.
    for (std::size_t i = b.size() - 22 + 1; i-- > 0 && b.size() - i < 66000;)
        if (le(b, i, 4) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd == std::string::npos) return error_ = "no end of central directory", false;
    const std::uint32_t count = le(b, eocd + 10, 2);
    std::size_t at = le(b, eocd + 16, 4);
    for (std::uint32_t e = 0; e < count; ++e) {
        if (at + 46 > b.size() || le(b, at, 4) != 0x02014b50)
            return error_ = "bad central directory", false;
        // Sizes come from the central directory, since a zip written as a stream may have zeros
        // for them in the local header.
        const std::uint32_t method = le(b, at + 10, 2), csize = le(b, at + 20, 4),
                            usize = le(b, at + 24, 4);
        const std::uint32_t nlen = le(b, at + 28, 2), xlen = le(b, at + 30, 2),
                            clen = le(b, at + 32, 2);
        const std::size_t local = le(b, at + 42, 4);
        const std::string name = b.substr(at + 46, nlen);
        // Moves on to the next directory record now; the rest of the loop works with local and
        // data.
        at += 46 + nlen + xlen + clen;
        if (local + 30 > b.size() || le(b, local, 4) != 0x04034b50)
            return error_ = "bad local header", false;
        // Name and extra lengths are read again from the local header, as its extra field may
        // differ in length from the one in the directory.
        const std::size_t data = local + 30 + le(b, local + 26, 2) + le(b, local + 28, 2);
        if (data + csize > b.size()) return error_ = "truncated member " + name, false;
        std::string out;
        // Method 0 is stored and 8 is deflate; any other method fails the whole workbook.
        if (method == 0)
            out = b.substr(data, csize);
        else if (method != 8 || !inflateRaw(b.data() + data, csize, usize, out))
            return error_ = "cannot inflate " + name, false;
        entries_[name] = std::move(out);
    }
    return true;
}

// Only the first worksheet is required; strings, styles and a drawing may be absent. Strings and
// formats are collected before the cells, which refer to them by index.
bool WorkbookReader::parse() {
    const auto sheet = entry("xl/worksheets/sheet1.xml");
    if (!sheet) return error_ = "no first worksheet", false;

    std::vector<std::string> strings;
    if (const auto sst = entry("xl/sharedStrings.xml")) {
        XmlDoc d(*sst);
        for (xmlNodePtr si : d.nodes("//*[local-name()='si']"))
            strings.push_back(unescapeOoxml(content(si)));
    }
    std::map<int, std::string> customFormats;
    std::vector<int> xfFormat;
    if (const auto styles = entry("xl/styles.xml")) {
        XmlDoc d(*styles);
        for (xmlNodePtr f : d.nodes("//*[local-name()='numFmt']"))
            customFormats[std::stoi(attr(f, "numFmtId"))] = attr(f, "formatCode");
        // A cell's s attribute counts the xf elements of cellXfs alone. Those under cellStyleXfs
        // must stay out, or every index would shift.
        for (xmlNodePtr xf : d.nodes("//*[local-name()='cellXfs']/*[local-name()='xf']"))
            xfFormat.push_back(std::stoi(attr(xf, "numFmtId")));
    }
    // Predefined formats have no numFmt element, so the two with a fixed name here are answered
    // directly and other unlisted ids read like "builtin 14".
    const auto formatName = [&](int id) -> std::string {
        if (id == 0) return "General";
        if (id == 49) return "@";
        if (auto it = customFormats.find(id); it != customFormats.end()) return it->second;
        return "builtin " + std::to_string(id);
    };

    XmlDoc d(*sheet);
    if (!d.doc) return error_ = "worksheet is not XML", false;
    for (xmlNodePtr c : d.nodes("//*[local-name()='c']")) {
        WorkbookCell cell;
        const std::string type = attr(c, "t");
        const std::string s = attr(c, "s");
        // Two steps lead to a format: s="2" picks xfFormat[2], and the id found there, say 164,
        // picks the code in customFormats. A cell without s counts as id 0.
        cell.numFormat =
            formatName(s.empty() ? 0 : xfFormat.at(static_cast<std::size_t>(std::stoi(s))));
        const auto v = d.nodes("*[local-name()='v']", c);
        // An inline string keeps its text under is and has no v; other kinds of cell keep theirs
        // in v.
        if (type == "inlineStr") {
            cell.hasValue = cell.isString = true;
            cell.value = firstText(d, "*[local-name()='is']", c);
        } else if (!v.empty()) {
            cell.hasValue = true;
            cell.isString = type == "s" || type == "str";
            cell.value = content(v[0]);
            // For type "s" the v element holds a position in the shared strings, so "3" is
            // replaced by strings[3].
            if (type == "s")
                cell.value = strings.at(static_cast<std::size_t>(std::stoi(cell.value)));
        }
        // Cells without a value are stored too, so that their number format can be checked.
        cells_[cellRef(attr(c, "r"))] = cell;
    }

    const auto drawing = entry("xl/drawings/drawing1.xml");
    if (!drawing) return true;
    std::map<std::string, std::string> targets;
    if (const auto rels = entry("xl/drawings/_rels/drawing1.xml.rels")) {
        XmlDoc r(*rels);
        for (xmlNodePtr rel : r.nodes("//*[local-name()='Relationship']"))
            targets[attr(rel, "Id")] = attr(rel, "Target");
    }
    XmlDoc dr(*drawing);
    for (xmlNodePtr anchor :
         dr.nodes("//*[local-name()='twoCellAnchor' or local-name()='oneCellAnchor']")) {
        WorkbookPicture p;
        // Anchors count columns and rows from 0, WorkbookPicture from 1: a col of 2 becomes column
        // 3.
        p.column =
            std::stoi(firstText(dr, "*[local-name()='from']/*[local-name()='col']", anchor)) + 1;
        p.row =
            std::stoi(firstText(dr, "*[local-name()='from']/*[local-name()='row']", anchor)) + 1;
        const auto ext = dr.nodes(".//*[local-name()='xfrm']/*[local-name()='ext']", anchor);
        if (!ext.empty()) {
            p.cx = std::stoll(attr(ext[0], "cx"));
            p.cy = std::stoll(attr(ext[0], "cy"));
        }
        const auto blip = dr.nodes(".//*[local-name()='blip']", anchor);
        if (!blip.empty()) {
            // The blip names a relationship, whose target is relative to xl/drawings, so
            // "../media/image1.bmp" becomes "xl/media/image1.bmp". An unknown id or member leaves
            // media empty.
            std::string target = targets[attr(blip[0], "embed")]; // "../media/image1.bmp"
            if (target.rfind("../", 0) == 0) target = "xl/" + target.substr(3);
            p.media = entry(target).value_or("");
        }
        pictures_.push_back(std::move(p));
    }
    return true;
}

std::optional<std::string> WorkbookReader::entry(const std::string& name) const {
    const auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

// The pointer leads into cells_ and is valid while the reader lives. It tells an absent cell from
// an empty one, which text() does not.
const WorkbookCell* WorkbookReader::cell(int row, int column) const {
    const auto it = cells_.find({row, column});
    return it == cells_.end() ? nullptr : &it->second;
}

std::string WorkbookReader::text(int row, int column) const {
    const WorkbookCell* c = cell(row, column);
    return c ? c->value : std::string();
}

// Red follows the column, green the row and blue their product, so flipped rows or swapped
// channels show up. With seed 1, x = 2 and y = 3 give 45, 16 and 9.
Rgb8Image testPattern(int w, int h, int seed) {
    Rgb8Image img{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            img.rgb += static_cast<char>((x * 7 + seed * 31) & 0xFF);
            img.rgb += static_cast<char>((y * 5 + seed) & 0xFF);
            img.rgb += static_cast<char>((x * y + 3 * seed) & 0xFF);
        }
    return img;
}

std::string patternBmp(int w, int h, int seed, int bpp, bool topDown, bool bitFields) {
    const Rgb8Image img = testPattern(w, h, seed);
    const int bytes = bpp / 8;
    // BMP rows are padded to a multiple of four bytes: 7 pixels of 24 bits take 21 bytes and a
    // stride of 24.
    const int stride = (w * bytes + 3) & ~3;
    const std::uint32_t pixels = static_cast<std::uint32_t>(stride * h);
    // 14 bytes of file header and 40 of info header, plus three 4-byte masks when there are bit
    // fields.
    const std::uint32_t offBits = bitFields ? 66 : 54;
    std::string out;
    const auto put = [&out](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out += "BM";
    put(offBits + pixels, 4);
    put(0, 4);
    put(offBits, 4);
    put(40, 4); // BITMAPINFOHEADER
    put(static_cast<std::uint32_t>(w), 4);
    // A negative height marks top-down rows; the cast keeps its two's complement bits for put().
    put(static_cast<std::uint32_t>(topDown ? -h : h), 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(bpp), 2);
    put(bitFields ? 3 : 0, 4);
    put(pixels, 4);
    put(2835, 4); // 72 dpi
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    if (bitFields) {
        put(0x00FF0000, 4);
        put(0x0000FF00, 4);
        put(0x000000FF, 4);
    }
    for (int row = 0; row < h; ++row) {
        // Bottom-up files start with the last row: with h = 5, row 0 writes y = 4.
        const int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const std::size_t at = static_cast<std::size_t>((y * w + x) * 3);
            out += img.rgb[at + 2];
            out += img.rgb[at + 1];
            out += img.rgb[at];
            // Not zero, so a reader that took this byte for a colour would get visibly wrong
            // pixels.
            if (bytes == 4) out += '\x7F'; // unused byte
        }
        out.append(static_cast<std::size_t>(stride - w * bytes), '\0');
    }
    return out;
}

std::optional<Rgb8Image> decodePng(const std::string& png) {
    if (png.size() < 8 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
        return std::nullopt;
    const auto be = [&png](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(png[at + static_cast<std::size_t>(i)]);
        return v;
    };
    Rgb8Image img;
    std::string idat, plte;
    int colourType = 2;
    // A chunk is length, type, data and CRC, 12 bytes besides the data. The bounds check on len
    // comes before the CRC is read from behind the data.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t len = be(at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + len > png.size()) return std::nullopt;
        // The CRC covers the type and the data but not the length, hence the start at at + 4 and
        // len + 4 bytes.
        if (crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), len + 4) !=
            be(at + 8 + len))
            return std::nullopt;
        if (type == "IHDR") {
            img.width = static_cast<int>(be(at + 8));
            img.height = static_cast<int>(be(at + 12));
            colourType = png[at + 17];
            if (png[at + 16] != 8 || (colourType != 2 && colourType != 3) || png[at + 20] != 0)
                return std::nullopt;
        } else if (type == "PLTE") {
            plte = png.substr(at + 8, len);
        } else if (type == "IDAT") {
            // The IDAT chunks together form one zlib stream, so they are joined before unpacking.
            idat += png.substr(at + 8, len);
        }
        at += 12 + len;
    }
    const std::size_t channels = colourType == 3 ? 1 : 3;
    if (colourType == 3 && plte.empty()) return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(img.width) * channels;
    // Each row is preceded by its filter byte: 7 RGB pixels take 22 bytes.
    std::string raw((rowBytes + 1) * static_cast<std::size_t>(img.height), '\0');
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                   reinterpret_cast<const Bytef*>(idat.data()),
                   static_cast<uLong>(idat.size())) != Z_OK ||
        rawSize != raw.size())
        return std::nullopt;
    // The row above the first counts as zeros.
    std::vector<unsigned char> prev(rowBytes, 0), cur(rowBytes);
    for (int y = 0; y < img.height; ++y) {
        const auto* line = reinterpret_cast<const unsigned char*>(raw.data()) +
                           static_cast<std::size_t>(y) * (rowBytes + 1);
        const int filter = line[0];
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // a is the same channel of the pixel to the left, b the byte above and c the one above
            // a; outside the picture they are 0.
            const int a = i >= channels ? cur[i - channels] : 0, b = prev[i],
                      c = i >= channels ? prev[i - channels] : 0;
            int pred = 0;
            switch (filter) {
            case 0:
                pred = 0;
                break;
            case 1:
                pred = a;
                break;
            case 2:
                pred = b;
                break;
            case 3:
                pred = (a + b) / 2;
                break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                // Picks the neighbour nearest to a + b - c, ties going to a, then b. For a = 10, b
                // = 20, c = 15 the estimate is 15 and c wins.
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default:
                return std::nullopt;
            }
            // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
            cur[i] = static_cast<unsigned char>(line[1 + i] + pred);
        }
        if (colourType == 2) {
            img.rgb.append(reinterpret_cast<const char*>(cur.data()), rowBytes);
        } else {
            for (const unsigned char index : cur) {
                // Index 4 uses palette bytes 12 to 14, so at least 15 must be there.
                if (3u * index + 3 > plte.size()) return std::nullopt;
                img.rgb.append(plte, 3u * index, 3);
            }
        }
        // The finished row becomes prev; the old one is overwritten byte by byte before any of it
        // is read as cur.
        cur.swap(prev);
    }
    return img;
}

} // namespace lumo::test
