/*
 * Keeps descriptors as handles holding a flat byte encoding and serves the plug-in's descriptor
 * read and write procedure tables. EncodeDescriptor and DecodeDescriptor convert between a
 * Descriptor and those bytes. A read open decodes a handle into a Reader that getKey walks entry
 * by entry, and a write open collects puts in a Writer that the write close encodes into a new
 * handle. The C procedures in DescriptorProcs reach the host through CurrentDescriptorHost and
 * look up each token in the host's readers_ or writers_ lists. Each call is appended to the host's
 * log, misuse goes to its violations, and the Faults fields replace selected answers.
 */
#include "host/descriptor_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/callback_context.h"
#include "host/handle_store.h"

namespace kxhost {

namespace {

// The first four bytes of every encoded descriptor; DecodeDescriptor rejects any input that starts
// otherwise.
constexpr char kMagic[4] = {'K', 'X', 'D', '1'};

// Appends v's four bytes in the host's own byte order, as memcpy copies them.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  std::memcpy(out.data() + at, &v, 4);
}

// The length prefix is what DecodeDescriptor uses to find the payload's end and the next entry's
// start.
void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t n) {
  PutU32(out, uint32_t(n));
  const auto* b = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), b, b + n);
}

}  // namespace

// The variant's index picks the code: 0 is int32_t, 1 double, 2 bool, and anything else is a
// DescriptorObject, which carries its own type code.
uint32_t DescriptorItem::type() const {
  switch (value.index()) {
    case 0: return kDescTypeInteger;
    case 1: return kDescTypeFloat;
    case 2: return kDescTypeBoolean;
    default: return std::get<DescriptorObject>(value).type;
  }
}

// Layout is magic, entry count, then per entry key, type code and a length-prefixed payload; an
// integer entry takes 4+4+4+4 = 16 bytes, so a descriptor with one integer encodes to 8 + 16 = 24
// bytes.
std::vector<uint8_t> EncodeDescriptor(const Descriptor& d) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutU32(out, uint32_t(d.size()));
  for (const DescriptorItem& item : d) {
    PutU32(out, item.key);
    PutU32(out, item.type());
    if (const auto* i = std::get_if<int32_t>(&item.value)) {
      PutBytes(out, i, sizeof *i);
    } else if (const auto* f = std::get_if<double>(&item.value)) {
      PutBytes(out, f, sizeof *f);
    } else if (const auto* b = std::get_if<bool>(&item.value)) {
      // A boolean is stored as one byte, 1 or 0, matching the length of 1 that the decoder
      // demands.
      const uint8_t byte = *b ? 1 : 0;
      PutBytes(out, &byte, 1);
    } else {
      const auto& o = std::get<DescriptorObject>(item.value);
      PutBytes(out, o.bytes.data(), o.bytes.size());
    }
  }
  return out;
}

// Entries are built into a local list and *d is written only on success, so malformed input leaves
// *d as it was.
bool DecodeDescriptor(const uint8_t* bytes, size_t size, Descriptor* d) {
  size_t at = 0;
  auto u32 = [&](uint32_t* v) {
    // at never exceeds size, so size - at cannot wrap; fewer than four bytes left means the input
    // is truncated.
    if (size - at < 4) return false;
    std::memcpy(v, bytes + at, 4);
    at += 4;
    return true;
  };
  // Eight bytes cover the magic and the count, so the count read below cannot fail.
  if (!bytes || size < 8 || std::memcmp(bytes, kMagic, 4) != 0) return false;
  at = 4;
  uint32_t count = 0;
  u32(&count);
  Descriptor out;
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t key, type, length;
    // The length is checked against the bytes left before the payload is touched, so a length
    // running past the end fails instead of reading beyond the buffer.
    if (!u32(&key) || !u32(&type) || !u32(&length) || size - at < length) return false;
    const uint8_t* p = bytes + at;
    at += length;
    DescriptorItem item{key, {}};
    // The three built-in codes must carry exactly their payload size (4, 8 or 1 bytes) or the
    // decode fails; every other code becomes an object holding the payload as it is.
    if (type == kDescTypeInteger && length == 4) {
      int32_t v;
      std::memcpy(&v, p, 4);
      item.value = v;
    } else if (type == kDescTypeFloat && length == 8) {
      double v;
      std::memcpy(&v, p, 8);
      item.value = v;
    } else if (type == kDescTypeBoolean && length == 1) {
      item.value = p[0] != 0;
    } else if (type == kDescTypeInteger || type == kDescTypeFloat || type == kDescTypeBoolean) {
      return false;
    } else {
      item.value = DescriptorObject{type, std::vector<uint8_t>(p, p + length)};
    }
    out.push_back(std::move(item));
  }
  // Bytes left after the last entry make the input malformed, e.g. 25 bytes whose count says one
  // integer entry.
  if (at != size) return false;
  *d = std::move(out);
  return true;
}

