#include "LACsoToShape.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "LACsoShapeGeometry.h"
#include "arvel/LBFile.h"
#include "dovrin/LDPinShape.h"

namespace {

using quillmark::shape::commentBox;
using quillmark::shape::commentTurn;

// What an element is to the walk.
enum class Role : std::uint8_t {
  None,       // no value, children not visited
  Template,   // the template itself: header; nested, it counts as None
  Container,  // the children's values joined
  BoundingBox,
  Arc,
  Line,
  Comment,
  Polygon,
  Polyline,
  Image,  // an empty value, children not visited
  Leaf,   // the element's own text, children not visited
};

struct DispatchEntry {
  const char* name;
  Role role;
};

// Element names, compared ignoring case; the first match decides.
constexpr DispatchEntry kDispatch[] = {
    {"schematicsymbolporttemplate", Role::Template},
    {"originalboundingbox", Role::BoundingBox},
    {"rectangle", Role::Container},
    {"pt", Role::Container},
    {"arc", Role::Arc},
    {"figure", Role::Container},
    {"circle", Role::Arc},
    {"path", Role::Line},
    {"pointlist", Role::Container},
    {"commentgraphics", Role::Comment},
    {"transform", Role::Container},
    {"Image", Role::Image},
    {"polygon", Role::Polygon},
    {"polyline", Role::Polyline},
    {"scaling", Role::Container},
    {"origin", Role::Container},
    {"hotspot", Role::Container},
    {"anchorpoint", Role::Container},
    {"pnlocation", Role::Container},
    {"name", Role::Leaf},
    {"x", Role::Leaf},
    {"y", Role::Leaf},
    {"radius", Role::Leaf},
    {"startangle", Role::Leaf},
    {"stopangle", Role::Leaf},
    {"identifier", Role::Leaf},
    {"pattern", Role::Leaf},
    {"color", Role::Leaf},
    {"scalable", Role::Leaf},
    {"width", Role::Leaf},
    {"comment", Role::Leaf},
    {"size", Role::Leaf},
    {"nch", Role::Leaf},
    {"justification", Role::Leaf},
    {"slant", Role::Leaf},
    {"over", Role::Leaf},
    {"inv", Role::Leaf},
    {"font", Role::Leaf},
    {"rotation", Role::Leaf},
    {"filled", Role::Leaf},
    {"pinshape", Role::Leaf},
    {"libraryref", Role::Leaf},
    {"horizontal", Role::Leaf},
    {"vertical", Role::Leaf},
    {"flip", Role::Leaf},
    {"location", Role::Leaf},
    {"height", Role::Leaf},
    {"visible", Role::Leaf},
    {"allignment", Role::Leaf},
    {"orientation", Role::Leaf},
    {"nv", Role::Leaf},
    {"vv", Role::Leaf},
    {"ip", Role::Leaf},
    {"value", Role::Leaf},
    {"bubbleable", Role::Leaf},
    {"defaultstate", Role::Leaf},
};

// The dispatch by name length, lower-cased: an element is compared only with names of its length.
class RoleTable {
 public:
  static constexpr std::size_t kLongest = 32;

  RoleTable() {
    for (const DispatchEntry& entry : kDispatch) {
      std::string lowered(entry.name);
      for (char& c : lowered) c = lower(c);
      if (lowered.size() < kLongest) byLength_[lowered.size()].push_back({std::move(lowered), entry.role});
    }
  }

  Role roleOf(std::string_view name) const {
    if (name.size() >= kLongest) return Role::None;
    char lowered[kLongest];
    for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = lower(name[i]);
    const std::string_view key(lowered, name.size());
    for (const Named& named : byLength_[name.size()]) {
      if (named.name == key) return named.role;  // the first of the table's order decides
    }
    return Role::None;
  }

