/*
 * Implements the handle memory and the procedure table lent to plug-ins. A handle is the address
 * of a Block's data field, so dereferencing it always yields the current byte address, and the map
 * keyed by that address lets every operation find, check and log its record. Each Proc function
 * reaches the store through the current callback context and logs the call with its outcome; all
 * but the spare slots then delegate to the matching member. Disposed Blocks stay in the map, so
 * any later use is reported as a violation instead of touching freed memory.
 */
#include "host/handle_store.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "host/callback_context.h"

namespace kxhost {

struct HandleStore::Block {
  // Dispose and every move rewrite this pointer, so a plug-in that dereferences the handle always
  // follows the bytes.
  void* data = nullptr;  // first: the handle points here
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
  // Moves happen only while this is zero, and Unlock refuses to take it below zero.
  int32_t locks = 0;
  bool disposed = false;
};

namespace {

// True when a countdown armed by a test reaches this call.
bool Countdown(int64_t& left) {
  // A non-positive counter means disarmed. Armed with 3, the third call returns true and leaves it
  // at 0, so later calls do not fail again.
  if (left <= 0) return false;
  return --left == 0;
}

// At least one byte, so even an empty handle has a data address.
std::unique_ptr<uint8_t[]> NewBytes(int32_t size) {
  // With nothrow, a failed allocation gives null, which callers turn into a null handle or
  // kResultNoMemory instead of an exception.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (bytes) std::memset(bytes.get(), HandleStore::kNewBytePattern, size > 0 ? size : 1);
  return bytes;
}

HostHandle ProcNew(int32_t size) {
  HandleStore& s = CurrentHandleStore();
  HostHandle h = s.New(size);
  // ok is false only when New gave no handle.
  s.Record({HandleOp::New, h, size, 0, h != nullptr});
  return h;
}
void ProcDispose(HostHandle h) {
  HandleStore& s = CurrentHandleStore();
  // Evaluated before Dispose, which marks the block disposed and would make a valid dispose look
  // like misuse.
  s.Record({HandleOp::Dispose, h, 0, 0, s.Owns(h) && !s.IsDisposed(h)});
  s.Dispose(h);
}
int32_t ProcGetSize(HostHandle h) {
  HandleStore& s = CurrentHandleStore();
  const int32_t size = s.Size(h);
  // Logged as ok even for an unknown handle; Size then answers 0 and Find records the violation.
  s.Record({HandleOp::GetSize, h, size, 0, true});
  return size;
}
int16_t ProcSetSize(HostHandle h, int32_t size) {
  HandleStore& s = CurrentHandleStore();
  const int16_t err = s.SetSize(h, size);
  s.Record({HandleOp::SetSize, h, size, 0, err == 0});
  return err;
}
void* ProcLock(HostHandle h, uint8_t moveHigh) {
  HandleStore& s = CurrentHandleStore();
  void* p = s.Lock(h, moveHigh);
  s.Record({HandleOp::Lock, h, 0, moveHigh, p != nullptr});
  return p;
}
void ProcUnlock(HostHandle h) {
  HandleStore& s = CurrentHandleStore();
  // Logged before the checks; an unbalanced unlock shows up only in the violations.
  s.Record({HandleOp::Unlock, h, 0, 0, true});
  s.Unlock(h);
}
void ProcSpare(HostHandle h) {
  HandleStore& s = CurrentHandleStore();
  s.Record({HandleOp::Spare, h, 0, 0, false});
  // Spare slots never delegate: they log a failed call and a violation.
  s.Violation("a spare handle procedure was called");
}

// Slots in order: new, dispose, getSize, setSize, lock, unlock, then both spare slots bound to
// ProcSpare.
constexpr HostHandleProcs kFullTable = {1,
                                        8,
                                        HostCallback<ProcNew>::Call,
                                        HostCallback<ProcDispose>::Call,
                                        HostCallback<ProcGetSize, CallbackAnswer::Empty>::Call,
                                        HostCallback<ProcSetSize>::Call,
                                        HostCallback<ProcLock>::Call,
                                        HostCallback<ProcUnlock>::Call,
                                        HostCallback<ProcSpare>::Call,
                                        HostCallback<ProcSpare>::Call};

}  // namespace

const char* HandleProcsVariantName(HandleProcsVariant variant) {
  switch (variant) {
    case HandleProcsVariant::Full: return "Full";
    case HandleProcsVariant::Null: return "Null";
    case HandleProcsVariant::Version0: return "Version0";
    case HandleProcsVariant::Version2: return "Version2";
    case HandleProcsVariant::Count7: return "Count7";
    case HandleProcsVariant::NullSetSize: return "NullSetSize";
    case HandleProcsVariant::NullLock: return "NullLock";
    case HandleProcsVariant::NullUnlock: return "NullUnlock";
  }
  // Reached only for a value outside the enumerators.
  return "Unknown";
}

HandleStore::HandleStore() : table_(kFullTable) {}
HandleStore::~HandleStore() = default;

HostHandleProcs* HandleStore::Procs() { return nullTable_ ? nullptr : &table_; }

void HandleStore::SetVariant(HandleProcsVariant variant) {
  // Starting from the full table each time means variants never stack: SetVariant(NullLock) after
  // Count7 leaves the count at 8.
  table_ = kFullTable;
  nullTable_ = false;
  switch (variant) {
    case HandleProcsVariant::Full: break;
    case HandleProcsVariant::Null: nullTable_ = true; break;
    case HandleProcsVariant::Version0: table_.version = 0; break;
    case HandleProcsVariant::Version2: table_.version = 2; break;
    case HandleProcsVariant::Count7: table_.count = 7; break;
    case HandleProcsVariant::NullSetSize: table_.setSize = nullptr; break;
    case HandleProcsVariant::NullLock: table_.lock = nullptr; break;
    case HandleProcsVariant::NullUnlock: table_.unlock = nullptr; break;
  }
}

HostHandle HandleStore::New(int32_t size) {
  // A negative size returns before Countdown, so it does not use up an armed failure.
  if (size < 0 || Countdown(failNew_)) return nullptr;
  auto block = std::make_unique<Block>();
  block->bytes = NewBytes(size);
  if (!block->bytes) return nullptr;
  block->data = block->bytes.get();
  block->size = size;
  // The Block is heap-allocated, so this address stays valid when the map rehashes.
  auto h = reinterpret_cast<HostHandle>(&block->data);
  blocks_[h] = std::move(block);
  return h;
}

void HandleStore::Dispose(HostHandle h) {
  Block* b = Find(h, "dispose");
  if (!b) return;
  // The Block stays in the map; only its bytes are freed, and data becomes null for anyone who
  // dereferences the stale handle.
  b->bytes.reset();
  b->data = nullptr;
  b->disposed = true;
}

int32_t HandleStore::Size(HostHandle h) {
  Block* b = Find(h, "getSize");
  return b ? b->size : 0;
}

int16_t HandleStore::SetSize(HostHandle h, int32_t size) {
  Block* b = Find(h, "setSize");
  // An unknown handle and a negative size both answer kResultNoMemory, and the old bytes are kept.
  if (!b || size < 0) return kResultNoMemory;
  std::unique_ptr<uint8_t[]> bytes = NewBytes(size);
  if (!bytes) return kResultNoMemory;
  // Copies the smaller of the two sizes: growing from 4 to 10 copies 4 bytes, and the last 6 keep
  // kNewBytePattern.
  std::memcpy(bytes.get(), b->bytes.get(), size_t(b->size < size ? b->size : size));
  b->bytes = std::move(bytes);
  b->data = b->bytes.get();
  b->size = size;
  return kResultOk;
}

void* HandleStore::Lock(HostHandle h, uint8_t /*moveHigh*/) {
  Block* b = Find(h, "lock");
  if (!b || Countdown(failLock_)) return nullptr;
  // Only the first lock moves; nested locks return the same address. A failed copy returns null
  // without counting a lock.
  if (moveOnLock_ && b->locks == 0) {
    std::unique_ptr<uint8_t[]> moved = NewBytes(b->size);
    if (!moved) return nullptr;
    std::memcpy(moved.get(), b->bytes.get(), size_t(b->size));
    b->bytes = std::move(moved);
    b->data = b->bytes.get();
  }
  ++b->locks;
  return b->data;
}

void HandleStore::Unlock(HostHandle h) {
  Block* b = Find(h, "unlock");
  if (!b) return;
  if (b->locks == 0) {
    Violation("unlock of a handle that is not locked");
    return;
  }
  --b->locks;
}

void HandleStore::AtCallback() {
  if (moveAtCallbacks_) MoveUnlocked();
}

size_t HandleStore::MoveUnlocked() {
  // Enough old blocks stay filled for every stale use within a few callbacks to find them.
  constexpr size_t kKeptMoved = 256;
  size_t n = 0;
  for (auto& [h, b] : blocks_) {
    // Locked, disposed and byte-less blocks keep their address.
    if (b->disposed || b->locks > 0 || !b->bytes) continue;
    std::unique_ptr<uint8_t[]> moved = NewBytes(b->size);
    if (!moved) continue;
    // A zero-size block still owns one byte, so one byte is copied and overwritten.
    const size_t bytes = size_t(b->size > 0 ? b->size : 1);
    std::memcpy(moved.get(), b->bytes.get(), bytes);
    // The old bytes are overwritten and then kept in moved_, so a stale pointer reads the pattern.
    std::memset(b->bytes.get(), kMovedBytePattern, bytes);
    moved_.push_back(std::move(b->bytes));
    b->bytes = std::move(moved);
    b->data = b->bytes.get();
    ++n;
  }
  // Keeps only the newest 256 old buffers: with 300 kept, the oldest 44 are freed.
  if (moved_.size() > kKeptMoved) {
    moved_.erase(moved_.begin(), moved_.begin() + std::ptrdiff_t(moved_.size() - kKeptMoved));
  }
  moves_ += n;
  return n;
}

bool HandleStore::Owns(HostHandle h) const { return Peek(h) != nullptr; }

bool HandleStore::IsDisposed(HostHandle h) const {
  const Block* b = Peek(h);
  return b && b->disposed;
}

int32_t HandleStore::LockCount(HostHandle h) const {
  const Block* b = Peek(h);
  return b ? b->locks : -1;
}

int32_t HandleStore::SizeOf(HostHandle h) const {
  const Block* b = Peek(h);
  return b ? b->size : -1;
}

size_t HandleStore::LiveHandles() const {
  size_t n = 0;
  // Disposed blocks stay in the map, so they are skipped here.
  for (const auto& [h, b] : blocks_) n += b->disposed ? 0 : 1;
  return n;
}

size_t HandleStore::CountCalls(HandleOp op) const {
  size_t n = 0;
  for (const HandleCall& c : log_) n += c.op == op ? 1 : 0;
  return n;
}

HandleStore::Block* HandleStore::Find(HostHandle h, const char* op) {
  auto it = blocks_.find(h);
  if (it == blocks_.end()) {
    Violation(std::string(op) + " of a handle this host did not make");
    return nullptr;
  }
  if (it->second->disposed) {
    Violation(std::string(op) + " of a disposed handle");
    return nullptr;
  }
  return it->second.get();
}

const HandleStore::Block* HandleStore::Peek(HostHandle h) const {
  auto it = blocks_.find(h);
  // Unlike Find, this records no violation, so observation never adds to what the plug-in is
  // blamed for.
  return it == blocks_.end() ? nullptr : it->second.get();
}

}  // namespace kxhost