// ---- Tokens --------------------------------------------------------------------------------

struct DescriptorHost::Reader {
  Descriptor items;
  size_t next = 0;                   // entry getKey hands out next
  // Points into items, which nothing changes after the open, so it stays valid until the close;
  // NULL before the first getKey and after the entries run out.
  const DescriptorItem* current = nullptr;
  std::vector<uint32_t> keys;        // the plug-in's key array
  // Set by getKey for each array position whose key comes up; the read close answers from whether
  // all are set.
  std::vector<bool> seen;            // per key of the array
};

struct DescriptorHost::Writer {
  // The entries put so far, in put order, encoded only at the write close.
  Descriptor items;
};

namespace {

DescriptorHost& Current() { return CurrentDescriptorHost(); }

// Tokens are raw pointers, so one is accepted only if it equals a pointer this host still holds; a
// closed token has been erased from the list and so is reported and yields NULL.
template <class Token>
Token* Find(const std::vector<std::unique_ptr<Token>>& tokens, void* token, const char* what) {
  for (const auto& t : tokens)
    if (t.get() == token) return t.get();
  Current().Violation(std::string(what) + " with a token this host did not hand out");
  return nullptr;
}

// The entry a getter reads, or NULL (a violation) when getKey has not given one.
const DescriptorItem* CurrentItem(DescriptorHost::Reader* r, const char* getter) {
  if (r && r->current) return r->current;
  // When r is NULL, Find has already reported the bad token, so only a missing current key is
  // reported here.
  if (r) Current().Violation(std::string(getter) + " without a current key");
  return nullptr;
}

}  // namespace

// The C procedures, installed through HostCallback. Each finds its host through the callback
// context; tokens are checked against the host's list so that a stale token is reported
// instead of followed.
struct DescriptorProcs {
  static DescriptorHost::Reader* R(void* token, const char* what) {
    return Find(ReaderList(), token, what);
  }
  static const std::vector<std::unique_ptr<DescriptorHost::Reader>>& ReaderList() {
    return Current().readers_;
  }
  static const std::vector<std::unique_ptr<DescriptorHost::Writer>>& WriterList() {
    return Current().writers_;
  }