 private:
  struct Named {
    std::string name;
    Role role;
  };
  static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  std::array<std::vector<Named>, kLongest> byLength_;
};

Role roleOf(const LBString& name) {
  static const RoleTable kRoles;
  return kRoles.roleOf(name.view());
}

std::string_view textOf(const LBTreeNodeWrap* node) {
  const auto* text = static_cast<const LBString*>(node->getObject());
  return text != nullptr ? text->view() : std::string_view();
}

// Pieces [begin, end) of a walk: the values of one element.
struct Range {
  std::size_t begin;
  std::size_t end;
};

// The work walks may do, counted in bytes of items read and texts copied: `spent` is what earlier
// walks of the same parse did.
class Budget {
 public:
  Budget(std::int64_t limit, std::int64_t spent) : limit_(limit), spent_(spent) {}
  bool spend(std::int64_t amount) {
    spent_ += amount;
    return !exhausted();
  }
  bool exhausted() const { return spent_ > limit_; }
  std::int64_t spent() const { return spent_; }

 private:
  std::int64_t limit_;
  std::int64_t spent_;
};

// The items of a range of pieces in order: each piece is split at its commas.
class ItemReader {
 public:
  ItemReader(const std::vector<std::string_view>& pieces, Range range, Budget* budget)
      : pieces_(pieces), piece_(range.begin), end_(range.end), budget_(budget) {}

  bool next(std::string_view& item) {
    // Once the work limit is reached nothing more is scanned.
    if (piece_ >= end_ || (budget_ != nullptr && budget_->exhausted())) return false;
    std::string_view rest = pieces_[piece_].substr(offset_);
    std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
      item = rest;
      ++piece_;
      offset_ = 0;
    } else {
      item = rest.substr(0, comma);
      offset_ += comma + 1;
    }
    return budget_ == nullptr || budget_->spend(static_cast<std::int64_t>(item.size()) + 1);
  }

 private:
  const std::vector<std::string_view>& pieces_;
  std::size_t piece_;
  std::size_t end_;
  std::size_t offset_ = 0;
  Budget* budget_;
};

// The first N items of a value as texts and as numbers; missing ones are empty and 0.
template <std::size_t N>
struct Items {
  std::array<std::string_view, N> text{};
  std::array<int, N> number{};
  std::size_t count = 0;

  explicit Items(ItemReader& reader) {
    std::string_view item;
    while (count < N && reader.next(item)) {
      text[count] = item;
      number[count] = arvel::parseInt(item);
      ++count;
    }
  }
};

template <class T>
T* typeObject(int id) {
  T* object = new T();
  object->setTypeId(1, id, nullptr);
  return object;
}

// The walk's view of a tree of nodes, as a host hands it in.
struct NodeTree {
  using Node = LBTreeNodeWrap*;
  using Cursor = int;  // the next child's position
  static Role roleOf(Node node) { return ::roleOf(node->getName()); }
  static std::string_view textOf(Node node) { return ::textOf(node); }
  static Cursor firstCursor(Node) { return 0; }
  static bool nextChild(Node node, Cursor& cursor, Node& child) {
    if (cursor >= node->getChildCount()) return false;
    child = static_cast<LBTreeNodeWrap*>(node->getChildAt(cursor++));
    return true;
  }
};

// One walk over a subtree, without recursion: the values of all elements are ranges of one list of
// pieces (leaf texts, and the empty values of empty containers and images), so a value is never
// copied on its way up. Figures are built when their element is left, children first.
//
// With `headerOnly`, only the header is read from the value of the walk's top: once ten pieces
// precede a figure that no other figure encloses, its pieces are dropped after it is built, so the
// pieces held stay those of one figure.
template <class Tree>
class Walk {
 public:
  using Node = typename Tree::Node;

  Walk(const Tree& tree, LDPinShape* shape, Budget& budget, bool headerOnly = false)
      : tree_(tree), shape_(shape), budget_(budget), headerOnly_(headerOnly) {}

