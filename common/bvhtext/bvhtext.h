#pragma once
// BVH text: the streaming HIERARCHY/frame-line parser and the text writer core.
// No Qt. One parser serves the solver layer (skeleton records), the exporters and the stage.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace bvhtext {

// Channel codes. Any other channel name reads as kChannelUnknown.
enum : int32_t {
  kXposition = 0,
  kYposition = 1,
  kZposition = 2,
  kXrotation = 3,
  kYrotation = 4,
  kZrotation = 5,
  kChannelUnknown = -1,
};

// Name of a channel code 0-5; nullptr for any other code.
const char* channelName(int32_t code);
// Code of a channel name: the first of the six names that `name` begins with, else -1.
int32_t channelCode(const char* name, size_t length);
// Rotation order of one joint's channels as a frame record's code (0 XZY, 1 YXZ, 2 XYZ,
// 3 YZX, 4 ZXY, 5 ZYX); position channels are passed over. -1 unless exactly three
// rotations in one of these orders.
int rotationOrderCode(const std::vector<int32_t>& channels);

// Caps shared by every user of the parser.
constexpr size_t kMaxPendingBytes = 1u << 20;  // a longer unfinished line is dropped
constexpr size_t kMaxNesting = 256;            // brace levels of one hierarchy
constexpr size_t kMaxJoints = 1024;            // joints held by one parser
constexpr size_t kMaxChannelsPerJoint = 4096;

struct BvhJoint {
  uint64_t index = 0;
  double offset[3] = {0, 0, 0};
  uint8_t hasEndSite = 0;
  double endSiteOffset[3] = {0, 0, 0};
  std::string name;
  std::vector<int32_t> channels;
  std::vector<BvhJoint*> children;  // owned by the parser that holds the joint
  BvhJoint* parent = nullptr;
};

struct BvhChannelSlot {
  BvhJoint* joint;
  int32_t code;
};

// One frame line: jointCount x 6 floats in one heap block, zero where no channel wrote.
// The value of channel code c of joint i is at(i * 6 + c).
class alignas(16) BvhFrameValues {
 public:
  struct Deleter {
    void operator()(BvhFrameValues* v) const;
  };
  using Ptr = std::unique_ptr<BvhFrameValues, Deleter>;

  static Ptr create(uint64_t jointCount);
  uint64_t jointCount() const { return jointCount_; }
  size_t valueCount() const { return static_cast<size_t>(jointCount_) * 6; }
  float* values() { return reinterpret_cast<float*>(this + 1); }
  const float* values() const { return reinterpret_cast<const float*>(this + 1); }
  float value(uint64_t joint, int32_t code) const { return values()[joint * 6 + code]; }

 private:
  explicit BvhFrameValues(uint64_t n) : jointCount_(n) {}
  uint64_t jointCount_;  // alignas(16) keeps the float block after it aligned
};

