// The bounded, ordered queue of decoded pieces between block decoders and
// the writer.
#include "package/ordered_piece_queue.h"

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
  slot.bytes += piece.size();
  queuedBytes_ += piece.size();
  slot.pieces.push_back(std::move(piece));
  if (block == turn_) changed_.notify_all();
  return true;
}

void OrderedPieceQueue::Finish(std::size_t block) {
  std::lock_guard lock(mutex_);
  slots_[block].finished = true;
  if (block == turn_) changed_.notify_all();
}

void OrderedPieceQueue::SetBlockCount(std::size_t count) {
  std::lock_guard lock(mutex_);
  count_ = count;
  changed_.notify_all();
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
    if (count_ && turn_ >= *count_) return {Item::Kind::AllDone, turn_, {}};
    const auto it = slots_.find(turn_);
    if (it != slots_.end()) {
      Slot& slot = it->second;
      if (slot.taken < slot.pieces.size()) {
        Item item{Item::Kind::Piece, turn_, std::move(slot.pieces[slot.taken++])};
        slot.bytes -= item.piece.size();
        queuedBytes_ -= item.piece.size();
        if (slot.taken == slot.pieces.size()) {
          slot.pieces.clear();
          slot.taken = 0;
        }
        changed_.notify_all();  // room for the producers
        return item;
      }
      if (slot.finished) {
        const std::size_t done = turn_++;
        slots_.erase(it);
        changed_.notify_all();  // the next block's producer may now fill its share
        return {Item::Kind::BlockDone, done, {}};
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
  // As many as can be under way at once are worth keeping.
  constexpr std::size_t kMostSpare = 64;
  std::lock_guard lock(mutex_);
  if (spare_.size() < kMostSpare) spare_.push_back(std::move(buffer));
}

}  // namespace setup::package
