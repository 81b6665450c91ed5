#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "arvel/LBCollections.h"

// A named node with a parent and ordered children. A node owns its children: destroying it destroys
// its whole subtree.
//
// A node may keep children unmade: such a child is held as a word of the node's own (its lowest bit
// set) in the child's place, and the node makes it with makeChild the first time anything hands it
// out (getChildAt, getNextChild, findChild), from any thread, once; from then on it is a child like
// any other. Counting children, asking a child's class (isChildKindOf) and adding, inserting or
// removing other children leave unmade children unmade, in their places.
class ARVEL_API LBTreeNode : public LBObject {
 public:
  LBTreeNode() = default;
  explicit LBTreeNode(const char* name) { setName(name); }
  LBTreeNode(const LBTreeNode&) = delete;
  LBTreeNode& operator=(const LBTreeNode&) = delete;
  ~LBTreeNode() override;

  LB_DECLARE_CLASS_NAME();

  void setName(const char* name);
  const LBString& getName() const { return name_ ? *name_ : noName(); }
  LBTreeNode* getParent() const { return parent_; }

  // Mode 1 inserts `node` before position `index`, or appends it when `index` is -1 or beyond the
  // last child. The node is taken over; a node that already has a parent, a null node, the node
  // itself or one of its ancestors is refused (false).
  bool addChild(LBTreeNode* node, int mode = 1, int index = -1);
  // Takes a child out without destroying it; the caller owns it afterwards. Classes that keep
  // further references to their children drop them here.
  virtual bool removeChild(LBTreeNode* node);

  int getChildCount() const {
    const Children* children = made();
    return children ? static_cast<int>(children->size) : 0;
  }
  LBTreeNode* getChildAt(int position) const;
  // The first child of that name, or null.
  LBTreeNode* findChild(const char* name) const;
  // Whether the child at `position` is of the class `className` or of a class derived from it; an
  // unmade child is answered without being made. False for a position out of range.
  bool isChildKindOf(int position, const char* className) const;
  // False while the child at `position` is unmade; true for a child that has been made, or that was
  // always a node.
  bool isChildMade(int position) const;
  // The node's own child cursor: initChildIter, then getNextChild until it returns null.
  void initChildIter() {
    if (Children* children = made()) children->cursor = 0;
  }
  LBTreeNode* getNextChild();
  // Whether a word held in a child's place is an unmade child (see above).
  static bool isUnmadeWord(std::uintptr_t word) { return (word & 1) != 0; }
  // True while the node's deferred first child is still unmade.
  bool hasDeferredChild() const { return children_.load(std::memory_order_acquire) == deferred(); }

 protected:
  // A node that always has a first child of its own, which most owners never look at, can leave it
  // unmade: a node without children calls deferFirstChild, and makeFirstChild makes the child the
  // first time anything looks at the node's children (from any thread; it is made once).
  void deferFirstChild();
  virtual LBTreeNode* makeFirstChild() const;
  // Makes a deferred first child now; nothing otherwise.
  void makeDeferredChild() const { made(); }

  // Unmade children (see above). A word is the node's own, never 0 and always with its lowest bit
  // set; the node appends it as its last child. makeChild gives a new node for a word (the tree
  // sets its parent and holds it from then on, or hands it over to a walk, see makeChildView); the
  // two questions are answered for an unmade child from its word. Words need no freeing: a node
  // that keeps them frees whatever they refer to itself, and its subtree's destruction passes over
  // them.
  bool addUnmadeChild(std::uintptr_t word);
  virtual LBTreeNode* makeChild(std::uintptr_t word, bool kept) const;
  virtual bool isUnmadeChildKindOf(std::uintptr_t word, const char* className) const;
  virtual bool unmadeChildHasName(std::uintptr_t word, const char* name) const;
  // The child at `position` as it is held: a node's address, an unmade word, or 0 out of range.
  // Nothing is made.
  std::uintptr_t peekChild(int position) const;
  // A node for the unmade word, whose parent is this node but which is not among its children: the
  // caller deletes it. For walks that need an object only while they visit it.
  LBTreeNode* makeChildView(std::uintptr_t word) const;

 private:
  // Made with the first child: most nodes of a tree are leaves. One block from the object pools
  // holds the count, the cursor and the child pointers after them, so that a node with a child or
  // two costs one small block.
  struct Children {
    std::uint32_t size;
    std::uint32_t capacity;
    std::size_t cursor;
    LBTreeNode** nodes() { return reinterpret_cast<LBTreeNode**>(this + 1); }
    LBTreeNode* const* nodes() const { return reinterpret_cast<LBTreeNode* const*>(this + 1); }
    static std::size_t bytes(std::uint32_t capacity);
    static Children* make(std::uint32_t capacity);
    static void free(Children* children);
    // Room for `capacity` children, the children kept; the block may move.
    static Children* grow(Children* children, std::uint32_t capacity);
  };
  static_assert(sizeof(Children) % sizeof(LBTreeNode*) == 0);
  // Marks the children of a node whose first child is deferred.
  static Children* deferred() { return reinterpret_cast<Children*>(std::uintptr_t{alignof(Children)}); }
  // The children, the deferred first child made; null for a leaf.
  Children* made() const {
    Children* children = children_.load(std::memory_order_acquire);
    return children == deferred() ? makeDeferred() : children;
  }
  Children* makeDeferred() const;
  // The child held in `slot`, made first when it is unmade.
  LBTreeNode* childIn(LBTreeNode** slot) const;
  LBTreeNode* makeUnmade(LBTreeNode** slot) const;
  // Appends a node or an unmade word as the last entry.
  bool append(LBTreeNode* entry);
  // The children with room for one more, grown when full; null when they cannot grow.
  Children* withRoomForOne();
  static const LBString& noName();

  // Made with the first name that is not empty: most nodes of a symbol (graphics, displays, the
  // points inside them) have none.
  LBString* name_ = nullptr;
  LBTreeNode* parent_ = nullptr;
  mutable std::atomic<Children*> children_{nullptr};
};

// A tree node that also carries an object, owned when the third constructor argument is true.
class ARVEL_API LBTreeNodeWrap : public LBTreeNode {
 public:
  LBTreeNodeWrap(const char* name, LBObject* object, bool ownsObject)
      : LBTreeNode(name), object_(object), ownsObject_(ownsObject) {}
  ~LBTreeNodeWrap() override;

  LB_DECLARE_CLASS_NAME();

  LBObject* getObject() const { return object_; }

 private:
  LBObject* object_;
  bool ownsObject_;
};

// Root of the visitors: keeps the status object and the list it was built with (neither owned).
class ARVEL_API LBTreeNodeVisitor : public LBObject {
 public:
  LBTreeNodeVisitor(LBStatus* status, LBListString* list) : status_(status), list_(list) {}
  ~LBTreeNodeVisitor() override;

  LB_DECLARE_CLASS_NAME();

  LBStatus* getStatus() const { return status_; }
  LBListString* getList() const { return list_; }

 protected:
  LBStatus* status_;
  LBListString* list_;
};