  Range run(Node node, Role role) {
    const std::size_t begin = pieces_.size();
    enter(node, role);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      Node child;
      if (tree_.nextChild(top.node, top.cursor, child)) {
        enter(child, tree_.roleOf(child));
        continue;
      }
      const Frame done = top;
      stack_.pop_back();
      if (isFigure(done.role)) --openFigures_;
      // A container without values yields an empty value, which is one empty item to its parent.
      if (pieces_.size() == done.firstPiece) pieces_.emplace_back();
      build(done.role, {done.firstPiece, pieces_.size()});
      if (headerOnly_ && openFigures_ == 0 && done.firstPiece - begin >= 10) pieces_.resize(done.firstPiece);
    }
    return {begin, pieces_.size()};
  }

  LBString* joined(Range range) const {
    auto* value = new LBString();
    for (std::size_t i = range.begin; i < range.end; ++i) {
      if (i > range.begin) value->append(',');
      value->append(pieces_[i]);
    }
    return value;
  }

  // The first ten items of the template's value.
  void applyHeader(Range range) {
    if (shape_ == nullptr) return;
    ItemReader reader(pieces_, range, nullptr);
    const Items<10> items(reader);
    auto text = [&](std::size_t i) { return std::string(items.text[i]); };
    const std::size_t n = items.count;
    if (n > 0) shape_->setName(text(0).c_str());
    if (n > 1) shape_->headerPointOne.setX(items.number[1]);
    if (n > 2) shape_->headerPointOne.setY(items.number[2]);
    if (n > 3) shape_->headerPointTwo.setX(items.number[3]);
    if (n > 4) shape_->headerPointTwo.setY(items.number[4]);
    if (n > 5) shape_->setOrientation(text(5).c_str());
    if (n > 6) shape_->setAllignment(text(6).c_str());
    if (n > 7) shape_->pinNumberLocation.setX(items.number[7]);
    if (n > 8) shape_->pinNumberLocation.setY(items.number[8]);
    if (n > 9) shape_->headerText.assign(items.text[9]);
  }

  int skipped() const { return skipped_; }

 private:
  struct Frame {
    Node node;
    Role role;
    std::size_t firstPiece;
    typename Tree::Cursor cursor;
  };

  static bool isFigure(Role role) {
    return role != Role::Container && role != Role::Template && role != Role::None && role != Role::Image &&
           role != Role::Leaf;
  }

  void enter(Node node, Role role) {
    switch (role) {
      case Role::Leaf:
        pieces_.push_back(tree_.textOf(node));
        return;
      case Role::Image:
        pieces_.emplace_back();
        return;
      case Role::None:
      case Role::Template:  // built when it ended, before this one; it yields nothing here
        return;
      default:
        if (isFigure(role)) ++openFigures_;
        stack_.push_back({node, role, pieces_.size(), tree_.firstCursor(node)});
    }
  }

  void build(Role role, Range range) {
    if (shape_ == nullptr) return;
    ItemReader reader(pieces_, range, &budget_);
    switch (role) {
      case Role::Line:
        buildLine(reader);
        break;
      case Role::Arc:
        buildArc(reader);
        break;
      case Role::BoundingBox:
        buildBoundingBox(reader);
        break;
      case Role::Polygon:
        buildPolygon(reader, false);
        break;
      case Role::Polyline:
        buildPolygon(reader, true);
        break;
      case Role::Comment:
        buildComment(reader);
        break;
      default:
        break;
    }
  }

  // A figure whose items ran past the work limit is not built.
  bool affordable() {
    if (!budget_.exhausted()) return true;
    ++skipped_;
    return false;
  }

  void buildLine(ItemReader& reader) {
    const Items<9> items(reader);
    if (!affordable()) return;
    const auto& n = items.number;
    auto* style = new LBLineStyle(0);
    style->setLineStyle(n[4]);
    auto* line =
        new LDLine2D(n[0], n[1], n[2], n[3], typeObject<LBColor>(n[5]), style, typeObject<LBLineWidth>(n[6]));
    shape_->addGraphic(line);  // the pin shape owns the line from here
    line->setLineIdentifier(n[8]);
  }

  void buildArc(ItemReader& reader) {
    const Items<6> items(reader);
    if (!affordable()) return;
    const auto& n = items.number;
    shape_->addGraphic(new LDArc(n[0], n[1], n[2], n[2], n[3], n[4], typeObject<LBColor>(n[5])));
  }

  void buildBoundingBox(ItemReader& reader) {
    const Items<4> items(reader);
    if (!affordable()) return;
    LDRectangle box;
    box.setRect(items.number[0], items.number[1], items.number[2], items.number[3], false);
    shape_->setOriginalBoundingBox(box);
  }

  void buildPolygon(ItemReader& reader, bool open) {
    std::vector<std::unique_ptr<LDPoint2D>> points;
    std::string_view item;
    // An odd item starts a vertex, the even one after it completes it; a lone last x is dropped.
    bool haveX = false;
    while (reader.next(item)) {
      if (!haveX) {
        points.push_back(std::make_unique<LDPoint2D>());
        points.back()->setX(arvel::parseInt(item));
      } else {
        points.back()->setY(arvel::parseInt(item));
      }
      haveX = !haveX;
    }
    if (!affordable()) return;
    if (haveX) points.pop_back();
    LDPolygon* figure = open ? new LDPolyLine() : new LDPolygon();
    for (auto& point : points) figure->add(point.release());  // the figure owns its vertices
    shape_->addGraphic(figure);
  }

  void buildComment(ItemReader& reader) {
    const Items<12> items(reader);
    budget_.spend(static_cast<std::int64_t>(items.text[0].size()));  // the copy of the text
    if (!affordable()) return;
    LBString text(items.text[0]);
    text.replace("_Less_Than_Character_", "<", false);
    text.replace("_Greater_Than_Character_", ">", false);
    const auto& n = items.number;
    const double rotation = n[11];
    const auto box = commentBox(text.getLength(), n[1], n[9], n[10], rotation);
    const auto turn = commentTurn(rotation);
    auto* comment =
        new LDCommentText(text.getBuffer(), box.x1, box.y1, box.x2, box.y2, n[9], n[10], turn.degrees,
                          typeObject<LBJustification>(n[4]), typeObject<LBColor>(n[3]), nullptr);
    comment->setRotation(new LBRotation(1, turn.quarterTurns));
    shape_->addGraphic(comment);
  }

  const Tree& tree_;
  LDPinShape* shape_;
  Budget& budget_;
  bool headerOnly_;
  int openFigures_ = 0;  // frames of figures on the stack
  std::vector<Frame> stack_;
  std::vector<std::string_view> pieces_;
  int skipped_ = 0;
};

