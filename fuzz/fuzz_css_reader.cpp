// Reads the input as a CSS symbol twice, from memory and from a file, and once more from memory with
// every other way the row reader can cut lines and tokens, and aborts unless all reads deliver the
// same records and report the same errors. Every callback reads every member of its
// record, so that the sanitizers see stale or invalid data the moment a record carries it.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "LACssParser.h"
#include "LPRowSplitter.h"
#include "mfc/CMemFile.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_css_reader: %s\n", what);
  std::abort();
}

// A host that writes every record into one log text, member by member.
class RecordingReader final : public LACssParser {
 public:
  using LACssParser::LACssParser;

  std::string log;

  void onArc(LACssArc* arc) override {
    begin(arc);
    put(arc->center);
    put(arc->color);
    put(arc->radius);
    put(arc->startAngle);
    put(arc->endAngle);
  }
  void onBodyProp(LACssBodyProp* property) override { putProperty(property); }
  void onPinProp(LACssPinProp* property) override { putProperty(property); }
  void onBubbleGroup(LACssBubbleGroup* group) override {
    begin(group);
    put(static_cast<std::int32_t>(group->members.getSize()));
    for (int i = 0; i < group->members.getSize(); ++i) {
      const auto* member = dynamic_cast<const LBString*>(group->members.getAt(i));
      if (member == nullptr) fail("a bubble group member is not a text");
      put(*member);
    }
  }
  void onConnection(LACssConnection* pin) override {
    begin(pin);
    put(pin->rotation);
    put(pin->bubbleLineStart);
    put(pin->bubbleLineEnd);
    put(pin->bubbled);
    put(pin->bubbleable);
    put(pin->filled);
    put(pin->justification);
    put(pin->hotSpot);
    put(pin->name);
    put(pin->nameLocation);
    put(pin->height);
    // The host's members start empty; reading through them catches a record that was not set up.
    put(pin->extraText1 != nullptr ? *pin->extraText1 : LBString("-"));
    put(static_cast<std::int32_t>(pin->extraList != nullptr ? pin->extraList->getCount() : -1));
    put(pin->extraText2 != nullptr ? *pin->extraText2 : LBString("-"));
    put(pin->extraIndex);
  }
  void onText(LACssText* text) override {
    begin(text);
    putTextMembers(*text);
  }
  void onImage(LACssImage* image) override {
    begin(image);
    putTextMembers(*image);
    for (std::int32_t value : {image->imageValue1, image->imageValue2, image->imageValue3, image->imageValue4,
                               image->imageValue5, image->imageValue6}) {
      put(value);
    }
  }
  void onThickLine(LACssThickLine* line) override {
    begin(line);
    put(line->color);
    put(line->endPoint);
    put(line->lineStyle);
    put(line->startPoint);
  }
  void onThinLine(LACssThinLine* line) override {
    begin(line);
    put(line->color);
    put(line->endPoint);
    put(line->lineStyle);
    put(line->startPoint);
    put(line->extraValue);
  }
  void onReserved1(LBObject*) override { fail("onReserved1 called"); }
  void onReserved2(LBObject*) override { fail("onReserved2 called"); }
  void onReserved3(LBObject*) override { fail("onReserved3 called"); }
  void onReserved4(LBObject*) override { fail("onReserved4 called"); }
  void onReserved5(LBObject*) override { fail("onReserved5 called"); }

 private:
  // The class name goes through the record's vtable, so a dead record shows up here first.
  void begin(const LBObject* record) {
    log += '\n';
    log += record->getClassName()->view();
    put(lineNumber);
  }
  void put(std::int32_t value) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    log += ' ';
    log.append(digits, end);
  }
  // By bit pattern: NaN compares equal to itself and -0 differs from 0.
  void put(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, bits, 16).ptr;
    log += " d";
    log.append(digits, end);
  }
  void put(bool value) { log += value ? " T" : " F"; }
  void put(const LACssCoordinate& point) {
    put(point.x);
    put(point.y);
  }
  // Length first, so that texts holding blanks cannot run into the next member.
  void put(const LBString& text) {
    put(static_cast<std::int32_t>(text.getLength()));
    log += ':';
    log += text.view();
  }
  template <class T>
  void putTextMembers(const T& text) {
    put(text.rotation);
    put(text.color);
    put(text.param9);
    put(text.param7);
    put(text.justification);
    put(text.textLength);
    put(text.location);
    put(text.param6);
    put(text.charHeight);
    put(text.param4);
    put(text.text);
  }
  template <class T>
  void putProperty(const T* property) {
    begin(property);
    put(property->rotation);
    put(property->color);
    put(property->param11);
    put(property->param9);
    put(property->nameVisible);
    put(property->param14);
    put(property->valueVisible);
    put(property->justification);
    put(property->name);
    put(property->param8);
    put(property->location);
    put(property->charHeight);
    put(property->param6);
    put(property->value);
  }
};

struct Outcome {
  std::string log;
  bool hasErrors;
  std::string errorLines;
};

Outcome outcomeOf(RecordingReader& reader) { return {reader.log, reader.hasErrors, reader.errorLines.str()}; }

void expectSame(const Outcome& a, const Outcome& b, const char* what) {
  if (a.log != b.log || a.hasErrors != b.hasErrors || a.errorLines != b.errorLines) {
    std::fprintf(stderr, "--- first read: hasErrors %d, errorLines \"%s\"%s\n--- second read: hasErrors %d, errorLines \"%s\"%s\n",
                 a.hasErrors, a.errorLines.c_str(), a.log.c_str(), b.hasErrors, b.errorLines.c_str(), b.log.c_str());
    fail(what);
  }
}

// A file of this process's own, holding the input while it is read; removed before returning.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz_css_reader.XXXXXX";
    int fd = mkstemp(path_.data());
    if (fd < 0) fail("cannot create the input file");
    for (std::size_t done = 0; done < size;) {
      ssize_t n = write(fd, data + done, size - done);
      if (n <= 0) {
        close(fd);
        unlink(path_.c_str());
        fail("cannot write the input file");
      }
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { unlink(path_.c_str()); }

  LBString path() const { return LBString(path_); }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LBStatus status;

  CMemFile memory(data, size);
  RecordingReader fromMemory(&memory);
  fromMemory.parse(&status);
  const Outcome memoryOutcome = outcomeOf(fromMemory);
  if (!fromMemory.getReadFailure().isEmpty()) fail("reading from memory failed");

  {
    InputFile file(data, size);
    LBString path = file.path();
    RecordingReader fromFile(&path);
    fromFile.parse(&status);
    if (!fromFile.getReadFailure().isEmpty()) fail("reading the input file failed");
    expectSame(memoryOutcome, outcomeOf(fromFile), "reading from memory and from a file differ");
  }

  // A second parse with the same reader delivers the same rows again and adds no error line.
  fromMemory.log.clear();
  fromMemory.parse(&status);
  expectSame(memoryOutcome, outcomeOf(fromMemory), "a second parse differs from the first");

  using arvel::detail::SplitterPath;
  const SplitterPath usual = arvel::detail::splitterPath();
  for (SplitterPath path : {SplitterPath::Scalar, SplitterPath::Sse2, SplitterPath::Avx2, SplitterPath::Avx512}) {
    if (path == usual || !arvel::detail::useSplitterPath(path)) continue;
    RecordingReader other(&memory);
    other.parse(&status);
    arvel::detail::useSplitterPath(usual);
    const std::string what = std::string("the ") + arvel::detail::splitterPathName(path) + " path differs";
    expectSame(memoryOutcome, outcomeOf(other), what.c_str());
  }
  return 0;
}