  static DescriptorReadToken ReadOpen(HostHandle descriptor, const uint32_t* keys) {
    DescriptorHost& h = Current();
    DescriptorHost::Reader* r = h.OpenReader(descriptor, keys);
    // The open is logged whether or not it succeeds, with 1 or 0 as its result.
    h.Record({DescriptorOp::ReadOpen, 0, r != nullptr});
    return r;
  }
  static int16_t ReadClose(DescriptorReadToken token) {
    DescriptorHost& h = Current();
    DescriptorHost::Reader* r = R(token, "read close");
    // An unknown token answers failure without touching any reader.
    const int16_t result = r ? h.CloseReader(r) : int16_t(kResultFailure);
    h.Record({DescriptorOp::ReadClose, 0, result});
    return result;
  }
  static uint8_t GetKey(DescriptorReadToken token, uint32_t* key, uint32_t* type, int32_t* flags) {
    DescriptorHost& h = Current();
    DescriptorHost::Reader* r = R(token, "getKey");
    // Past the last entry, or with a bad token, getKey answers 0 and clears the current entry, so
    // a getter called afterwards is reported instead of reading the last entry again.
    if (!r || r->next >= r->items.size()) {
      if (r) r->current = nullptr;
      h.Record({DescriptorOp::GetKey, 0, 0});
      return 0;
    }
    // next advances only here, so each entry is handed out once, in stored order.
    r->current = &r->items[r->next++];
    // Every array position holding this key is marked, so a key listed twice is satisfied by one
    // entry.
    for (size_t k = 0; k < r->keys.size(); ++k)
      if (r->keys[k] == r->current->key) r->seen[k] = true;
    // Null output pointers are skipped; flags is always written as 0.
    if (key) *key = r->current->key;
    if (type) *type = r->current->type();
    if (flags) *flags = 0;
    h.Record({DescriptorOp::GetKey, r->current->key, 1});
    return 1;
  }
  static int16_t GetInteger(DescriptorReadToken token, int32_t* value) {
    return Get<int32_t, AsInteger>(token, value, DescriptorOp::GetInteger, "getInteger");
  }
  static int16_t GetFloat(DescriptorReadToken token, double* value) {
    return Get<double, AsFloat>(token, value, DescriptorOp::GetFloat, "getFloat");
  }
  static int16_t GetBoolean(DescriptorReadToken token, uint8_t* value) {
    return Get<uint8_t, AsBoolean>(token, value, DescriptorOp::GetBoolean, "getBoolean");
  }

  static DescriptorWriteToken WriteOpen() {
    DescriptorHost& h = Current();
    DescriptorHost::Writer* w = h.OpenWriter();
    h.Record({DescriptorOp::WriteOpen, 0, w != nullptr});
    return w;
  }
  static int16_t WriteClose(DescriptorWriteToken token, HostHandle* descriptor) {
    DescriptorHost& h = Current();
    DescriptorHost::Writer* w = Find(WriterList(), token, "write close");
    const int16_t result = w ? h.CloseWriter(w, descriptor) : int16_t(kResultFailure);
    h.Record({DescriptorOp::WriteClose, 0, result});
    return result;
  }
  // Every put is logged with its op and key, failures included; on success the value is appended,
  // so a repeated key gives repeated entries.
  static int16_t Put(DescriptorWriteToken token, DescriptorOp op, uint32_t key,
                     DescriptorValue value) {
    DescriptorHost& h = Current();
    DescriptorHost::Writer* w = Find(WriterList(), token, "put");
    if (w) w->items.push_back({key, std::move(value)});
    const int16_t result = w ? int16_t(kResultOk) : int16_t(kResultFailure);
    h.Record({op, key, result});
    return result;
  }
  static int16_t PutInteger(DescriptorWriteToken token, uint32_t key, int32_t value) {
    return Put(token, DescriptorOp::PutInteger, key, value);
  }
  static int16_t PutFloat(DescriptorWriteToken token, uint32_t key, const double* value) {
    if (!value) {
      Current().Violation("putFloat with a NULL value");
      return kResultFailure;
    }
    return Put(token, DescriptorOp::PutFloat, key, *value);
  }
  static int16_t PutBoolean(DescriptorWriteToken token, uint32_t key, uint8_t value) {
    // Any non-zero byte is stored as true.
    return Put(token, DescriptorOp::PutBoolean, key, value != 0);
  }
  // The object's bytes are copied now: a plug-in disposes of the object once the put succeeds.
  static int16_t PutObject(DescriptorWriteToken token, uint32_t key, uint32_t type,
                           HostHandle object) {
    // With a fault answer set, putObject answers and logs it without checking the token or storing
    // anything.
    if (const std::optional<int16_t> refusal = Current().faults.putObjectResult) {
      Current().Record({DescriptorOp::PutObject, key, *refusal});
      return *refusal;
    }
    DescriptorObject o{type, {}};
    // A NULL handle, or one whose memory is NULL, gives an object with no bytes.
    if (object && *object) {
      // A negative size is how the handle store marks a handle it did not make.
      const int32_t size = CurrentHandleStore().SizeOf(object);
      if (size < 0) {
        Current().Violation("putObject with a handle this host did not make");
        return kResultFailure;
      }
      const auto* bytes = static_cast<const uint8_t*>(*object);
      o.bytes.assign(bytes, bytes + size);
    }
    return Put(token, DescriptorOp::PutObject, key, std::move(o));
  }

