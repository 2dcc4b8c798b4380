// One filter run as the editor plays it on a document:
//   [about] -> [parameters] -> prepare -> start -> continue ... -> finish.
// Before start the instance's descriptor parameters get a fresh descriptor holding the
// settings. During start the filter asks for rectangles and planes and calls advanceState,
// which hands it interleaved rows of the document (plane lo first, pixels without gaps,
// optionally padded rows); after a call that succeeded the output rows go back into the
// document's planes. Continue is called until the filter empties its rectangles, at most
// maxContinues times. The run stops at the first selector whose result word is not 0.
//
// Rectangles are read the way the filter writes them: through the big-document record's
// 32-bit fields when the host passes that record (with BigDocumentUses32Bit set), else
// through the filter record's 16-bit fields.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/descriptor_host.h"
#include "host/document.h"
#include "host/instance.h"
#include "host/large_buffer.h"

namespace kxhost {

enum class MisleadingFields {
  None,
  // A big-document record that asks for its 32-bit fields; the 16-bit image size and filter
  // rectangle say something else.
  Fields16,
  // A big-document record that does not ask for its 32-bit fields, whose image size and
  // filter rectangle say something else.
  Fields32,
};

struct RunOptions {
  Descriptor settings{};          // played to the filter through the descriptor at start
  bool playDescriptor = true;     // false: the start finds no descriptor
  int16_t playInfo = 0;           // 1 asks the filter for its dialog
  bool callAbout = false;
  bool callParameters = false;
  std::optional<HostRect> filterRect{};   // the selection; default: the whole document
  std::optional<int16_t> imagePlanes{};   // what the record reports; default: the document's
  // Pass a big-document record (done anyway when the document exceeds the 16-bit fields).
  bool bigDocument = false;
  int32_t rowPadding = 0;         // bytes after each host row; a multiple of the sample size
  // Bytes after each output row when they differ from the input's (a multiple of the sample
  // size), so that a filter that steps through one buffer with the other's row bytes shows.
  std::optional<int32_t> outRowPadding{};
  // The set of rectangle and size fields the filter must not use gets other values: a filter
  // must read and write the fields the coordinate accessors choose.
  MisleadingFields misleading = MisleadingFields::None;
  bool outFromDocument = true;    // false: output rows start as kOutSentinel bytes
  int16_t advanceStateError = 0;  // injected: advanceState delivers the rows, then answers this
  int maxContinues = 8;
  bool verifyInput = true;        // report input rows the filter changed (costs a pass)
};

// What the filter had asked for when it called advanceState.
struct AdvanceStateCall {
  HostRect inRect, outRect;
  int16_t inLoPlane, inHiPlane, outLoPlane, outHiPlane;
  bool rects32;  // read from the big-document record's fields
};

struct SelectorCall {
  int16_t selector;
  int16_t result;
  double seconds;
};

struct RunReport {
  int16_t result = 0;                     // the first non-zero result word, else 0
  std::optional<int16_t> failedSelector;  // where the run stopped
  std::vector<SelectorCall> calls;
  std::vector<AdvanceStateCall> advances;
  double deliverSeconds = 0;              // filling host rows from the document
  double commitSeconds = 0;               // output rows back into the document
  std::optional<Descriptor> recorded;     // the descriptor the filter left at finish
  int16_t recordInfo = 0;                 // as the filter left it
  std::vector<std::string> violations;    // what the filter did that the host does not allow
};

// The bytes of host rows. Allocate leaves them uninitialised, so that whole photographs of
// rows are written once, by the threads that go on to use them, instead of first by one
// thread with a fill the rows' contents then overwrite.
class RowBytes {
 public:
  void Allocate(size_t size) {
    bytes_.reset();
    bytes_ = Bytes(static_cast<uint8_t*>(AllocateLargeBuffer(size)), LargeBufferDeleter{size});
    size_ = size;
  }
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  operator std::vector<uint8_t>() const { return {begin(), end()}; }
  friend bool operator==(const RowBytes& a, const RowBytes& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const RowBytes& a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  using Bytes = std::unique_ptr<uint8_t[], LargeBufferDeleter>;
  Bytes bytes_;
  size_t size_ = 0;
};

// Host rows of one direction: rows x rowBytes bytes, rowBytes = payload + padding.
struct HostRows {
  RowBytes bytes;
  HostRect rect{};
  int16_t loPlane = 0, hiPlane = -1;
  int32_t rowBytes = 0;
  int32_t payload = 0;  // bytes of samples in a row
  bool delivered() const { return !bytes.empty(); }
};

class FilterRun {
 public:
  static constexpr uint8_t kOutSentinel = 0xA5;  // output rows not filled from the document
  static constexpr uint8_t kPadSentinel = 0x5A;  // row padding, checked after every call
  static constexpr int16_t kRecordInfoPreset = 0x2BAD;

  FilterRun(Instance& instance, Document& document);
  ~FilterRun();  // takes the run's buffers and records back out of the filter record
  FilterRun(const FilterRun&) = delete;
  FilterRun& operator=(const FilterRun&) = delete;

  RunReport Run(const RunOptions& options = {});

  // The rows of the last delivery, as the filter left them.
  const HostRows& inRows() const { return in_; }
  const HostRows& outRows() const { return out_; }

  // Called by the advanceState procedure.
  int16_t AdvanceState();

 private:
  bool Uses32BitFields() const;
  HostRect Chosen(HostRect16 HostFilterRecord::*r16, HostRect HostBigDocument::*r32) const;
  HostRect InRect() const;
  HostRect OutRect() const;
  HostRect MaskRect() const;
  bool RectsEmpty() const;
  void Deliver(HostRows& rows, const HostRect& rect, int16_t lo, int16_t hi, bool fromDocument,
               int32_t padding, const char* what);
  void DeliverCurrentRects();
  void Commit();
  void CheckRows(const HostRows& rows, bool contentsUnchanged, const char* what);
  bool CallSelector(int16_t selector);

  Instance& instance_;
  Document& document_;
  HostFilterRecord& record_;
  HostBigDocument big_{};
  HostRows in_, out_;
  RunOptions options_;
  RunReport report_;
};

}  // namespace kxhost
