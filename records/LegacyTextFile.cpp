// Legacy text record files: "KEY: value" lines, read into a record and rewritten on save.

#include "core/CFormat.h"
#include "records/ByteIO.h"
#include "records/ExcitationAnalysis.h"
#include "records/luTest.h"

#include <algorithm>
#include <vector>

namespace lumo {
namespace {

// Lines as a C line reader with a 1024-byte buffer returns them: each piece ends after its
// LF or after 1023 characters, and keeps its line end.
std::vector<std::string_view> readerLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line of 2,500 characters plus LF comes back as pieces of 1023, 1023 and 455, so a long
        // value is cut at the first piece and the rest is looked at as lines of its own. The
        // pieces are views into text and live only as long as it does.
        std::size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        end = std::min(end, pos + 1023);
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

std::string_view stripLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

struct KeyValue {
    std::string_view key;   // up to and including the first colon
    std::string_view value; // after the colon and the one character after it, no trailing blanks
};

bool splitKey(std::string_view line, KeyValue& kv) {
    // The first colon ends the key, so a value may hold colons itself: "TIME: 10:25" gives the key
    // "TIME:" and the value "10:25".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    kv.key = line.substr(0, colon + 1);
    // The character after the colon is dropped whatever it is. The length test covers a line that
    // ends at its colon, where substr(colon + 2) would start past the end and throw; such a line
    // has an empty value.
    std::string_view value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view{};
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    kv.value = value;
    return true;
}

// The test a "REC NUMBER:" value addresses: value - 1, with 0 (and anything below) giving 0.
int recordIndex(std::string_view value) {
    return std::max(parseLeadingInt(value) - 1, 0);
}

} // namespace

void luTest::loadLegacyText(std::string_view bytes) {
    std::string dateText, timeText;
    int current = 0;
    int pointCounter = 0;
    for (const std::string_view raw : readerLines(bytes)) {
        // Each piece is stored before it is parsed, also those without a key, because
        // legacyBytes() rebuilds the file from this text. Text is added to what legacyText already
        // holds.
        legacyText.append(raw);
        KeyValue kv;
        if (!splitKey(stripLineEnd(raw), kv)) continue;
        const std::string_view key = kv.key, value = kv.value;
        // Looked up anew for each line, so a change of current takes effect from the next line on.
        // Per-test lines ahead of the first "REC NUMBER:" go to test 0.
        TestResult& t = tests[static_cast<std::size_t>(current)];
        if (key == "COMPANY:")
            company = limitText(value, kHeaderChars);
        else if (key == "STATION:")
            station = limitText(value, kHeaderChars);
        else if (key == "DATE:")
            dateText = limitText(value, kDateTimeChars);
        else if (key == "TIME:")
            timeText = limitText(value, kDateTimeChars);
        else if (key == "CIRCUIT:")
            circuit = limitText(value, kHeaderChars);
        else if (key == "MFR:")
            manufacturer = limitText(value, kHeaderChars);
        else if (key == "MODEL:")
            model = limitText(value, kHeaderChars);
        else if (key == "SN:")
            serialnumber = limitText(value, kHeaderChars);
        else if (key == "OPERATOR:")
            operatorname = limitText(value, kHeaderChars);
        else if (key == "COMMENTS:")
            comment = limitText(value, kCommentChars);
        else if (key == "# OF SHOTS:")
            numtests = std::clamp(parseLeadingInt(value), 0, 10);
        else if (key == "NAMEPLATE RATIO:") {
            // "120.0 (600:5.0)" gives numerator 600 and denominator 5.0 from the parentheses; the
            // 120.0 in front is ignored. A value without parentheses sets only the numerator and
            // leaves the denominator as it was.
            const std::size_t paren = value.find('(');
            if (paren != std::string_view::npos) {
                std::string_view inner = value.substr(paren + 1);
                const std::size_t colon = inner.find(':');
                t.nNamePlateNum = parseLeadingInt(inner.substr(0, colon));
                std::string_view den =
                    colon == std::string_view::npos ? std::string_view{} : inner.substr(colon + 1);
                if (!den.empty() && den.back() == ')') den.remove_suffix(1);
                t.fNamePlateDen = parseLeadingDouble(den);
            } else {
                t.nNamePlateNum = truncToInt(parseLeadingDouble(value));
            }
        } else if (key == "EXCITATION CUR:")
            t.fTestRatioCur = parseLeadingDouble(value);
        else if (key == "EXCITATION VTG:")
            t.fTestRatioVtg = parseLeadingDouble(value);
        else if (key == "MEASURED RATIO:")
            t.fTestRatio = parseLeadingDouble(value);
        else if (key == "PHASE ANGLE:")
            t.fTestPhase = parseLeadingDouble(value);
        else if (key == "TEST NOTES:")
            t.szTestNote = limitText(value, kNoteChars);
        else if (key == "KNEE POINT TYPE:") {
            // Matched anywhere in the value, so the longer "IEEE 45 DEGREE TANGENT" that
            // legacyBytes() writes is recognised too. Text with neither phrase, such as the ASA
            // one, gives 0.
            if (value.find("IEEE 45 DEG") != std::string_view::npos)
                t.nKneeType = 2;
            else if (value.find("IEEE 30 DEG") != std::string_view::npos)
                t.nKneeType = 1;
            else
                t.nKneeType = 0;
            // Only a type read for the first test is passed on to the record; those of later tests
            // stay with their test.
            if (current == 0) setKneeType(t.nKneeType);
        } else if (key == "REC NUMBER:") {
            const int index = recordIndex(value);
            // Points are numbered per test, so the next "CURRENT:" line fills slot 0 again. A
            // record number that comes twice overwrites its earlier points from the start.
            pointCounter = 0;
            // The file holds at most ten tests; a later number ends the reading here.
            if (index > 9) break;
            current = index;
        } else if (key == "CURRENT:") {
            // Points beyond the last slot are ignored, which keeps the writes inside dpAmps and
            // dpVolts.
            if (pointCounter < kDataPointSlots) {
                const auto slot = static_cast<std::size_t>(pointCounter);
                t.dpAmps[slot] = parseLeadingDouble(value);
                // In "0.050 VOLTAGE: 123.4" the label is found at 6 and the number starts at 6 + 9
                // = 15, after the eight label characters and one blank. The min() keeps the start
                // inside a value that ends right at the label.
                const std::size_t v = value.find("VOLTAGE:");
                t.dpVolts[slot] =
                    v == std::string_view::npos
                        ? 0.0
                        : parseLeadingDouble(value.substr(std::min(v + 9, value.size())));
                ++pointCounter;
            }
        }
    }
    // Joined after the loop because the two lines may come in either order or be absent.
    testdatetime = limitText(dateText + " " + timeText, kDateTimeChars);
    // Done once everything is read: the points are complete only then, and the number of shots may
    // stand anywhere in the file. Knee points that are already nonzero are kept.
    for (int i = 0; i < numtests; ++i)
        computeKneePoints(tests[static_cast<std::size_t>(i)]);
    for (int i = 0; i < numtests; ++i)
        computeGraphGrid(tests[static_cast<std::size_t>(i)]);
}

// Replays the stored text line by line and puts current field values in place of the editable
// keys. Other keyed lines, among them the date, the number of shots and the readings, are copied
// as they were loaded, so changes to those fields do not reach the output.
std::string luTest::legacyBytes() const {
    // The note of test i; numbers in the file may address tests the record does not hold.
    auto noteOf = [this](int i) -> std::string {
        if (i < 0 || i >= kMaxTests) return {};
        return tests[static_cast<std::size_t>(i)].szTestNote;
    };
    auto testOf = [this](int i) -> const TestResult& {
        // Static, so the returned reference stays valid after the lambda ends. Loading stores a
        // line such as "REC NUMBER: 25" before it stops there, and index 24 lies beyond the tests
        // array.
        static const TestResult empty{};
        if (i < 0 || i >= kMaxTests) return empty;
        return tests[static_cast<std::size_t>(i)];
    };
    std::string out;
    int current = 0;
    bool recSeen = false, noteWritten = false;
    std::size_t pos = 0;
    while (true) {
        const std::size_t lf = legacyText.find('\n', pos);
        if (lf == std::string::npos) break; // a final piece without LF is dropped
        const std::string_view line =
            stripLineEnd(std::string_view(legacyText).substr(pos, lf - pos));
        pos = lf + 1;
        const std::size_t colon = line.find(':');
        // Lines without a colon, blank ones included, are left out of the output.
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon + 1);
        const TestResult& t = testOf(current);
        if (key == "COMPANY:")
            cformatAppend(out, "COMPANY: %s", company.c_str());
        else if (key == "STATION:")
            cformatAppend(out, "STATION: %s", station.c_str());
        else if (key == "CIRCUIT:")
            cformatAppend(out, "CIRCUIT: %s", circuit.c_str());
        else if (key == "MFR:")
            cformatAppend(out, "MFR: %s", manufacturer.c_str());
        else if (key == "MODEL:")
            cformatAppend(out, "MODEL: %s", model.c_str());
        else if (key == "SN:")
            cformatAppend(out, "SN: %s", serialnumber.c_str());
        else if (key == "OPERATOR:")
            cformatAppend(out, "OPERATOR: %s", operatorname.c_str());
        else if (key == "COMMENTS:")
            cformatAppend(out, "COMMENTS: %s", comment.c_str());
        else if (key == "REC NUMBER:") {
            // A test whose text had no "TEST NOTES:" line gets one at the end of its section, so a
            // note added later is saved. This must come before current moves on, or the note of
            // the next test would be written.
            if (recSeen && !noteWritten)
                cformatAppend(out, "TEST NOTES: %s\r\n", noteOf(current).c_str());
            out.append(line);
            recSeen = true;
            noteWritten = false;
            KeyValue kv;
            // The result needs no check, since a colon was already found in this line.
            splitKey(line, kv);
            current = recordIndex(kv.value);
        } else if (key == "NAMEPLATE RATIO:") {
            // For 600 and 5.0 this writes "120.0 (600:5.0)", the form loadLegacyText() takes
            // apart.
            cformatAppend(out, "NAMEPLATE RATIO: %.1lf (%d:%.1lf)",
                          t.nNamePlateNum / t.fNamePlateDen, t.nNamePlateNum, t.fNamePlateDen);
        } else if (key == "TEST NOTES:") {
            cformatAppend(out, "TEST NOTES: %s", noteOf(current).c_str());
            noteWritten = true;
        } else if (key == "KNEE POINT TYPE:") {
            if (t.nKneeType == 2)
                out += "KNEE POINT TYPE: IEEE 45 DEGREE TANGENT";
            else if (t.nKneeType == 1)
                out += "KNEE POINT TYPE: IEEE 30 DEGREE TANGENT";
            else
                out += "KNEE POINT TYPE: ASA 10%VTG -> 50%CUR";
        } else {
            out.append(line);
        }
        // Ends the line built by whichever branch ran, with CR LF even where the loaded line had a
        // bare LF. The inserted notes carry their own line end because they are extra lines.
        out += "\r\n";
    }
    // The last test has no following "REC NUMBER:" line to trigger its missing note.
    if (recSeen && !noteWritten) cformatAppend(out, "TEST NOTES: %s\r\n", noteOf(current).c_str());
    return out;
}

} // namespace lumo