  // Installed in every table slot that has no procedure, so any call to such a slot is recorded as
  // a violation.
  static void Unused() { Current().Violation("a descriptor procedure no filter uses was called"); }

 private:
  // The entry's value as the getter's type, converting between integer and float unless the
  // host is strict; nullopt when it has no such value.
  static std::optional<int32_t> AsInteger(const DescriptorItem& item) {
    // A float converts only when finite and inside the int32_t range, rounded by lround with
    // halves away from zero: 2.5 gives 3, -2.5 gives -3, and 3e9 gives the wrong-type answer.
    if (const auto* i = std::get_if<int32_t>(&item.value)) return *i;
    const auto* f = std::get_if<double>(&item.value);
    if (f && !Current().faults.strictTypes && FitsInt32(*f)) return int32_t(std::lround(*f));
    return std::nullopt;
  }
  static std::optional<double> AsFloat(const DescriptorItem& item) {
    if (const auto* f = std::get_if<double>(&item.value)) return *f;
    const auto* i = std::get_if<int32_t>(&item.value);
    // Every int32_t is exact in a double, so no range check is needed.
    if (i && !Current().faults.strictTypes) return double(*i);
    return std::nullopt;
  }
  static std::optional<uint8_t> AsBoolean(const DescriptorItem& item) {
    // Booleans never convert to or from the other types.
    if (const auto* b = std::get_if<bool>(&item.value)) return uint8_t(*b ? 1 : 0);
    return std::nullopt;
  }
  template <class T, std::optional<T> (*As)(const DescriptorItem&)>
  static int16_t Get(DescriptorReadToken token, T* value, DescriptorOp op, const char* name) {
    // CurrentItem and Refusal decide first; the output is written only when both allow it and the
    // conversion succeeds, otherwise it keeps what the caller put there.
    const DescriptorItem* item = CurrentItem(R(token, name), name);
    int16_t result = Refusal(item);
    if (result == 0) {
      if (std::optional<T> v = As(*item)) {
        *value = *v;
      } else {
        result = kDescriptorWrongType;
      }
    }
    // The log gets the current entry's key, or 0 when there was none.
    Current().Record({op, item ? item->key : 0, result});
    return result;
  }
  // Non-finite values fail the first test; the bounds are exact doubles, so 2147483647.4 is
  // rejected.
  static bool FitsInt32(double f) {
    return std::isfinite(f) && f >= double(std::numeric_limits<int32_t>::min()) &&
           f <= double(std::numeric_limits<int32_t>::max());
  }
  // Non-zero when the getter must answer without writing.
  static int16_t Refusal(const DescriptorItem* item) {
    // Without an entry the answer is failure, whatever getterError holds.
    if (!item) return kResultFailure;
    return Current().faults.getterError;
  }
};

// Each slot gets a HostCallback wrapper around a DescriptorProcs function, and every slot without
// a procedure gets the Unused wrapper.
DescriptorHost::DescriptorHost(HandleStore& handles) : handles_(handles) {
  using P = DescriptorProcs;
  constexpr DescriptorUnusedProc unused = HostCallback<P::Unused>::Call;
  read_.version = 0;
  read_.count = 18;
  read_.open = HostCallback<P::ReadOpen>::Call;
  read_.close = HostCallback<P::ReadClose>::Call;
  read_.getKey = HostCallback<P::GetKey>::Call;
  read_.getInteger = HostCallback<P::GetInteger>::Call;
  read_.getFloat = HostCallback<P::GetFloat>::Call;
  read_.unused6 = unused;
  read_.getBoolean = HostCallback<P::GetBoolean>::Call;
  std::fill(std::begin(read_.unused), std::end(read_.unused), unused);

  write_.version = 0;
  write_.count = 16;
  write_.open = HostCallback<P::WriteOpen>::Call;
  write_.close = HostCallback<P::WriteClose>::Call;
  write_.putInteger = HostCallback<P::PutInteger>::Call;
  write_.putFloat = HostCallback<P::PutFloat>::Call;
  write_.unused5 = unused;
  write_.putBoolean = HostCallback<P::PutBoolean>::Call;
  std::fill(std::begin(write_.unused7_11), std::end(write_.unused7_11), unused);
  write_.putObject = HostCallback<P::PutObject>::Call;
  std::fill(std::begin(write_.unused13_16), std::end(write_.unused13_16), unused);
}

