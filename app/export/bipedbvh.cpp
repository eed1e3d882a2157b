/*
 * Converts a BVH motion file from the solver's joint names and hand axes to those of a biped.
 * convertFile runs textPass from the source to the output, reads the result back, turns the finger
 * nubs into end sites and renames that version over the output. textPass first collects and checks
 * the hierarchy, dropping props and rewriting the two hand blocks, then streams the frames. The
 * frame part depends on the header part for the channel order of the hands and the columns of the
 * props. The layout is fixed by line and column numbers, so a skeleton with other counts is
 * refused with a reason.
 */
#include "app/export/bipedbvh.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/export/conversion_test.h"
#include "common/bvhtext/bvhdocument.h"
#include "zucore/solver/baseexporter.h"

namespace bipedbvh {

namespace {

// Left-side rows of the arm (the right side is the same with "Right").
constexpr NamePair kPairs[] = {
    {"LeftUpLeg", "LeftHip"},
    {"LeftLeg", "LeftKnee"},
    {"LeftFoot", "LeftAnkle"},
    {"RightUpLeg", "RightHip"},
    {"RightLeg", "RightKnee"},
    {"RightFoot", "RightAnkle"},
    {"Spine1", "Chest2"},
    {"Spine2", "Chest3"},
    {"Spine3", "Chest4"},
    {"Spine", "Chest"},
    {"LeftShoulder", "LeftCollar"},
    {"LeftArm", "LeftShoulder"},
    {"LeftForeArm", "LeftElbow"},
    {"LeftHand", "LeftWrist"},
    {"LeftHandThumb1", "LeftFinger0"},
    {"LeftHandThumb2", "LeftFinger01"},
    {"LeftHandThumb3", "LeftFinger02"},
    {"LeftInHandIndex", "LeftFinger1"},
    {"LeftHandIndex1", "LeftFinger11"},
    {"LeftHandIndex2", "LeftFinger12"},
    {"LeftHandIndex3", "LeftFinger1Nub"},
    {"LeftInHandMiddle", "LeftFinger2"},
    {"LeftHandMiddle1", "LeftFinger21"},
    {"LeftHandMiddle2", "LeftFinger22"},
    {"LeftHandMiddle3", "LeftFinger2Nub"},
    {"LeftInHandRing", "LeftFinger3"},
    {"LeftHandRing1", "LeftFinger31"},
    {"LeftHandRing2", "LeftFinger32"},
    {"LeftHandRing3", "LeftFinger3Nub"},
    {"LeftInHandPinky", "LeftFinger4"},
    {"LeftHandPinky1", "LeftFinger41"},
    {"LeftHandPinky2", "LeftFinger42"},
    {"LeftHandPinky3", "LeftFinger4Nub"},
    {"RightShoulder", "RightCollar"},
    {"RightArm", "RightShoulder"},
    {"RightForeArm", "RightElbow"},
    {"RightHand", "RightWrist"},
    {"RightHandThumb1", "RightFinger0"},
    {"RightHandThumb2", "RightFinger01"},
    {"RightHandThumb3", "RightFinger02"},
    {"RightInHandIndex", "RightFinger1"},
    {"RightHandIndex1", "RightFinger11"},
    {"RightHandIndex2", "RightFinger12"},
    {"RightHandIndex3", "RightFinger1Nub"},
    {"RightInHandMiddle", "RightFinger2"},
    {"RightHandMiddle1", "RightFinger21"},
    {"RightHandMiddle2", "RightFinger22"},
    {"RightHandMiddle3", "RightFinger2Nub"},
    {"RightInHandRing", "RightFinger3"},
    {"RightHandRing1", "RightFinger31"},
    {"RightHandRing2", "RightFinger32"},
    {"RightHandRing3", "RightFinger3Nub"},
    {"RightInHandPinky", "RightFinger4"},
    {"RightHandPinky1", "RightFinger41"},
    {"RightHandPinky2", "RightFinger42"},
    {"RightHandPinky3", "RightFinger4Nub"},
    {"Neck", "Neck"},
    {"Head", "Head"},
};

constexpr int kJoints = 59;
constexpr size_t kFrameFields = 180;
constexpr int kBlockLines = 118;

// Line kinds inside a hand block, by line number.
enum LineKind : char { kOther = 0, kJointOffset = 'A', kSiteOffset = 'B', kChannels = 'C' };

const LineKind* blockKinds()
{
    static LineKind kinds[kBlockLines] = {};
    // A static initialised by a lambda fills the table once, on the first call.
    static const bool filled = [] {
        for (int n : {2, 6, 10, 14, 18, 29, 33, 37, 41, 53, 57, 61, 65, 77, 81, 85, 89, 101, 105, 109, 113}) {
            kinds[n] = kJointOffset;
            kinds[n + 1] = kChannels;
        }
        // The offsets inside the End Site of the thumb and the four fingers.
        for (int n : {22, 45, 69, 93, 117})
            kinds[n] = kSiteOffset;
        return true;
    }();
    (void)filled;
    return kinds;
}

// Fields of a line split at single blanks, empty fields dropped; tabs stay in their field.
void splitFields(std::string_view line, std::vector<std::string_view>* out)
{
    // The results are views into the line and die when the caller reads the next one. Because tabs
    // stay, the first field of an indented line carries its indentation, which textPass reuses
    // when it rewrites an OFFSET line.
    out->clear();
    size_t at = 0;
    while (at <= line.size()) {
        size_t blank = line.find(' ', at);
        if (blank == std::string_view::npos)
            blank = line.size();
        if (blank > at)
            out->push_back(line.substr(at, blank - at));
        at = blank + 1;
    }
}

// Fields of a frame line: split at any white space, so that no field written holds any.
void splitWords(std::string_view line, std::vector<std::string_view>* out)
{
    out->clear();
    size_t at = 0;
    while (at < line.size()) {
        // isspace is undefined for negative values, hence the cast for bytes above 127.
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        const size_t start = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        if (at > start)
            out->push_back(line.substr(start, at - start));
    }
}

std::string_view keyword(std::string_view field)
{
    // Takes off the indentation that splitFields leaves on the first field, so that it can be
    // compared with a BVH keyword.
    while (!field.empty() && field.front() == '\t')
        field.remove_prefix(1);
    return field;
}

bool readFloat(std::string_view word, float* out)
{
    const char* s = word.data();
    const char* end = s + word.size();
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (s < end && *s == '+')
        ++s;
    auto r = std::from_chars(s, end, *out, std::chars_format::general);
    // The whole word must be used up: "1.5" is a number, "1.5x" is not.
    return r.ec == std::errc() && r.ptr == end && r.ptr != s;
}

// As a default-formatted output stream writes a float: six significant digits.
void appendFloat(std::string& out, float v)
{
    char buf[64];
    // to_chars ignores the locale, so the decimal sign is a point everywhere. 12.345678 becomes
    // 12.3457, and 1234567 becomes 1.23457e+06.
    auto r = std::to_chars(buf, buf + sizeof(buf), static_cast<double>(v), std::chars_format::general, 6);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

float negated(float v)
{
    // Keeps a zero from being written as "-0".
    return v == 0 ? 0.0f : -v;
}

// Where Xrotation, Yrotation and Zrotation stand among three fields; false unless all three.
bool rotationPositions(const std::vector<std::string_view>& f, size_t first, int pos[3])
{
    static const char* const kNames[] = {"Xrotation", "Yrotation", "Zrotation"};
    bool seen[3] = {false, false, false};
    for (int p = 0; p < 3; ++p) {
        int axis = -1;
        for (int a = 0; a < 3; ++a)
            if (f[first + static_cast<size_t>(p)] == kNames[a])
                axis = a;
        // An unknown name or a repeated axis fails. pos may be partly filled by then, so the
        // caller passes a scratch array.
        if (axis < 0 || seen[axis])
            return false;
        seen[axis] = true;
        // Indexed by axis and holding the place: "Yrotation Xrotation Zrotation" gives 1, 0, 2.
        pos[axis] = p;
    }
    return true;
}

std::string replaceFirst(std::string text)
{
    // Each pair renames the first match in the whole text, and matches inside longer names count
    // too. "LeftHand" hits the right joint because a parent stands before its fingers in the
    // hierarchy. "Spine" comes after "Spine1" to "Spine3" in the table, so those are already
    // renamed and cannot match it. A name that is absent is skipped.
    for (const NamePair& p : kPairs) {
        const size_t at = text.find(p.solver);
        if (at != std::string::npos)
            text.replace(at, std::char_traits<char>::length(p.solver), p.biped);
    }
    return text;
}

// The reason of a failed write of `path`, with the system's text for errno `err`.
std::string cannotWrite(const std::string& path, int err)
{
    // A stream can fail without setting errno; EIO then stands in, so the message does not report
    // success.
    return "cannot write " + path + ": " + std::strerror(err != 0 ? err : EIO);
}

bool fail(std::string* reason, const std::string& text)
{
    // Returns false so that a check can set its reason and leave in one statement; the reason may
    // be null.
    if (reason)
        *reason = text;
    return false;
}

}  // namespace

const NamePair* namePairs(int* count)
{
    if (count)
        *count = static_cast<int>(sizeof(kPairs) / sizeof(kPairs[0]));
    return kPairs;
}

bool textPass(std::istream& in, std::ostream& out, std::string* reason)
{
    const LineKind* kinds = blockKinds();
    std::string header;
    std::string line;
    std::vector<std::string_view> f;
    int lineNo = 0;
    int joints = 0;
    int channelLines = 0;
    int blockLine = -1;  // line number in the current hand block, -1 outside one
    int blocks = 0;
    int pos[3] = {1, 0, 2};  // x, y, z: Yrotation Xrotation Zrotation
    bool timeSeen = false;
    // A prop joint ("Props0".."Props4") is no part of the biped: its block is left out of
    // the hierarchy and its channels out of every frame line.
    size_t columns = 0;  // channels of the joints read so far
    std::vector<std::pair<size_t, size_t>> propColumns;  // first column and count of each prop
    int propDepth = -1;  // braces open inside a prop block, -1 outside

    while (!timeSeen && std::getline(in, line)) {
        ++lineNo;
        // Drops the CR of a CRLF file, so the output has plain LF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = "header line " + std::to_string(lineNo);
        splitFields(line, &f);
        {
            const std::string_view first = f.empty() ? std::string_view() : keyword(f[0]);
            if (propDepth < 0 && first == "JOINT" && f.size() >= 2 && f[1].substr(0, 5) == "Props") {
                propDepth = 0;
                // The columns counted so far tell where the prop's values start in a frame; their
                // number follows when its CHANNELS line is read.
                propColumns.emplace_back(columns, 0);
                continue;
            }
            if (propDepth >= 0) {
                // Depth goes 0 to 1 at the prop's own brace, to 2 inside an End Site, and back
                // through 1 to 0, where the block ends and -1 resumes normal reading. The
                // decrement sits in the condition, so it also counts the inner closing brace.
                if (first == "{")
                    ++propDepth;
                else if (first == "}" && --propDepth == 0)
                    propDepth = -1;
                else if (first == "JOINT")
                    return fail(reason, where + ": a joint inside a prop");
                else if (first == "CHANNELS" && f.size() >= 2) {
                    size_t n = 0;
                    const auto r = std::from_chars(f[1].data(), f[1].data() + f[1].size(), n);
                    if (r.ec != std::errc() || n > 6)
                        return fail(reason, where + ": a prop with " + std::string(f[1]) + " channels");
                    propColumns.back().second = n;
                    columns += n;
                }
                // A Time line inside a prop falls through, so that the check below reports the
                // unfinished block.
                if (line.find("Time") == std::string::npos)
                    continue;
            }
        }
        if (line.find("Time") != std::string::npos) {
            if (blockLine >= 0)
                return fail(reason, where + ": the hand block ends early");
            if (propDepth >= 0)
                return fail(reason, where + ": the prop block ends early");
            if (joints != kJoints)
                return fail(
                    reason, "the skeleton has " + std::to_string(joints) + " joints, not " + std::to_string(kJoints));
            if (blocks != 2)
                return fail(reason, "the skeleton does not have the two hands of the solver's layout");
            // Renaming waits for the complete hierarchy because replaceFirst depends on the order
            // of the joints in it. The forearm test below also works on lines with the solver's
            // names.
            header = replaceFirst(std::move(header));
            header += line;
            header += '\n';
            timeSeen = true;
            break;
        }
        const std::string_view key = f.empty() ? std::string_view() : keyword(f[0]);
        // Prop lines have left the loop by now, so this counts the joints of the body alone.
        if (key == "ROOT" || key == "JOINT")
            ++joints;
        if (key == "CHANNELS") {
            // The frame part uses fixed column numbers, which hold only with six channels on the
            // first joint and three on the others.
            const std::string_view want = channelLines == 0 ? "6" : "3";
            if (f.size() < 2 || f[1] != want)
                return fail(reason,
                    where + ": a joint with " + std::string(f.size() < 2 ? "no" : f[1]) +
                        " channels (the layout has 6 on the root and 3 on every other joint)");
            ++channelLines;
            columns += channelLines == 1 ? 6 : 3;
        }
        if (line.find("LeftForeArm") != std::string::npos || line.find("RightForeArm") != std::string::npos) {
            // Still inside a block means that the previous hand had fewer lines than the layout
            // expects.
            if (blockLine >= 0)
                return fail(reason, where + ": a hand block inside another");
            blockLine = 0;
            ++blocks;
            if (key != "JOINT")
                return fail(reason, where + ": the forearm is not a joint line");
        }

        const LineKind kind = blockLine >= 0 ? kinds[blockLine] : kOther;
        if (kind == kJointOffset || kind == kSiteOffset) {
            float x = 0;
            float y = 0;
            if (f.size() < 4 || key != "OFFSET" || !readFloat(f[1], &x) || !readFloat(f[2], &y))
                return fail(reason, where + ": not the OFFSET line the hand block has there");
            std::string rewritten(f[0]);
            // A joint offset x y z becomes -y, -|x|, z, turning the bone to point down the
            // negative Y axis: "10 2 0.5" becomes "-2 -10 0.5". z is copied as text.
            if (kind == kJointOffset) {
                rewritten += ' ';
                appendFloat(rewritten, -y);
                rewritten += ' ';
                appendFloat(rewritten, -std::abs(x));
                rewritten += ' ';
                rewritten += f[3];
            } else {
                // A finger tip keeps just its length along x: "3 1 2" becomes "0 -3 0".
                rewritten += " 0 ";
                appendFloat(rewritten, -std::abs(x));
                rewritten += " 0";
            }
            header += rewritten;
            header += '\n';
        } else if (kind == kChannels) {
            int read[3];
            if (f.size() < 5 || key != "CHANNELS" || !rotationPositions(f, 2, read))
                return fail(reason, where + ": not the three rotation channels the hand block has there");
            // The frame part uses one order for the columns it changes, namely the last one stored
            // here.
            std::copy(read, read + 3, pos);
            static const char* const kNames[] = {"Xrotation", "Yrotation", "Zrotation"};
            std::string names[3];
            // The X and Y labels trade places while the values stay in their columns. "Yrotation
            // Xrotation Zrotation" is written as "Xrotation Yrotation Zrotation", so the former Y
            // value is now read as X. The sign changes that go with it are made in the frame part.
            names[pos[0]] = kNames[1];
            names[pos[1]] = kNames[0];
            names[pos[2]] = kNames[2];
            header += "\t\t\t\t\t\tCHANNELS 3 " + names[0] + ' ' + names[1] + ' ' + names[2] + '\n';
        } else {
            header += line;
            header += '\n';
        }
        // Counts each header line outside the props, so even an extra blank line in a hand shifts
        // the table and shows up as a misplaced line.
        if (blockLine >= 0 && ++blockLine == kBlockLines)
            blockLine = -1;
    }
    if (!timeSeen)
        return fail(reason, "no Frame Time line");
    // A failed write ends the pass at once (the system's reason is still at hand then).
    if (!out.write(header.data(), static_cast<std::streamsize>(header.size())))
        return fail(reason, "the converted file could not be written");

    const size_t x = static_cast<size_t>(pos[0]);
    const size_t y = static_cast<size_t>(pos[1]);
    const size_t z = static_cast<size_t>(pos[2]);
    std::string block;
    int frame = 0;
    size_t propFields = 0;
    for (const auto& p : propColumns)
        propFields += p.second;
    std::vector<std::string_view> all;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        splitWords(line, &all);
        if (all.empty())
            continue;
        ++frame;
        // With one prop of six channels a frame must hold 186 values.
        if (all.size() != kFrameFields + propFields)
            return fail(reason,
                "frame " + std::to_string(frame) + " holds " + std::to_string(all.size()) + " values, not " +
                    std::to_string(kFrameFields + propFields));
        if (propFields == 0) {
            f.swap(all);
        } else {
            f.clear();
            size_t next = 0;
            for (const auto& p : propColumns) {
                // Copies the stretch between the previous prop and this one. It needs the props in
                // ascending column order, which reading the header from top to bottom gives. A
                // prop at column 180 with six values leaves 0 to 179.
                f.insert(f.end(), all.begin() + static_cast<long>(next), all.begin() + static_cast<long>(p.first));
                next = p.first + p.second;
            }
            f.insert(f.end(), all.begin() + static_cast<long>(next), all.end());
        }
        for (size_t i = 0; i < kFrameFields; ++i) {
            enum { kCopy, kAsFloat, kNegate, kMinus90, kPlus90 } how = kCopy;
            // A hand block has 21 joints and so 63 columns: 48 to 110 and 117 to 179. Columns 45
            // to 47 and 114 to 116 belong to the joint just before each block, whose Z turns by 90
            // degrees to make up for the new bone direction. With Z third, 12.5 becomes -77.5 in
            // column 47 and 102.5 in column 116. The first block negates Y, the second X.
            if (i == 45 + z)
                how = kMinus90;
            else if (i == 114 + z)
                how = kPlus90;
            else if (i >= 48 && i < 111)
                how = (i - 48) % 3 == y ? kNegate : ((i - 48) % 3 == x ? kAsFloat : kCopy);
            else if (i >= 117)
                how = (i - 117) % 3 == x ? kNegate : kCopy;
            if (how == kCopy) {
                // Untouched values keep their exact text, while the others are rounded to six
                // digits.
                block += f[i];
            } else {
                float v = 0;
                if (!readFloat(f[i], &v))
                    return fail(reason,
                        "frame " + std::to_string(frame) + ": value " + std::to_string(i + 1) + " is not a number");
                appendFloat(block,
                    how == kNegate        ? negated(v)
                        : how == kMinus90 ? v - 90
                        : how == kPlus90  ? v + 90
                                          : v);
            }
            block += ' ';
        }
        block += '\n';
        // Writes in pieces of about 64 KiB, so a long recording does not pile up in memory.
        if (block.size() >= (1u << 16)) {
            if (!out.write(block.data(), static_cast<std::streamsize>(block.size())))
                return fail(reason, "the converted file could not be written");
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    if (!out)
        return fail(reason, "the converted file could not be written");
    return true;
}

namespace {

conversionhook::Hook beforeFinalRename;

}  // namespace

namespace testing {

void setBeforeFinalRename(std::function<void(const std::string& staged)> hook)
{
    beforeFinalRename.set(std::move(hook));
}

}  // namespace testing

Outcome convertFile(const std::string& source, const std::string& output, std::string* reason)
{
    // Failed means no usable result; NamesOnly leaves the text pass's output in place with the
    // finger tips unconverted.
    const auto failed = [reason](Outcome outcome, const std::string& text) {
        if (reason)
            *reason = text;
        return outcome;
    };
    {
        std::ifstream in(source, std::ios::binary);
        if (!in)
            return failed(Outcome::Failed, "cannot read " + source);
        // Opening empties the output at once, so it must not be the same file as the source.
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        if (!out)
            return failed(Outcome::Failed, "cannot create " + output);
        // Cleared so that an older error is not taken for the cause of a failed write.
        errno = 0;
        if (!textPass(in, out, reason)) {
            // When the stream itself broke, the system's reason replaces the general one from
            // textPass; otherwise that one stands.
            if (out.bad())
                return failed(Outcome::Failed, cannotWrite(output, errno));
            return Outcome::Failed;
        }
        errno = 0;
        // Closing flushes the last buffered data, so a full disk may show only here. It also has
        // to happen before the file is loaded again.
        out.close();
        if (!out)
            return failed(Outcome::Failed, cannotWrite(output, errno));
    }

    bvhtext::BvhDocument doc = bvhtext::BvhDocument::load(output);
    if (doc.isEmpty())
        return failed(Outcome::NamesOnly, "the finger tips were not converted: the renamed file does not read back");
    // Comes after the text pass, because the renaming there is what gives the last finger joints
    // their "Nub" names.
    doc.root()->makeNubsEndSites();
    // Written beside the output, so the rename stays in one directory and the output keeps its
    // earlier content until the new file is complete.
    const std::string staged = output + ".nubs";
    zucore::solver::willMakeScratch(staged);
    errno = 0;
    const bool saved = doc.save(staged);
    // Taken at once, since clearing the document or removing the file may change errno.
    const int saveError = errno;
    doc.clear();
    if (!saved) {
        // A disk that is full or a file-size limit: the file fails as the text pass would.
        std::remove(staged.c_str());
        return failed(Outcome::Failed, cannotWrite(output, saveError));
    }
    beforeFinalRename(staged);
    if (std::rename(staged.c_str(), output.c_str()) != 0) {
        // The output still holds the text pass's result, so only the staged file is removed.
        std::remove(staged.c_str());
        return failed(Outcome::NamesOnly, "the finger tips were not converted: the final file could not be written");
    }
    return Outcome::Converted;
}

}  // namespace bipedbvh