// Builds the figures of one template element and applies its header. Templates nested in it are
// not walked again: each was built when it ended.
template <class Tree>
int buildTemplate(const Tree& tree, typename Tree::Node node, LDPinShape* shape, Budget& budget) {
  Walk<Tree> walk(tree, shape, budget, true);
  const Range range = walk.run(node, Role::Container);
  walk.applyHeader(range);
  return walk.skipped();
}

// The template elements below a node, in the order their ends come in the document (an inner one
// before the one around it), found without recursion.
std::vector<LBTreeNodeWrap*> templatesIn(LBTreeNodeWrap* top) {
  std::vector<LBTreeNodeWrap*> found;
  struct Open {
    LBTreeNodeWrap* node;
    int next;
  };
  std::vector<Open> open{{top, 0}};
  while (!open.empty()) {
    Open& innermost = open.back();
    if (innermost.next < innermost.node->getChildCount()) {
      open.push_back({static_cast<LBTreeNodeWrap*>(innermost.node->getChildAt(innermost.next++)), 0});
      continue;
    }
    LBTreeNodeWrap* ended = innermost.node;
    open.pop_back();
    if (ended != top && NodeTree::roleOf(ended) == Role::Template) found.push_back(ended);
  }
  return found;
}

// The position of the dot that starts the extension: the last one of the file name, not of a folder.
int extensionDot(const LBString& path) {
  const std::string_view text = path.view();
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return -1;
  const std::size_t separator = text.find_first_of("/\\", dot);
  return separator == std::string_view::npos ? static_cast<int>(dot) : -1;
}

}  // namespace

