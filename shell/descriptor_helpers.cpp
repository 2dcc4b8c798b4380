#include "shell/descriptor_helpers.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <iterator>

#include "shell/host_handles.h"

namespace {

constexpr int16_t kDescriptorVersion = 0;
constexpr int16_t kReadProcCount = 18;
constexpr int16_t kWriteProcCount = 16;
constexpr int16_t kProcTableVersion = 1;

// A version above the supported one sets the newer flag; any other mismatch fails quietly.
bool VersionSupported(int16_t version, int16_t supported, bool* newer) {
  if (version > supported) {
    if (newer) *newer = true;
    return false;
  }
  return version == supported;
}

template <typename Proc, size_t n>
bool AllPresent(Proc (&procs)[n]) {
  return std::all_of(std::begin(procs), std::end(procs), [](Proc p) { return p != nullptr; });
}

bool ReadProcsPresent(const DescriptorReadProcs& r) {
  return r.open && r.close && r.getKey && r.getInteger && r.getFloat && r.unused6 &&
         r.getBoolean && AllPresent(r.unused);
}

bool WriteProcsPresent(const DescriptorWriteProcs& w) {
  return w.open && w.close && w.putInteger && w.putFloat && w.unused5 && w.putBoolean &&
         AllPresent(w.unused7_11) && w.putObject && AllPresent(w.unused13_16);
}
static_assert(sizeof(DescriptorReadProcs) == 8 + kReadProcCount * sizeof(void*),
              "every read procedure is tested");
static_assert(sizeof(DescriptorWriteProcs) == 8 + kWriteProcCount * sizeof(void*),
              "every write procedure is tested");

template <int n>
bool ProcTableAvailable(const HostProcTable<n>* t, bool* newer) {
  if (!t || !VersionSupported(t->version, kProcTableVersion, newer)) return false;
  return t->count >= n && AllPresent(t->procs);
}

}  // namespace

bool DescriptorProcsAvailable(const HostDescriptorParams* p, bool* newer) {
  if (!p || !VersionSupported(p->version, kDescriptorVersion, newer)) return false;
  const DescriptorReadProcs* r = p->readProcs;
  const DescriptorWriteProcs* w = p->writeProcs;
  if (!r || !w) return false;
  // Counts are compared signed: a negative count is a broken table, not a huge one.
  if (!VersionSupported(r->version, kDescriptorVersion, newer) || r->count < kReadProcCount) {
    return false;
  }
  if (!VersionSupported(w->version, kDescriptorVersion, newer) || w->count < kWriteProcCount) {
    return false;
  }
  return ReadProcsPresent(*r) && WriteProcsPresent(*w);
}

bool PlayInfoShowsDialog(const HostDescriptorParams* p) { return p->playInfo == 1; }

int16_t CloseDescriptorReader(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                              DescriptorReadToken& token) {
  const int16_t r = p->readProcs->close(token);
  if (p->descriptor) DisposeHostHandle(handleProcs, p->descriptor);
  p->descriptor = nullptr;
  token = nullptr;
  return r;
}

int16_t CloseDescriptorWriter(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                              DescriptorWriteToken& token) {
  if (p->descriptor) DisposeHostHandle(handleProcs, p->descriptor);
  HostHandle written = nullptr;
  p->writeProcs->close(token, &written);
  p->descriptor = written;
  p->recordInfo = 0;
  token = nullptr;
  return 0;
}

int16_t PutObjectAndDispose(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                            DescriptorWriteToken token, uint32_t key, uint32_t type,
                            HostHandle& object) {
  const int16_t r = p->writeProcs->putObject(token, key, type, object);
  if (r == 0) {
    DisposeHostHandle(handleProcs, object);
    object = nullptr;
  }
  return r;
}

bool ProcTable2Available(const HostProcTable<2>* t, bool* newer) {
  return ProcTableAvailable(t, newer);
}

bool ProcTable3Available(const HostProcTable<3>* t, bool* newer) {
  return ProcTableAvailable(t, newer);
}

namespace {

template <typename T>
T* FieldOf(void* block, const ScriptingKey& k) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(block) + k.offset);
}
template <typename T>
T FieldValue(const void* block, const ScriptingKey& k) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(block) + k.offset, sizeof v);
  return v;
}

const ScriptingKey* FindKey(std::span<const ScriptingKey> keys, uint32_t key) {
  for (const ScriptingKey& k : keys) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

int16_t ReadKey(const DescriptorReadProcs* r, DescriptorReadToken token, void* block,
                const ScriptingKey& k, ScriptedFloats floats) {
  if (k.type == kDescTypeInteger) return r->getInteger(token, FieldOf<int32_t>(block, k));
  if (k.type == kDescTypeBoolean) return r->getBoolean(token, FieldOf<uint8_t>(block, k));
  if (floats == ScriptedFloats::AsGiven) return r->getFloat(token, FieldOf<double>(block, k));
  double d = 0.0;
  const int16_t err = r->getFloat(token, &d);
  if (err == 0) *FieldOf<double>(block, k) = double(float(d));
  return err;
}

}  // namespace

int16_t LoadScriptedKeys(PluginGlobals* g, uint8_t* queryDialog, void* block,
                         std::span<const ScriptingKey> keys, std::span<const uint32_t> readOrder,
                         ScriptedFloats floats) {
  HostFilterRecord* record = g->filterRecord;
  HostDescriptorParams* p = record->descriptorParameters;
  if (!DescriptorProcsAvailable(p)) return 0;

  // The host may keep the list until the close, and some hosts write into it.
  std::array<uint32_t, kMaxScriptedKeys + 1> keyList{};
  const size_t count = readOrder.empty() ? keys.size() : readOrder.size();
  assert(count <= kMaxScriptedKeys);
  for (size_t i = 0; i < count && i < kMaxScriptedKeys; ++i) {
    keyList[i] = readOrder.empty() ? keys[i].key : readOrder[i];
  }

  int16_t err = 0;
  const DescriptorReadProcs* r = p->readProcs;
  if (DescriptorReadToken token = r->open(p->descriptor, keyList.data())) {
    uint32_t key = 0, type = 0;
    int32_t flags = 0;
    while (r->getKey(token, &key, &type, &flags)) {
      if (const ScriptingKey* k = FindKey(keys, key)) err = ReadKey(r, token, block, *k, floats);
    }
    err = CloseDescriptorReader(p, record->handleProcs, token);
    if (err != 0 && err != kResultKeyMissing) *g->result = err;
  }
  *queryDialog = PlayInfoShowsDialog(p) ? 1 : 0;
  return err;
}

int16_t StoreScriptedKeys(PluginGlobals* g, const void* block, std::span<const ScriptingKey> keys) {
  HostFilterRecord* record = g->filterRecord;
  HostDescriptorParams* p = record->descriptorParameters;
  if (!DescriptorProcsAvailable(p)) return 0;
  const DescriptorWriteProcs* w = p->writeProcs;
  DescriptorWriteToken token = w->open();
  if (!token) return 0;
  for (const ScriptingKey& k : keys) {
    if (k.type == kDescTypeInteger) {
      w->putInteger(token, k.key, FieldValue<int32_t>(block, k));
    } else if (k.type == kDescTypeBoolean) {
      w->putBoolean(token, k.key, FieldValue<uint8_t>(block, k));
    } else {
      const double v = FieldValue<double>(block, k);
      w->putFloat(token, k.key, &v);
    }
  }
  return CloseDescriptorWriter(p, record->handleProcs, token);
}