class BvhStreamParser {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void onFrame(BvhFrameValues::Ptr frame) = 0;
    virtual void onHierarchy(BvhJoint* root) = 0;
  };

  // Counters of input that was refused or dropped.
  struct Stats {
    uint64_t refusedHierarchies = 0;  // past the nesting or joint cap
    uint64_t droppedPending = 0;      // unfinished lines longer than the pending cap
  };

  BvhStreamParser();
  ~BvhStreamParser();
  BvhStreamParser(const BvhStreamParser&) = delete;
  BvhStreamParser& operator=(const BvhStreamParser&) = delete;

  void setListener(Listener* listener) { listener_ = listener; }
  Listener* listener() const { return listener_; }

  // Parses a piece of text. A hierarchy is fed whole; frame lines may be split anywhere.
  bool feed(const char* text, size_t length);

  BvhJoint* rootJoint() const { return joints_.empty() ? nullptr : joints_.front(); }
  size_t jointCount() const { return joints_.size(); }
  BvhJoint* joint(size_t position) const { return joints_.at(position); }
  size_t channelCount() const { return slots_.size(); }
  const BvhChannelSlot* channelTable() const { return slots_.data(); }

  // Clears, then takes over the tree under `root` (pre-order) with its channel table.
  void adoptTree(BvhJoint* root);
  void clear();

  // True when the last hierarchy block was refused as malformed.
  bool lastHierarchyRefused() const { return lastRefused_; }
  const Stats& stats() const { return stats_; }
  size_t pendingSize() const { return pending_.size(); }

 private:
  enum class Mode { Start, Line, Skip };

  void takePiece(const char* p, const char* end);
  void completeUnit(const char* p, const char* end);
  const char* parseHierarchy(const char* p, const char* end);
  void emitFrame(const char* p, const char* end);
  void rebuildChannelTable();
  void dropJointsFrom(size_t first);
  const char* findTerminator(const char* p, const char* end) const;

  std::vector<BvhJoint*> joints_;
  std::vector<BvhChannelSlot> slots_;
  Listener* listener_ = nullptr;
  std::string terminator_ = "||";
  char separator_ = ' ';
  std::string pending_;
  Mode mode_ = Mode::Start;
  bool skipCarry_ = false;  // the last skipped byte was the terminator's first
  bool lastRefused_ = false;
  Stats stats_;
};

// --- writer core -------------------------------------------------------------------

// Appends `value` as printf("%g ") would write it.
void appendG(std::string& out, double value);
// Appends a frame line: every value as "%g ", then CR LF.
void appendFrameLine(std::string& out, const float* values, size_t count);
// Appends the HIERARCHY block (TAB indents, LF line ends) of the joints in list order,
// then "MOTION", "Frames: n" and "Frame Time: t" with eight decimals.
void appendHeader(std::string& out, const std::vector<BvhJoint*>& joints, int frameCount,
                  float frameTime);
// Seconds per frame for a frequency in Hz; 0.01 when the frequency is not positive.
float frameTimeFor(double hz);
// Seconds per frame when one frame goes out every `ratio` steps at `hz` (ratio below 1
// counts as 1), in single precision; 0.01 when the frequency is not positive.
float frameTimeFor(double hz, int ratio);
// One value per channel of the table: position channels take the joint's offset, the rest 0.
std::vector<float> tposeValues(const BvhStreamParser& parser);

// A BVH file written with the C file functions (binary mode: no line-end translation).
class BvhFileWriter {
 public:
  BvhFileWriter() = default;
  ~BvhFileWriter();
  BvhFileWriter(const BvhFileWriter&) = delete;
  BvhFileWriter& operator=(const BvhFileWriter&) = delete;

  // T-pose mode: 0 none, 1 head, 2 tail, 3 both.
  void setTposeMode(int mode) { tposeMode_ = mode; }
  void setFrameCount(int count) { frameCount_ = count; }
  // Takes over the tree under `root`; the writer's parser owns it from here.
  void setSkeleton(BvhJoint* root) { parser_.adoptTree(root); }
  const BvhStreamParser& skeleton() const { return parser_; }

  bool open(const std::string& path, float frameTime);
  // Takes over an open file (closed by close) and writes the header into it.
  bool open(std::FILE* file, float frameTime);
  bool isOpen() const { return file_ != nullptr; }
  void writeFrame(const float* values, size_t count);
  // Writes the tail T-pose line, closes the file; false when a write or the close failed.
  bool close();

  // Frame lines written since open, T-pose lines included.
  int64_t linesWritten() const { return lines_; }
  // Bytes of the header written by open (the frame lines follow).
  size_t headerBytes() const { return headerBytes_; }
  // The header as open writes it, with another frame count.
  std::string headerText(int frameCount) const;
  float frameTime() const { return frameTime_; }

  private:
  void writeText(const std::string& text);

  BvhStreamParser parser_;
  int tposeMode_ = 0;
  int frameCount_ = 0;
  float frameTime_ = 0.01f;
  std::vector<float> tpose_;
  std::string line_;
  std::FILE* file_ = nullptr;
  int64_t lines_ = 0;
  size_t headerBytes_ = 0;
};

}  // namespace bvhtext