namespace {

struct Name {
  std::string text;
  Role role;
};

// A cheap hash of a name's length and three of its letters, in 8 bits.
std::size_t nameSlot(std::string_view name) {
  if (name.empty()) return 0;
  auto h = static_cast<std::uint32_t>(name.size());
  for (char c : {name.front(), name[name.size() > 1 ? 1 : 0], name.back()})
    h = h * 131 + static_cast<unsigned char>(c);
  return (h * 2654435761u) >> 24;  // the top eight bits of a multiplicative hash
}

// The dispatch's names as the table spells them, with their roles: shared by every reader, so that
// a template of the usual names adds none of its own.
class KnownNames {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  static constexpr std::size_t kSlots = 256;  // more than the names, so every probe ends

  static const KnownNames& instance() {
    static const KnownNames kKnown;
    return kKnown;
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(names_.size()); }
  const Name& operator[](std::uint32_t index) const { return names_[index]; }

  std::uint32_t find(std::string_view name) const {
    for (std::size_t slot = nameSlot(name);; slot = (slot + 1) & (kSlots - 1)) {
      const std::uint32_t index = slots_[slot];
      if (index == kNone || names_[index].text == name) return index;
    }
  }

 private:
  KnownNames() {
    static_assert(std::size(kDispatch) < kSlots);
    slots_.fill(kNone);
    for (const DispatchEntry& entry : kDispatch) {
      const std::string_view name(entry.name);
      if (find(name) != kNone) continue;
      std::size_t slot = nameSlot(name);
      while (slots_[slot] != kNone) slot = (slot + 1) & (kSlots - 1);
      slots_[slot] = size();
      names_.push_back({std::string(name), roleOf(LBString(name))});
    }
  }

  std::vector<Name> names_;
  std::array<std::uint32_t, kSlots> slots_;
};

}  // namespace

// The elements read so far, in the order they started: an element's descendants are the elements
// after it up to its end, so children need no links. Names are stored once each, with their role;
// texts lie one after another in one buffer. The tree of nodes is built from it on demand.
struct LACsoToShape::Tree {
  using Node = std::uint32_t;
  using Cursor = std::uint32_t;  // the next child's index

  struct Element {
    std::uint32_t text;  // where its text starts in `texts`, from its block's start; it ends where
                         // the next one starts
    std::uint32_t name;  // a known name, or one of `names` after them
    std::uint32_t end;   // one past its last descendant, kOpen while it is open
  };
  static constexpr std::uint32_t kOpen = UINT32_MAX;
  // Elements are kept in blocks, so that growing never copies them (nor holds them twice).
  static constexpr unsigned kBlockBits = 10;
  static constexpr std::uint32_t kBlock = 1u << kBlockBits;

  std::vector<std::unique_ptr<Element[]>> blocks;
  std::vector<std::uint64_t> blockTexts;  // where each block's texts start in `texts`
  std::uint32_t count = 0;
  std::string texts;
  std::uint64_t textsEnd = 0;       // the end of the last element's text
  std::vector<std::uint32_t> open;  // the open elements, outermost first
  const KnownNames& known = KnownNames::instance();
  std::deque<Name> names;  // others; a deque, so that the map's keys stay where they are
  std::unordered_map<std::string_view, std::uint32_t> nameIndex;

  // The tree of nodes once built, and its node of the innermost open element.
  LBTreeNodeWrap* root = nullptr;
  LBTreeNodeWrap* openNode = nullptr;
  bool built = false;

  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { delete root; }  // the root deletes its descendants and their texts