DescriptorHost::~DescriptorHost() = default;

// The params point at this host's own tables, so they are valid only while the host lives; the
// descriptor and the other fields stay zero.
HostDescriptorParams DescriptorHost::NewParams() {
  HostDescriptorParams p{};
  p.version = 0;
  p.writeProcs = &write_;
  p.readProcs = &read_;
  return p;
}

// Returns NULL when the store cannot make the handle; otherwise the encoding is copied into it.
HostHandle DescriptorHost::NewDescriptor(const Descriptor& d) {
  const std::vector<uint8_t> bytes = EncodeDescriptor(d);
  HostHandle h = handles_.New(int32_t(bytes.size()));
  if (h) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::optional<Descriptor> DescriptorHost::Contents(HostHandle h) const {
  // Ownership and disposal are checked before the handle's memory is read, so a foreign or freed
  // handle gives nullopt rather than a decode attempt.
  if (!h || !handles_.Owns(h) || handles_.IsDisposed(h)) return std::nullopt;
  Descriptor d;
  if (!DecodeDescriptor(static_cast<const uint8_t*>(*h), size_t(handles_.SizeOf(h)), &d))
    return std::nullopt;
  return d;
}

size_t DescriptorHost::CountCalls(DescriptorOp op) const {
  return size_t(std::count_if(log_.begin(), log_.end(),
                              [op](const DescriptorCall& c) { return c.op == op; }));
}

DescriptorHost::Reader* DescriptorHost::OpenReader(HostHandle descriptor, const uint32_t* keys) {
  lastKeys_.clear();
  // The key array is read up to its 0 terminator and kept even when the open then fails: {k1, k2,
  // 0} keeps k1 and k2, and a NULL array keeps none.
  for (const uint32_t* k = keys; k && *k; ++k) lastKeys_.push_back(*k);
  // A NULL descriptor answers NULL without a violation; only a handle that fails to decode counts
  // as one.
  if (faults.readOpenFails || !descriptor) return nullptr;
  std::optional<Descriptor> d = Contents(descriptor);
  if (!d) {
    Violation("read open of a handle that holds no descriptor");
    return nullptr;
  }
  auto r = std::make_unique<Reader>();
  r->items = std::move(*d);
  // The reader keeps its own copy because the next open overwrites lastKeys_.
  r->keys = lastKeys_;
  r->seen.assign(r->keys.size(), false);
  readers_.push_back(std::move(r));
  return readers_.back().get();
}

int16_t DescriptorHost::CloseReader(Reader* r) {
  // Computed before the erase, which destroys r; with an empty key array all_of is true, so the
  // close answers ok.
  const bool allSeen = std::all_of(r->seen.begin(), r->seen.end(), [](bool s) { return s; });
  std::erase_if(readers_, [r](const auto& p) { return p.get() == r; });
  // The reader is freed even when a fault answer replaces the result.
  if (faults.readCloseResult) return *faults.readCloseResult;
  return allSeen ? kResultOk : kResultKeyMissing;
}

DescriptorHost::Writer* DescriptorHost::OpenWriter() {
  if (faults.writeOpenFails) return nullptr;
  writers_.push_back(std::make_unique<Writer>());
  return writers_.back().get();
}

int16_t DescriptorHost::CloseWriter(Writer* w, HostHandle* descriptor) {
  // Encoded before the erase, which destroys w and its items.
  HostHandle h = NewDescriptor(w->items);
  std::erase_if(writers_, [w](const auto& p) { return p.get() == w; });
  // When the caller gives nowhere to store the handle, it is disposed at once rather than left
  // unreferenced.
  if (descriptor) *descriptor = h;
  else if (h) handles_.Dispose(h);
  return h ? kResultOk : kResultNoMemory;
}

}  // namespace kxhost
