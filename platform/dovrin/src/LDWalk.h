#pragma once
// The walk of a visitor over a tree of objects, without recursion: a host may build trees far
// deeper than the stack, and every object is still entered, its children walked in order, and
// left.
#include <vector>

#include "arvel/LBTreeNode.h"

namespace dovrin::detail {

// `objectOf(node)` gives the child as an object of the walk, or null for a node the walk passes
// over; `enter(object)` answers whether its children are walked; `leave(object)` follows them.
template <class Object, class ObjectOf, class Enter, class Leave>
void walkTree(Object& top, ObjectOf objectOf, Enter enter, Leave leave) {
  struct Open {
    Object* object;
    int next;  // the child to walk next
  };
  std::vector<Open> open;
  auto start = [&](Object& object) {
    if (enter(object)) {
      open.push_back({&object, 0});
    } else {
      leave(object);
    }
  };
  start(top);
  while (!open.empty()) {
    Open& innermost = open.back();
    // Counted at every step: a visit may add children to the object it is in.
    if (innermost.next < innermost.object->getChildCount()) {
      LBTreeNode* child = innermost.object->getChildAt(innermost.next++);
      if (Object* object = objectOf(child)) start(*object);
      continue;
    }
    Object* done = innermost.object;
    open.pop_back();
    leave(*done);
  }
}

}  // namespace dovrin::detail
