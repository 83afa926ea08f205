// The bounded, ordered queue of decoded pieces between block decoders and
// the writer.
#include "package/ordered_piece_queue.h"

#include <algorithm>
#include <utility>

namespace setup::package {

OrderedPieceQueue::OrderedPieceQueue(std::size_t limitBytes) : limit_(limitBytes) {}

bool OrderedPieceQueue::HasRoom(std::size_t block) const {
  const auto turn = slots_.find(turn_);
  const std::size_t turnBytes = turn == slots_.end() ? 0 : turn->second.bytes;
  if (block == turn_) return turnBytes < limit_;
  return queuedBytes_ - turnBytes < limit_;
}

bool OrderedPieceQueue::Push(std::size_t block, std::vector<std::uint8_t> piece) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || HasRoom(block); });
  if (stopped_) return false;
  Slot& slot = slots_[block];
  const std::size_t held = piece.capacity();
  slot.bytes += held;
  queuedBytes_ += held;
  peakBytes_ = std::max(peakBytes_, queuedBytes_);
  slot.pieces.push_back(std::move(piece));
  if (block == turn_) changed_.notify_all();
  return true;
}

void OrderedPieceQueue::Finish(std::size_t block) {
  std::lock_guard lock(mutex_);
  slots_[block].finished = true;
  if (block == turn_) changed_.notify_all();
}

void OrderedPieceQueue::Fail(std::size_t block) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[block];
  for (std::size_t i = slot.taken; i < slot.pieces.size(); ++i) Recycle(std::move(slot.pieces[i]));
  queuedBytes_ -= slot.bytes;
  slot.pieces.clear();
  slot.taken = 0;
  slot.bytes = 0;
  slot.finished = true;
  slot.failed = true;
  changed_.notify_all();  // room freed, or the writer's turn
}

bool OrderedPieceQueue::WaitForTurnWithin(std::size_t block, std::size_t window) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || block < turn_ || block - turn_ < window; });
  return !stopped_;
}

void OrderedPieceQueue::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

OrderedPieceQueue::Item OrderedPieceQueue::Next() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopped_) return {};
    const auto it = slots_.find(turn_);
    if (it != slots_.end()) {
      Slot& slot = it->second;
      if (slot.taken < slot.pieces.size()) {
        Item item{Item::Kind::Piece, turn_, std::move(slot.pieces[slot.taken++])};
        slot.bytes -= item.piece.capacity();
        queuedBytes_ -= item.piece.capacity();
        if (slot.taken == slot.pieces.size()) {
          slot.pieces.clear();
          slot.taken = 0;
        }
        changed_.notify_all();  // room for the producers
        return item;
      }
      if (slot.finished) {
        const std::size_t done = turn_++;
        const Item::Kind kind = slot.failed ? Item::Kind::BlockFailed : Item::Kind::BlockDone;
        slots_.erase(it);
        changed_.notify_all();  // the next block's producer may now fill its share
        return {kind, done, {}};
      }
    }
    changed_.wait(lock);
  }
}

std::vector<std::uint8_t> OrderedPieceQueue::TakeBuffer(std::size_t size) {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  buffer.resize(size);
  return buffer;
}

void OrderedPieceQueue::GiveBack(std::vector<std::uint8_t> buffer) {
  std::lock_guard lock(mutex_);
  Recycle(std::move(buffer));
}

void OrderedPieceQueue::Recycle(std::vector<std::uint8_t> buffer) {
  // As many as can be under way at once are worth keeping.
  constexpr std::size_t kMostSpare = 64;
  if (spare_.size() < kMostSpare) spare_.push_back(std::move(buffer));
}

std::size_t OrderedPieceQueue::PeakBytes() {
  std::lock_guard lock(mutex_);
  return peakBytes_;
}

}  // namespace setup::package
