#include "host/filter_run.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/host_threads.h"

namespace kxhost {

namespace {

// advanceState takes no argument: the run in progress answers it.
FilterRun* g_run = nullptr;

int16_t AdvanceStateProc() { return g_run ? g_run->AdvanceState() : int16_t(kResultOk); }

class Stopwatch {
 public:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

bool Empty(const HostRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Same(const HostRect& a, const HostRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

HostRect16 Low16(const HostRect& r) {
  return {int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

HostRect Widen(const HostRect16& r) { return {r.top, r.left, r.bottom, r.right}; }

// The team that fills, delivers and commits one set of rows: the same for all three, so that
// each row stays with the thread that touched its pages first.
int RowsThreads(const HostRows& rows) {
  const HostRect& r = rows.rect;
  return HostLoopThreads(int64_t(r.bottom - r.top) * (r.right - r.left) *
                         (rows.hiPlane - rows.loPlane + 1));
}

// Moves one rectangle of planes lo..hi between the document and interleaved rows. T is the
// sample type; toRows picks the direction.
template <class T>
void Transfer(Document& doc, HostRows& rows, bool toRows) {
  const HostRect& r = rows.rect;
  const int n = rows.hiPlane - rows.loPlane + 1;
  const int32_t width = r.right - r.left;
  std::vector<T*> planes(static_cast<size_t>(n));
  for (int p = 0; p < n; ++p)
    planes[size_t(p)] = reinterpret_cast<T*>(doc.PlaneBytes(rows.loPlane + p));
  // Whole photographs pass through here twice a run: the rows are shared among as many
  // threads as they repay, which nothing in the loop can throw out of.
  const int threads = RowsThreads(rows);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (int32_t y = r.top; y < r.bottom; ++y) {
    T* row = reinterpret_cast<T*>(rows.bytes.data() + size_t(y - r.top) * size_t(rows.rowBytes));
    const size_t at = size_t(y) * size_t(doc.width()) + size_t(r.left);
    for (int p = 0; p < n; ++p) {
      T* plane = planes[size_t(p)] + at;
      if (toRows) {
        for (int32_t x = 0; x < width; ++x) row[size_t(x) * n + p] = plane[x];
      } else {
        for (int32_t x = 0; x < width; ++x) plane[x] = row[size_t(x) * n + p];
      }
    }
  }
}

// Writes the padding of every row, and the payload too unless the document fills it next.
// The rows are shared among the threads as Transfer shares them, so each thread touches
// first the pages it fills later.
void FillRows(HostRows& rows, bool payloadFromDocument, uint8_t payloadByte, uint8_t padByte) {
  const int64_t height = rows.rect.bottom - rows.rect.top;
  const size_t payload = size_t(rows.payload);
  const size_t padding = size_t(rows.rowBytes) - payload;
  const int threads = RowsThreads(rows);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = rows.bytes.data() + size_t(y) * size_t(rows.rowBytes);
    if (!payloadFromDocument) std::memset(row, payloadByte, payload);
    if (padding > 0) std::memset(row + payload, padByte, padding);
  }
}

void TransferByDepth(Document& doc, HostRows& rows, bool toRows) {
  switch (doc.depth()) {
    case 8: Transfer<uint8_t>(doc, rows, toRows); break;
    case 16: Transfer<uint16_t>(doc, rows, toRows); break;
    default: Transfer<float>(doc, rows, toRows); break;
  }
}

}  // namespace

FilterRun::FilterRun(Instance& instance, Document& document)
    : instance_(instance), document_(document), record_(instance.record()) {}

FilterRun::~FilterRun() {
  if (g_run == this) g_run = nullptr;
  if (record_.bigDocumentData == &big_) record_.bigDocumentData = nullptr;
  if (record_.inData == in_.bytes.data()) record_.inData = nullptr;
  if (record_.outData == out_.bytes.data()) record_.outData = nullptr;
}

RunReport FilterRun::Run(const RunOptions& options) {
  const int32_t w = document_.width(), h = document_.height();
  for (int32_t padding : {options.rowPadding, options.outRowPadding.value_or(0)}) {
    if (padding < 0 || padding % document_.sampleBytes() != 0)
      throw std::invalid_argument("row padding is not a multiple of the sample size");
  }
  options_ = options;
  report_ = RunReport{};
  in_ = HostRows{};
  out_ = HostRows{};

  // The document as the record describes it.
  const HostRect whole{0, 0, h, w};
  const HostRect filter = options.filterRect.value_or(whole);
  const bool beyond16 = w > std::numeric_limits<int16_t>::max() ||
                        h > std::numeric_limits<int16_t>::max();
  record_.imageSize = {int16_t(h), int16_t(w)};
  record_.wholeSize = record_.imageSize;
  record_.floatCoord = {0, 0};
  record_.imagePlanes = options.imagePlanes.value_or(int16_t(document_.planes()));
  record_.depth = document_.depth();
  record_.filterRect = Low16(filter);
  record_.inRect = record_.outRect = record_.maskRect = {0, 0, 0, 0};
  record_.inLoPlane = record_.outLoPlane = 0;
  record_.inHiPlane = record_.outHiPlane = -1;
  record_.inData = record_.outData = nullptr;
  record_.inRowBytes = record_.outRowBytes = 0;
  if (options.bigDocument || beyond16 || options.misleading != MisleadingFields::None) {
    big_ = HostBigDocument{};
    big_.BigDocumentUses32Bit = options.misleading == MisleadingFields::Fields32 ? 0 : 1;
    big_.imageSize32 = {h, w};
    big_.wholeSize32 = {h, w};
    big_.filterRect32 = filter;
    record_.bigDocumentData = &big_;
  } else {
    record_.bigDocumentData = nullptr;
  }
  // Another rectangle inside the image, one row and column in from the real one's corner, and
  // a size of other numbers: used, they change which rows a filter asks for.
  const HostRect other{filter.top + 1, filter.left + 1, filter.bottom, filter.right};
  if (options.misleading == MisleadingFields::Fields16) {
    record_.filterRect = Low16(other);
    record_.imageSize = {int16_t(h - 1), int16_t(w - 1)};
  } else if (options.misleading == MisleadingFields::Fields32) {
    big_.filterRect32 = other;
    big_.imageSize32 = {h - 1, w - 1};
  }

  // Each start gets a fresh descriptor; one the last run left behind is the host's to drop.
  HostDescriptorParams& params = instance_.descriptorParams();
  DescriptorHost& descriptors = instance_.host().descriptors;
  HandleStore& handles = instance_.host().handles;
  if (params.descriptor && handles.Owns(params.descriptor) &&
      !handles.IsDisposed(params.descriptor))
    handles.Dispose(params.descriptor);
  params.descriptor =
      options.playDescriptor ? descriptors.NewDescriptor(options.settings) : nullptr;
  params.playInfo = options.playInfo;
  params.recordInfo = kRecordInfoPreset;

  struct Install {
    FilterRun* run;
    HostFilterRecord& record;
    HostAdvanceStateProc saved;
    Install(FilterRun* r, HostFilterRecord& rec) : run(r), record(rec), saved(rec.advanceState) {
      g_run = run;
      record.advanceState = HostCallback<AdvanceStateProc>::Call;
    }
    ~Install() {
      g_run = nullptr;
      record.advanceState = saved;
    }
  } install(this, record_);

  if (options.callAbout) instance_.Call(kSelectorAbout);
  if (options.callParameters && !CallSelector(kSelectorParameters)) return report_;
  if (!CallSelector(kSelectorPrepare) || !CallSelector(kSelectorStart)) return report_;
  Commit();
  for (int k = 0; !RectsEmpty(); ++k) {
    if (k == options.maxContinues) {
      report_.violations.push_back("the filter never emptied its rectangles");
      break;
    }
    // Rows the filter already holds stay where they are; other rectangles are delivered.
    const bool fresh = !Same(InRect(), in_.rect) || !Same(OutRect(), out_.rect);
    if (fresh) DeliverCurrentRects();
    if (!CallSelector(kSelectorContinue)) return report_;
    if (fresh) Commit();
  }
  if (!CallSelector(kSelectorFinish)) return report_;
  report_.recorded = descriptors.Contents(params.descriptor);
  report_.recordInfo = params.recordInfo;
  return report_;
}

bool FilterRun::CallSelector(int16_t selector) {
  Stopwatch watch;
  const int16_t result = instance_.Call(selector);
  report_.calls.push_back({selector, result, watch.Seconds()});
  CheckRows(in_, false, "input");
  CheckRows(out_, false, "output");
  if (result == kResultOk) return true;
  report_.result = result;
  report_.failedSelector = selector;
  return false;
}

bool FilterRun::Uses32BitFields() const {
  return record_.bigDocumentData && record_.bigDocumentData->BigDocumentUses32Bit != 0;
}

HostRect FilterRun::Chosen(HostRect16 HostFilterRecord::*r16,
                           HostRect HostBigDocument::*r32) const {
  return Uses32BitFields() ? record_.bigDocumentData->*r32 : Widen(record_.*r16);
}
HostRect FilterRun::InRect() const {
  return Chosen(&HostFilterRecord::inRect, &HostBigDocument::inRect32);
}
HostRect FilterRun::OutRect() const {
  return Chosen(&HostFilterRecord::outRect, &HostBigDocument::outRect32);
}
HostRect FilterRun::MaskRect() const {
  return Chosen(&HostFilterRecord::maskRect, &HostBigDocument::maskRect32);
}

bool FilterRun::RectsEmpty() const {
  return Empty(InRect()) && Empty(OutRect()) && Empty(MaskRect());
}

int16_t FilterRun::AdvanceState() {
  AdvanceStateCall call{InRect(),           OutRect(),           record_.inLoPlane,
                        record_.inHiPlane,  record_.outLoPlane,  record_.outHiPlane,
                        Uses32BitFields()};
  report_.advances.push_back(call);
  DeliverCurrentRects();
  return options_.advanceStateError;
}

void FilterRun::DeliverCurrentRects() {
  Stopwatch watch;
  // The rows of the last delivery go before the new ones come: should memory run out on the
  // way, the filter finds no rows rather than addresses of freed ones.
  record_.inData = record_.outData = nullptr;
  record_.inRowBytes = record_.outRowBytes = 0;
  Deliver(in_, InRect(), record_.inLoPlane, record_.inHiPlane, true, options_.rowPadding,
          "input");
  Deliver(out_, OutRect(), record_.outLoPlane, record_.outHiPlane, options_.outFromDocument,
          options_.outRowPadding.value_or(options_.rowPadding), "output");
  record_.inData = in_.delivered() ? in_.bytes.data() : nullptr;
  record_.inRowBytes = in_.delivered() ? in_.rowBytes : 0;
  record_.outData = out_.delivered() ? out_.bytes.data() : nullptr;
  record_.outRowBytes = out_.delivered() ? out_.rowBytes : 0;
  report_.deliverSeconds += watch.Seconds();
}

void FilterRun::Deliver(HostRows& rows, const HostRect& rect, int16_t lo, int16_t hi,
                        bool fromDocument, int32_t padding, const char* what) {
  rows = HostRows{};
  rows.rect = rect;
  rows.loPlane = lo;
  rows.hiPlane = hi;
  if (Empty(rect)) return;
  auto refuse = [&](const std::string& why) {
    report_.violations.push_back(std::string(what) + ": " + why);
    rows = HostRows{};
  };
  if (rect.top < 0 || rect.left < 0 || rect.bottom > document_.height() ||
      rect.right > document_.width())
    return refuse("rectangle outside the image");
  if (lo > hi) return refuse("no planes requested");
  for (int p = lo; p <= hi; ++p) {
    if (p == Document::kLayerMaskPlane) document_.EnsureLayerMask();
    if (!document_.HasPlane(p)) return refuse("plane " + std::to_string(p) + " does not exist");
  }
  const int64_t payload =
      int64_t(rect.right - rect.left) * (hi - lo + 1) * document_.sampleBytes();
  const int64_t rowBytes = payload + padding;
  if (rowBytes > std::numeric_limits<int32_t>::max())
    return refuse("rows longer than a row distance can say");
  rows.payload = int32_t(payload);
  rows.rowBytes = int32_t(rowBytes);
  rows.bytes.Allocate(size_t(rowBytes) * size_t(rect.bottom - rect.top));
  FillRows(rows, fromDocument, kOutSentinel, kPadSentinel);
  if (fromDocument) TransferByDepth(document_, rows, true);
}

// Padding must stay as delivered; the input rows must still match the document (which the
// output has not been committed into yet when this runs after the start).
void FilterRun::CheckRows(const HostRows& rows, bool contentsUnchanged, const char* what) {
  if (!rows.delivered()) return;
  const size_t height = size_t(rows.rect.bottom - rows.rect.top);
  const int32_t padding = rows.rowBytes - rows.payload;
  if (padding > 0) {
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* pad = rows.bytes.data() + y * size_t(rows.rowBytes) + size_t(rows.payload);
      for (int32_t i = 0; i < padding; ++i) {
        if (pad[i] != kPadSentinel) {
          report_.violations.push_back(std::string(what) + ": row padding written in row " +
                                       std::to_string(y));
          return;
        }
      }
    }
  }
  if (!contentsUnchanged) return;
  HostRows fresh;
  fresh.rect = rows.rect;
  fresh.loPlane = rows.loPlane;
  fresh.hiPlane = rows.hiPlane;
  fresh.rowBytes = rows.rowBytes;
  fresh.payload = rows.payload;
  fresh.bytes.Allocate(rows.bytes.size());
  FillRows(fresh, true, kOutSentinel, kPadSentinel);
  TransferByDepth(document_, fresh, true);
  if (fresh.bytes != rows.bytes) report_.violations.push_back(std::string(what) + ": rows changed");
}

void FilterRun::Commit() {
  if (!out_.delivered()) return;
  if (options_.verifyInput) CheckRows(in_, true, "input");
  Stopwatch watch;
  TransferByDepth(document_, out_, false);
  report_.commitSeconds += watch.Seconds();
}

}  // namespace kxhost
