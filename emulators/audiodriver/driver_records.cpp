/*
 * Keeps the driver's process-wide state: bounded logs of KS requests and selector changes, the
 * last topology error, the property handlers and a count of live objects. All but the count sit in
 * one structure behind one lock, which each accessor takes for its own short work and gives back
 * on return. Readers get copies, so their results stay valid while other threads go on recording.
 * The count is a separate atomic and needs no lock.
 */
#include "driver_records.h"

#include <deque>
#include <map>
#include <tuple>

#include "platform/threading.h"

namespace zq::audiodriver {

namespace {

// Ordered by the GUID's bytes; a key for the handler table only.
struct HandlerKey {
  platform::Guid set;
  uint32_t id;
  bool operator<(const HandlerKey& other) const {
    return std::tie(set.data1, set.data2, set.data3, set.data4[0], set.data4[1], set.data4[2], set.data4[3],
                    set.data4[4], set.data4[5], set.data4[6], set.data4[7], id) <
           std::tie(other.set.data1, other.set.data2, other.set.data3, other.set.data4[0], other.set.data4[1],
                    other.set.data4[2], other.set.data4[3], other.set.data4[4], other.set.data4[5], other.set.data4[6],
                    other.set.data4[7], other.id);
  }
};

struct Records {
  platform::Lock lock;
  std::deque<KsCall> ksCalls;
  std::deque<SelectorCall> selectorCalls;
  std::string lastError;
  std::map<HandlerKey, PropertyHandler> handlers;
};

// Built on first use, so a caller that runs during static initialisation still finds it
// constructed.
Records& TheRecords() {
  static Records records;
  return records;
}

std::atomic<int64_t> g_liveObjects{0};

// The caller holds the lock. Dropping the oldest entry before adding one keeps the log at no more
// than kRecordedCalls.
template <typename Call>
void Keep(std::deque<Call>& calls, Call call) {
  if (calls.size() == kRecordedCalls) calls.pop_front();
  calls.push_back(std::move(call));
}

}  // namespace

void CountObject(int delta) { g_liveObjects.fetch_add(delta, std::memory_order_relaxed); }
int64_t LiveObjects() { return g_liveObjects.load(std::memory_order_relaxed); }

void RecordKsCall(KsCall call) {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  Keep(r.ksCalls, std::move(call));
}

void RecordSelectorCall(SelectorCall call) {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  Keep(r.selectorCalls, std::move(call));
}

std::vector<KsCall> KsCalls() {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  return {r.ksCalls.begin(), r.ksCalls.end()};
}

std::vector<SelectorCall> SelectorCalls() {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  return {r.selectorCalls.begin(), r.selectorCalls.end()};
}

// Empties the two logs only; the last error and the installed handlers stay.
void ClearRecords() {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  r.ksCalls.clear();
  r.selectorCalls.clear();
}

void SetLastTopologyError(std::string error) {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  r.lastError = std::move(error);
}

std::string LastTopologyError() {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  return r.lastError;
}

void SetPropertyHandler(const platform::Guid& set, uint32_t id, PropertyHandler handler) {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  // An empty handler uninstalls; erasing a key that was never set does nothing.
  if (handler) {
    r.handlers[{set, id}] = std::move(handler);
  } else {
    r.handlers.erase({set, id});
  }
}

std::optional<PropertyHandler> HandlerFor(const platform::Guid& set, uint32_t id) {
  Records& r = TheRecords();
  platform::LockGuard guard(r.lock);
  const auto it = r.handlers.find({set, id});
  if (it == r.handlers.end()) return std::nullopt;
  // Copied out, so the caller runs the handler after the lock is released.
  return it->second;
}

}  // namespace zq::audiodriver