  Element& at(std::uint32_t i) { return blocks[i >> kBlockBits][i & (kBlock - 1)]; }
  const Element& at(std::uint32_t i) const { return blocks[i >> kBlockBits][i & (kBlock - 1)]; }

  std::uint32_t endOf(std::uint32_t i) const {
    const std::uint32_t end = at(i).end;
    return end == kOpen ? count : end;
  }
  std::uint64_t textStart(std::uint32_t i) const { return blockTexts[i >> kBlockBits] + at(i).text; }
  std::string_view textOf(std::uint32_t i) const {
    const std::uint64_t begin = textStart(i);
    const std::uint64_t end = i + 1 < count ? textStart(i + 1) : textsEnd;
    return std::string_view(texts).substr(begin, end - begin);
  }
  const Name& nameAt(std::uint32_t index) const {
    return index < known.size() ? known[index] : names[index - known.size()];
  }
  const std::string& nameOf(std::uint32_t i) const { return nameAt(at(i).name).text; }
  Role roleOf(std::uint32_t i) const { return nameAt(at(i).name).role; }
  static Cursor firstCursor(Node node) { return node + 1; }
  bool nextChild(Node node, Cursor& cursor, Node& child) const {
    if (cursor >= endOf(node)) return false;
    child = cursor;
    cursor = endOf(child);
    return true;
  }

  // Names seen lately, by a cheap hash of their length and three letters; a template has few names,
  // so most are found here without hashing the whole name.
  static constexpr std::size_t kRecent = 256;
  static constexpr std::size_t kFewNames = 64;  // up to this many, names are looked through
  std::array<std::uint32_t, kRecent> recent = [] {
    std::array<std::uint32_t, kRecent> none{};
    none.fill(kOpen);
    return none;
  }();

  std::uint32_t intern(std::string_view text) {
    std::uint32_t& slot = recent[nameSlot(text)];
    if (slot != kOpen && nameAt(slot).text == text) return slot;
    const std::uint32_t knownIndex = known.find(text);
    if (knownIndex != KnownNames::kNone) return slot = knownIndex;
    const std::uint32_t first = known.size();
    if (names.size() <= kFewNames) {
      // Few names yet: looked through, the map is made only when there are more.
      for (std::uint32_t i = 0; i < names.size(); ++i) {
        if (names[i].text == text) return slot = first + i;
      }
    } else {
      auto found = nameIndex.find(text);
      if (found != nameIndex.end()) return slot = found->second;
    }
    const auto index = first + static_cast<std::uint32_t>(names.size());
    names.push_back({std::string(text), ::roleOf(LBString(text))});
    if (names.size() == kFewNames + 1) {
      for (std::uint32_t i = 0; i < names.size(); ++i) nameIndex.emplace(names[i].text, first + i);
    } else if (names.size() > kFewNames + 1) {
      nameIndex.emplace(names.back().text, index);
    }
    return slot = index;
  }

  // Running out of memory part-way leaves the tree as it was before the element.
  void start(std::string_view name, std::string_view text) {
    // An element index must stay below kOpen; so many elements do not fit in memory anyway.
    if (count == kOpen - 1) throw std::bad_alloc();
    const std::uint32_t nameIndex = intern(name);
    std::unique_ptr<LBTreeNodeWrap> node;
    if (built) node = newNode(nameAt(nameIndex).text, text);
    if ((count & (kBlock - 1)) == 0) {
      blockTexts.reserve(blocks.size() + 1);
      blocks.push_back(std::make_unique_for_overwrite<Element[]>(kBlock));
      blockTexts.push_back(textsEnd);
    }
    // The texts of one block's elements must fit 32 bits; only a text of gigabytes reaches that.
    const std::uint64_t offset = textsEnd - blockTexts[count >> kBlockBits];
    if (offset > UINT32_MAX) throw std::bad_alloc();
    texts.resize(textsEnd);  // drops what a start that ran out of memory left
    texts.append(text);
    open.push_back(count);
    at(count) = {static_cast<std::uint32_t>(offset), nameIndex, kOpen};
    ++count;
    textsEnd = texts.size();
    if (node) adopt(std::move(node));
  }

