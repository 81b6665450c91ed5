#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "arvel/LBCollections.h"

// A named node with a parent and ordered children. A node owns its children: destroying it destroys
// its whole subtree.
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
  // The node's own child cursor: initChildIter, then getNextChild until it returns null.
  void initChildIter() {
    if (Children* children = made()) children->cursor = 0;
  }
  LBTreeNode* getNextChild();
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
    static Children* make(std::uint32_t capacity);
    static void free(Children* children);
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
