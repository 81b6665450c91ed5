// Reads the input as a pin-shape template into a pin shape twice and aborts unless both reads
// give the same pin shape and the same error. Listing the pin shape reads every member of every
// graphic, so that the sanitizers see stale or invalid data the moment a graphic carries it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LACsoToShape.h"
#include "LAPinShapeText.h"
#include "dovrin/LDPinShape.h"
#include "mfc/CMemFile.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_shape_reader: %s\n", what);
  std::abort();
}

// Counts the tree's nodes and checks that every node has its text and every child its parent.
long treeSize(LBTreeNodeWrap* root) {
  long count = 0;
  std::vector<LBTreeNode*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    LBTreeNode* node = pending.back();
    pending.pop_back();
    ++count;
    auto* wrap = dynamic_cast<LBTreeNodeWrap*>(node);
    if (wrap == nullptr || dynamic_cast<LBString*>(wrap->getObject()) == nullptr)
      fail("a node without its text");
    for (int i = 0; i < node->getChildCount(); ++i) {
      if (node->getChildAt(i)->getParent() != node) fail("a child with another parent");
      pending.push_back(node->getChildAt(i));
    }
  }
  return count;
}

struct Outcome {
  std::string shape;
  std::string error;
  long nodes;
  int skipped;
  bool applied;

  bool operator==(const Outcome&) const = default;
};

Outcome read(CMemFile& file) {
  LDPinShape shape;
  LBString path("fuzz.pso");
  LACsoToShape reader(&file, &path, &shape);
  LBStatus status;
  reader.parse(&status);
  if (!reader.getReadFailure().isEmpty()) fail("reading from memory failed");
  Outcome outcome{LAPinShapeText(shape), reader.getError().str(), treeSize(reader.getRootNode()),
                  reader.getSkippedFigures(), reader.wasApplied()};
  if (!reader.wasApplied() && shape.getChildCount() != 0) fail("graphics without a template");
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMemFile file(data, size);
  const Outcome first = read(file);
  if (!(read(file) == first)) fail("two reads of the same bytes differ");
  return 0;
}
