// A bounded queue of decoded pieces between block decoders running side by
// side and the one writer that must see them in block order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/threads.h"

namespace setup::package {

// Pieces of numbered blocks (0, 1, 2, ...), filled by several producers and
// taken by one writer in block order. Memory stays bounded: a piece counts
// with the memory its buffer holds (its capacity, not only the bytes in use);
// a producer waits while the pieces queued for blocks other than the one
// being written reach `limitBytes`, and the producer of that block waits
// while its own queued pieces do; so the writer can always go on, and at most
// about twice the limit is held. A block may also end in failure, which the
// writer learns in its turn, and the queue goes on with the next block.
class OrderedPieceQueue {
 public:
  explicit OrderedPieceQueue(std::size_t limitBytes);
  OrderedPieceQueue(const OrderedPieceQueue&) = delete;
  OrderedPieceQueue& operator=(const OrderedPieceQueue&) = delete;

  // Producer: adds the next piece of `block`, waiting for room. False when
  // the queue was stopped (the piece is dropped).
  bool Push(std::size_t block, std::vector<std::uint8_t> piece);
  // Producer: `block` has no further pieces.
  void Finish(std::size_t block);
  // Producer: `block` failed; its queued pieces are dropped, and the writer
  // gets BlockFailed in its turn instead of the rest of the block.
  void Fail(std::size_t block);
  // Waits until `block` lies fewer than `window` blocks ahead of the one
  // being written, so that producers do not take up blocks without end while
  // the writer is busy. False when the queue was stopped.
  bool WaitForTurnWithin(std::size_t block, std::size_t window);
  // Ends every wait: producers' pushes fail, the writer's Next reports the stop.
  void Stop();

  // What the writer gets next.
  struct Item {
    enum class Kind { Piece, BlockDone, BlockFailed, Stopped } kind = Kind::Stopped;
    std::size_t block = 0;               // Piece, BlockDone, BlockFailed: the block
    std::vector<std::uint8_t> piece;     // Piece: the bytes
  };
  // Writer: waits for the next piece of the block in turn, the end or the
  // failure of that block (the turn passes to the next one), or a stop.
  Item Next();

  // The most bytes (buffer capacities) that were queued at one time.
  std::size_t PeakBytes();

  // A buffer of `size` bytes for a producer's next piece: one the writer gave
  // back when there is one (fresh memory costs page faults every time).
  std::vector<std::uint8_t> TakeBuffer(std::size_t size);
  // Writer: returns a written piece's buffer for reuse.
  void GiveBack(std::vector<std::uint8_t> buffer);

 private:
  struct Slot {
    std::vector<std::vector<std::uint8_t>> pieces;  // in order, taken from `taken` on
    std::size_t taken = 0;
    std::size_t bytes = 0;                           // queued, not yet taken
    bool finished = false;
    bool failed = false;
  };
  bool HasRoom(std::size_t block) const;
  void Recycle(std::vector<std::uint8_t> buffer);  // with the lock held

  const std::size_t limit_;
  platform::Mutex mutex_;
  platform::ConditionVariable changed_;
  std::map<std::size_t, Slot> slots_;
  std::size_t turn_ = 0;          // the block being written
  std::size_t queuedBytes_ = 0;   // in all slots
  std::size_t peakBytes_ = 0;     // the most queuedBytes_ has been
  bool stopped_ = false;
  std::vector<std::vector<std::uint8_t>> spare_;  // buffers given back
};

}  // namespace setup::package