  void end() {
    if (open.empty()) return;
    at(open.back()).end = count;
    open.pop_back();
    if (openNode != nullptr) openNode = static_cast<LBTreeNodeWrap*>(openNode->getParent());
  }

  static std::unique_ptr<LBTreeNodeWrap> newNode(const std::string& name, std::string_view text) {
    auto object = std::make_unique<LBString>(text);
    auto node = std::make_unique<LBTreeNodeWrap>(name.c_str(), object.get(), true);
    object.release();  // the node owns its text
    return node;
  }

  // Hangs a new node under the innermost open one, and opens it.
  void adopt(std::unique_ptr<LBTreeNodeWrap> node) {
    LBTreeNodeWrap* added = node.get();
    if (openNode == nullptr) {
      if (root != nullptr) return;  // the XML parser reports one root; a second has nowhere to go
      root = node.release();
    } else {
      if (!openNode->addChild(added, 1, -1)) return;
      node.release();  // the parent owns it from here
    }
    openNode = added;
  }

  // The tree of nodes of what was read; from here on every element read is added to it as well.
  LBTreeNodeWrap* build() {
    if (built || count == 0) return root;
    try {
      buildNodes();
    } catch (...) {
      delete root;  // nothing half built stays; a later call tries again
      root = openNode = nullptr;
      throw;
    }
    built = true;
    return root;
  }

  void buildNodes() {
    struct Open {
      LBTreeNodeWrap* node;
      std::uint32_t index;
      std::uint32_t end;
    };
    std::vector<Open> ancestors;  // of the element being added
    for (std::uint32_t i = 0; i < count; ++i) {
      std::unique_ptr<LBTreeNodeWrap> node = newNode(nameOf(i), textOf(i));
      while (!ancestors.empty() && ancestors.back().end <= i) ancestors.pop_back();
      LBTreeNodeWrap* added = node.get();
      if (ancestors.empty()) {
        root = node.release();
      } else if (ancestors.back().node->addChild(added, 1, -1)) {
        node.release();
      }
      ancestors.push_back({added, i, endOf(i)});
    }
    // Open elements end at `count`, so the innermost one is still among the ancestors.
    for (const Open& entry : ancestors) {
      if (!open.empty() && entry.index == open.back()) openNode = entry.node;
    }
  }
};

LB_DEFINE_CLASS_NAME(LACsoToShape, LBXmlParser)

LACsoToShape::LACsoToShape(LBString* path, LDPinShape* pinShape)
    : LBXmlParser(path), tree_(std::make_unique<Tree>()), pinShape(pinShape) {
  construct(path);
}

LACsoToShape::LACsoToShape(CMemFile* file, LBString* path, LDPinShape* pinShape)
    : LBXmlParser(file), tree_(std::make_unique<Tree>()), pinShape(pinShape) {
  construct(path);
}

void LACsoToShape::construct(LBString* path) {
  const LBString given = path != nullptr ? *path : LBString();
  templateBasePath = std::make_unique<LBString>();
  templateBasePath->format("%s", given.getBuffer());
  // A path without an extension is its own base path.
  const int dot = extensionDot(*templateBasePath);
  if (dot >= 0) templateBasePath->substring(0, dot - 1, *templateBasePath);
  if (pinShape == nullptr) return;
  LBFile::convertPhysicalToLogicalPath(pinShape->getShapePath(), *templateBasePath);
  const char* type = given.endsWith("cso") ? "CustomShape" : given.endsWith("pso") ? "PinShape" : "";
  pinShape->setShapeType(type);
}

LACsoToShape::~LACsoToShape() = default;

