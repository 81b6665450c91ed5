#pragma once
// The walk of a visitor over a tree of objects, without recursion: a host may build trees far
// deeper than the stack, and every object is still entered, its children walked in order, and
// left.
#include <memory>
#include <utility>
#include <vector>

#include "arvel/LBTreeNode.h"

namespace dovrin::detail {

// `childOf(object, position)` gives the child at a position as an object of the walk, or null for a
// child the walk passes over, and whether the walk owns it: an object the walk owns (a view made for
// the walk alone) is deleted once it is left. `enter(object)` answers whether its children are
// walked; `leave(object)` follows them.
template <class Object, class ChildOf, class Enter, class Leave>
void walkTree(Object& top, ChildOf childOf, Enter enter, Leave leave) {
  struct Open {
    Object* object;
    int next;  // the child to walk next
    bool owned;
  };
  // Views still open when a visit throws are deleted on the way out.
  struct OpenObjects {
    std::vector<Open> open;
    ~OpenObjects() {
      for (const Open& entry : open) {
        if (entry.owned) delete entry.object;
      }
    }
  } objects;
  std::vector<Open>& open = objects.open;
  auto start = [&](Object& object, bool owned) {
    std::unique_ptr<Object> view(owned ? &object : nullptr);
    if (enter(object)) {
      open.push_back({&object, 0, owned});
      view.release();  // the open entry owns it now
      return;
    }
    leave(object);
  };
  start(top, false);
  while (!open.empty()) {
    Open& innermost = open.back();
    // Counted at every step: a visit may add children to the object it is in.
    if (innermost.next < innermost.object->getChildCount()) {
      const auto [child, owned] = childOf(*innermost.object, innermost.next++);
      if (child != nullptr) start(*child, owned);
      continue;
    }
    const Open done = innermost;
    open.pop_back();
    const std::unique_ptr<Object> view(done.owned ? done.object : nullptr);
    leave(*done.object);
  }
}

}  // namespace dovrin::detail
