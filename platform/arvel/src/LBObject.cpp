#include "arvel/LBObject.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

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
  std::size_t pool;  // kept for blocks that come back from another thread
};

struct ThreadPools;

// A slab starts with the pools it belongs to, so that a block freed on another thread finds its
// way home: slabs are aligned to their size and the owner is found from a block's address.
struct SlabHeader {
  ThreadPools* owner;
  std::size_t unused;
};
static_assert(sizeof(SlabHeader) % kGrain == 0);

// A thread's pools: a free list per size, the rest of the slab being cut, and the blocks that other
// threads freed. Pools are never destroyed: a thread that ends leaves its pools, with their slabs
// and free blocks, to the next thread that starts, so memory is bounded by the threads that run at
// once, whichever thread deletes an object.
struct ThreadPools {
  FreeBlock* free[kPools] = {};
  char* next = nullptr;
  std::size_t left = 0;
  std::atomic<FreeBlock*> returned{nullptr};
  ThreadPools* nextIdle = nullptr;
};

struct Registry {
  std::mutex mutex;
  ThreadPools* idle = nullptr;
  std::size_t slabs = 0;
};

Registry& registry() {
  static Registry* instance = new Registry();  // never destroyed: objects die after static objects
  return *instance;
}

ThreadPools* adoptPools() {
  Registry& pools = registry();
  std::lock_guard<std::mutex> lock(pools.mutex);
  if (ThreadPools* idle = pools.idle) {
    pools.idle = idle->nextIdle;
    idle->nextIdle = nullptr;
    return idle;
  }
  return new ThreadPools();
}

void releasePools(ThreadPools* own) {
  Registry& pools = registry();
  std::lock_guard<std::mutex> lock(pools.mutex);
  own->nextIdle = pools.idle;
  pools.idle = own;
}

// The calling thread's pools, taken when it first needs them and given back when it ends. Objects
// made on a thread after that (by the destructors of other thread-local objects) take pools that are
// never given back: a rare case, and still bounded.
struct CurrentPools {
  ThreadPools* pools = nullptr;
  ~CurrentPools() {
    if (pools != nullptr) releasePools(pools);
    pools = nullptr;
  }
};

thread_local CurrentPools current;

// Blocks that other threads gave back go to their free lists.
bool takeReturned(ThreadPools& pools) {
  FreeBlock* block = pools.returned.exchange(nullptr, std::memory_order_acquire);
  if (block == nullptr) return false;
  while (block != nullptr) {
    FreeBlock* next = block->next;
    block->next = pools.free[block->pool];
    pools.free[block->pool] = block;
    block = next;
  }
  return true;
}

void* cutBlock(ThreadPools& pools, std::size_t pool) {
  const std::size_t bytes = (pool + 1) * kGrain;
  if (pools.left < bytes) {
    void* slab = ::operator new(kSlab, std::align_val_t{kSlab});
    ::new (slab) SlabHeader{&pools, 0};
    {
      Registry& all = registry();
      std::lock_guard<std::mutex> lock(all.mutex);
      ++all.slabs;
    }
    pools.next = static_cast<char*>(slab) + sizeof(SlabHeader);
    pools.left = kSlab - sizeof(SlabHeader);
  }
  void* object = pools.next;
  pools.next += bytes;
  pools.left -= bytes;
  return object;
}

}  // namespace

namespace arvel::detail {
std::size_t objectPoolSlabs() {
  Registry& all = registry();
  std::lock_guard<std::mutex> lock(all.mutex);
  return all.slabs;
}
}  // namespace arvel::detail

void* LBObject::operator new(std::size_t size) {
  if (size == 0 || size > kPools * kGrain) return ::operator new(size);
  if (current.pools == nullptr) current.pools = adoptPools();
  ThreadPools& pools = *current.pools;
  const std::size_t pool = (size - 1) / kGrain;
  if (pools.free[pool] == nullptr) takeReturned(pools);
  if (FreeBlock* block = pools.free[pool]) {
    pools.free[pool] = block->next;
    return block;
  }
  return cutBlock(pools, pool);
}

void LBObject::operator delete(void* object, std::size_t size) noexcept {
  if (object == nullptr) return;
  if (size == 0 || size > kPools * kGrain) {
    ::operator delete(object);
    return;
  }
  const std::size_t pool = (size - 1) / kGrain;
  const auto address = reinterpret_cast<std::uintptr_t>(object);
  auto* header = reinterpret_cast<SlabHeader*>(address & ~(std::uintptr_t{kSlab} - 1));
  ThreadPools* owner = header->owner;
  if (owner == current.pools) {
    owner->free[pool] = ::new (object) FreeBlock{owner->free[pool], pool};
    return;
  }
  // Another thread's block: handed back to its pools, which take it at their next allocation.
  auto* block = ::new (object) FreeBlock{owner->returned.load(std::memory_order_relaxed), pool};
  while (!owner->returned.compare_exchange_weak(block->next, block, std::memory_order_release,
                                                 std::memory_order_relaxed)) {
  }
}
#else
namespace arvel::detail {
std::size_t objectPoolSlabs() {
  return 0;
}
}  // namespace arvel::detail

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