LBStatus* LACsoToShape::init(LBStatus* status) {
  // A second parse reads the file again into a new tree.
  tree_ = std::make_unique<Tree>();
  treeBytes_ = 0;
  applied_ = false;
  skippedFigures_ = 0;
  workSpent_ = 0;
  return LBXmlParser::init(status);
}

LBTreeNodeWrap* LACsoToShape::getRootNode() const {
  return tree_->build();
}

std::string_view LACsoToShape::getRootName() const {
  return tree_->count > 0 ? std::string_view(tree_->nameOf(0)) : std::string_view();
}

void LACsoToShape::processElementStart(LBString* name, LBString* text) {
  tree_->start(name->view(), text->view());
  treeBytes_ += text->getLength() + 1;
}

void LACsoToShape::processAttribute(LBString*, LBString*) {}

// Every template element is built when it ends, wherever it stands; the templates inside it were
// built before it and count as none in its walk, so no figure is built twice and the walks of one
// parse together read each element once. Their work shares one limit, that of the whole tree.
void LACsoToShape::processElementEnd(LBString*) {
  if (tree_->open.empty()) return;
  const std::uint32_t ended = tree_->open.back();
  tree_->end();
  if (tree_->roleOf(ended) != Role::Template) return;
  Budget budget(workLimit(treeBytes_), workSpent_);
  skippedFigures_ += buildTemplate(*tree_, ended, pinShape, budget);
  workSpent_ = budget.spent();
  applied_ = true;
}

void LACsoToShape::setEntityResolverLocation(LBString*, LBString*) {}

LBObject* LACsoToShape::valueOf(LBTreeNodeWrap* node, int role) {
  if (node == nullptr) return nullptr;
  const NodeTree nodes;
  Budget budget(workLimit(treeBytes_), 0);
  Walk<NodeTree> walk(nodes, pinShape, budget);
  const Range range = walk.run(node, static_cast<Role>(role));
  skippedFigures_ += walk.skipped();
  return range.begin == range.end ? nullptr : walk.joined(range);
}

LBObject* LACsoToShape::callChildFunction(LBTreeNodeWrap* node) {
  if (node == nullptr) return nullptr;
  const Role role = roleOf(node->getName());
  if (role == Role::Template) {
    processPinShapeTemplate(node);
    return nullptr;
  }
  return valueOf(node, static_cast<int>(role));
}

LBObject* LACsoToShape::processLeafObject(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::Leaf));
}
LBObject* LACsoToShape::processNameValueObject(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::Container));
}
LBObject* LACsoToShape::processImage(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::Image));
}
LBObject* LACsoToShape::processPinShapeTemplateHeader(LBTreeNodeWrap* node) {
  return processNameValueObject(node);
}
LBObject* LACsoToShape::processRectangle(LBTreeNodeWrap* node) {
  return processNameValueObject(node);
}
LBObject* LACsoToShape::processLine(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::Line));
}
LBObject* LACsoToShape::processArc(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::Arc));
}
LBObject* LACsoToShape::processCircle(LBTreeNodeWrap* node) {
  return processArc(node);
}
LBObject* LACsoToShape::processPolygon(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::Polygon));
}
LBObject* LACsoToShape::processPolyline(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::Polyline));
}
LBObject* LACsoToShape::processBoundingBox(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::BoundingBox));
}
LBObject* LACsoToShape::processCommentGraphics(LBTreeNodeWrap* node) {
  return valueOf(node, static_cast<int>(Role::Comment));
}

// As the parse does: the templates nested in the node first, each as it ends in the document, then
// the node itself.
void LACsoToShape::processPinShapeTemplate(LBTreeNodeWrap* node) {
  if (node == nullptr) return;
  const NodeTree nodes;
  Budget budget(workLimit(treeBytes_), 0);
  for (LBTreeNodeWrap* nested : templatesIn(node)) skippedFigures_ += buildTemplate(nodes, nested, pinShape, budget);
  skippedFigures_ += buildTemplate(nodes, node, pinShape, budget);
  applied_ = true;
}
