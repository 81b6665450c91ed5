#include "arvel/LBObject.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "arvel/LBString.h"

namespace arvel {
bool sameClassName(const char* name, const char* className) {
  return name != nullptr && std::strcmp(name, className) == 0;
}
}  // namespace arvel

LBObject::~LBObject() = default;

// Sanitizer builds take every object from the general allocator, so that the sanitizer sees each.
#if defined(__SANITIZE_ADDRESS__)
#define ARVEL_OBJECT_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARVEL_OBJECT_POOLS 0
#endif
#endif
#ifndef ARVEL_OBJECT_POOLS
#define ARVEL_OBJECT_POOLS 1
#endif

#if ARVEL_OBJECT_POOLS
namespace {

constexpr std::size_t kGrain = 16;  // the sizes of a pool step by this, which is also the alignment
constexpr std::size_t kPools = 32;  // objects up to 512 bytes; larger ones are allocated as usual
constexpr std::size_t kSlab = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// The blocks that pools cut their objects from. They stay reachable until the process ends, and the
// registry itself is never destroyed: objects may still be deleted while static objects end.
struct Slabs {
  std::mutex mutex;
  std::vector<void*> all;
};

Slabs& slabs() {
  static Slabs* registry = new Slabs();
  return *registry;
}

// A thread's pools: a free list per size and the rest of the block being cut.
struct ThreadPools {
  FreeBlock* free[kPools] = {};
  char* next = nullptr;
  std::size_t left = 0;
};

thread_local ThreadPools threadPools;

}  // namespace

void* LBObject::operator new(std::size_t size) {
  if (size == 0 || size > kPools * kGrain) return ::operator new(size);
  const std::size_t pool = (size - 1) / kGrain;
  ThreadPools& pools = threadPools;
  if (FreeBlock* block = pools.free[pool]) {
    pools.free[pool] = block->next;
    return block;
  }
  const std::size_t bytes = (pool + 1) * kGrain;
  if (pools.left < bytes) {
    void* slab = ::operator new(kSlab);
    {
      Slabs& registry = slabs();
      std::lock_guard<std::mutex> lock(registry.mutex);
      registry.all.push_back(slab);
    }
    pools.next = static_cast<char*>(slab);
    pools.left = kSlab;
  }
  void* object = pools.next;
  pools.next += bytes;
  pools.left -= bytes;
  return object;
}

void LBObject::operator delete(void* object, std::size_t size) noexcept {
  if (object == nullptr) return;
  if (size == 0 || size > kPools * kGrain) {
    ::operator delete(object);
    return;
  }
  FreeBlock*& head = threadPools.free[(size - 1) / kGrain];
  head = ::new (object) FreeBlock{head};
}
#else
void* LBObject::operator new(std::size_t size) {
  return ::operator new(size);
}

void LBObject::operator delete(void* object, std::size_t) noexcept {
  ::operator delete(object);
}
#endif

LBString* LBObject::getClassName() const {
  static LBString className("LBObject");
  return &className;
}

bool LBObject::isKindOf(const char* name) const {
  return arvel::sameClassName(name, "LBObject");
}

LBString* LBObject::getObjectKey() const {
  return nullptr;
}
bool LBObject::isEqual(const LBObject* other) const {
  return other == this;
}
LBObject* LBObject::mergeObj(LBObject*) {
  return nullptr;
}
LBObject* LBObject::clone() const {
  return nullptr;
}
LBObject* LBObject::getIntersectionWith(const LBObject*) const {
  return nullptr;
}
LBObject* LBObject::getUnionWith(const LBObject*) const {
  return nullptr;
}
LBStatus* LBObject::serializeXML(LBListString*, LBStatus* status) const {
  return status;
}

LBString* LBObject::toString(LBString* out) const {
  if (out != nullptr) *out = *getClassName();
  return out;
}

bool LBObject::lock() {
  return true;
}
bool LBObject::unlock() {
  return true;
}
void LBObject::attachObserver(LBObject*) {}
void LBObject::detachObserver(LBObject*) {}
void LBObject::notifyObservers() {}
void LBObject::update(LBObject*) {}

LB_DEFINE_CLASS_NAME(LBStatus, LBObject)
