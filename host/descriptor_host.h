// The host's scripting descriptors: an ordered list of (key, typed value) kept in a host
// handle in the host's own format, and the read and write procedures (version 0, 18 and 16
// of them) that a plug-in reaches through the filter record's descriptor parameters.
//
// Format of a descriptor handle: "KXD1", uint32 entry count, then per entry uint32 key,
// uint32 type, uint32 payload length and the payload (int32, double, one byte, or an
// object's bytes), all little-endian.
//
// Reading is forgiving the way a lenient editor is: an integer entry read as a float and a
// float entry read as an integer convert (the latter rounding to nearest). The read close
// answers -1715 when a key of the plug-in's key array never came up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/hostapi/host_api.h"

namespace kxhost {

class HandleStore;

// A value of a type other than integer, float or boolean: its type code and its bytes.
struct DescriptorObject {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const DescriptorObject&) const = default;
};

using DescriptorValue = std::variant<int32_t, double, bool, DescriptorObject>;

struct DescriptorItem {
  uint32_t key = 0;
  DescriptorValue value;
  uint32_t type() const;  // 'long', 'doub', 'bool' or the object's type
  bool operator==(const DescriptorItem&) const = default;
};

// A descriptor's contents in order; also what a run plays to a plug-in as its settings.
using Descriptor = std::vector<DescriptorItem>;

std::vector<uint8_t> EncodeDescriptor(const Descriptor& d);
// False when bytes are not a well-formed descriptor of this format.
bool DecodeDescriptor(const uint8_t* bytes, size_t size, Descriptor* d);

// A getter's answer when the entry has a type it cannot give (the output is left alone).
constexpr int16_t kDescriptorWrongType = -1703;

enum class DescriptorOp {
  ReadOpen, GetKey, GetInteger, GetFloat, GetBoolean, ReadClose,
  WriteOpen, PutInteger, PutFloat, PutBoolean, PutObject, WriteClose,
};

// One call of a descriptor procedure by the plug-in.
struct DescriptorCall {
  DescriptorOp op;
  uint32_t key;    // the entry's key (getters, getKey), the key put, or 0
  int32_t result;  // the procedure's answer (1/0 for getKey, 1/0 for a token from open)
};

class DescriptorHost {
 public:
  // Injected behaviour; every field applies until changed.
  struct Faults {
    bool readOpenFails = false;               // read open answers NULL
    bool writeOpenFails = false;              // write open answers NULL
    std::optional<int16_t> readCloseResult;   // what read close answers instead
    std::optional<int16_t> putObjectResult;   // what putObject answers instead, storing nothing
    int16_t getterError = 0;                  // non-zero: every getter answers it, writing nothing
    bool strictTypes = false;                 // no conversion between integer and float
  };

  explicit DescriptorHost(HandleStore& handles);
  ~DescriptorHost();
  DescriptorHost(const DescriptorHost&) = delete;
  DescriptorHost& operator=(const DescriptorHost&) = delete;

  DescriptorReadProcs* ReadProcs() { return &read_; }
  DescriptorWriteProcs* WriteProcs() { return &write_; }
  // Descriptor parameters (version 0) over this host's tables, with no descriptor.
  HostDescriptorParams NewParams();

  // A host handle holding d, made with the host's own handle memory.
  HostHandle NewDescriptor(const Descriptor& d);
  // The contents of a descriptor handle; nullopt for NULL, a disposed handle or other bytes.
  std::optional<Descriptor> Contents(HostHandle h) const;

  Faults faults;

  const std::vector<DescriptorCall>& Log() const { return log_; }
  size_t CountCalls(DescriptorOp op) const;
  void ClearLog() { log_.clear(); }
  // The key array of the last read open, without its terminating 0.
  const std::vector<uint32_t>& LastKeyArray() const { return lastKeys_; }
  // Calls into procedures no filter uses, getters without a current entry, unknown tokens.
  const std::vector<std::string>& Violations() const { return violations_; }

  // Called by the C procedures.
  struct Reader;
  struct Writer;
  Reader* OpenReader(HostHandle descriptor, const uint32_t* keys);
  int16_t CloseReader(Reader* r);
  Writer* OpenWriter();
  int16_t CloseWriter(Writer* w, HostHandle* descriptor);
  void Record(const DescriptorCall& call) { log_.push_back(call); }
  void Violation(std::string what) { violations_.push_back(std::move(what)); }

 private:
  friend struct DescriptorProcs;
  HandleStore& handles_;
  DescriptorReadProcs read_{};
  DescriptorWriteProcs write_{};
  std::vector<std::unique_ptr<Reader>> readers_;
  std::vector<std::unique_ptr<Writer>> writers_;
  std::vector<DescriptorCall> log_;
  std::vector<uint32_t> lastKeys_;
  std::vector<std::string> violations_;
};

}  // namespace kxhost
