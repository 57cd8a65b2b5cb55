/*
 * Keeps three process-wide counts that leases and work scopes raise and lower, and answers both
 * gate checks from them.
 */
#include "solving/document/state_lease.h"

namespace gauss {

std::atomic<int> StateLease::readers_{0};
std::atomic<int> StateLease::writers_{0};
std::atomic<int> StateLease::working_{0};

StateLease::StateLease(Kind kind) : kind_(kind) {
  (kind_ == Reading ? readers_ : writers_).fetch_add(1);
}

// No count changes: the moved-from lease goes inactive, so the one unit is given back once.
StateLease::StateLease(StateLease&& other) noexcept : kind_(other.kind_), active_(other.active_) {
  other.active_ = false;
}

void StateLease::release() {
  // The destructor calls this again after an early release; the cleared flag keeps the count from
  // dropping twice.
  if (active_) {
    active_ = false;
    (kind_ == Reading ? readers_ : writers_).fetch_sub(1);
  }
}

StateLease::WorkScope::WorkScope() {
  working_.fetch_add(1);
}

StateLease::WorkScope::~WorkScope() {
  working_.fetch_sub(1);
}

// With one writer, working_ at 0 gives false and at 1 true; one reader gives false either way.
bool StateLease::writesAllowed() {
  return readers_.load() == 0 && (writers_.load() == 0 || working_.load() > 0);
}

bool StateLease::heldByCommand() {
  return (readers_.load() > 0 || writers_.load() > 0) && working_.load() == 0;
}

}  // namespace gauss
