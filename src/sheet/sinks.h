// Where the record loop writes: into a string of its own, or over the input it reads, so that a
// large file is held once.
#ifndef SEMICSV_SHEET_SINKS_H_
#define SEMICSV_SHEET_SINKS_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace semicsv::sheet {

// The output appended to a string.
class StringSink {
 public:
  static constexpr bool kInPlace = false;
  explicit StringSink(std::string* out) : out_(out) {}
  void Limit(size_t) {}
  void Put(std::string_view bytes) { out_->append(bytes.data(), bytes.size()); }
  void PutInput(std::string_view bytes, size_t) { Put(bytes); }

 private:
  std::string* const out_;
};

// The output written over the input it comes from, from the room in front of it on (3 bytes
// for the mark at the start of the input, none for a later part), never past what has been
// read, nor past the start of a field whose bytes are still to be moved: a field's text is
// moved down, and lies at or behind the end of what was written before
// it. Output that runs ahead of the reading (a date that grows, quotes added) waits in a queue,
// in order, and moves in as the reading goes on, so that it costs memory only for as long as
// the result is ahead of the input.
class InPlaceSink {
 public:
  static constexpr bool kInPlace = true;
  InPlaceSink(char* data, size_t front, std::string* queue)
      : begin_(data - front), queue_(queue), front_(front), limit_(front) {
    queue_->clear();
  }

  /// Everything before data[end] has been read.
  void Limit(size_t end) {
    limit_ = end + front_;
    if (head_ < queue_->size()) Drain();
  }

  void Put(std::string_view bytes) { PutBelow(bytes, limit_); }

  /// Whether nothing waits, so that what follows may be moved as it stands.
  bool Caught() const { return head_ == queue_->size(); }
  /// The input up to data[read] was converted into data[from, to), where it began: the piece is
  /// moved down to where the result stands (which is at or before it, since nothing waits).
  void Take(const char* data, size_t from, size_t to, size_t read) {
    if (written_ != from + front_) std::memmove(begin_ + written_, data + from, to - from);
    written_ += to - from;
    limit_ = read + front_;
  }

  /// `bytes` lie in the input, at or after the end of what was written, and before data[end],
  /// to which everything has been read.
  void PutInput(std::string_view bytes, size_t end) {
    const size_t limit = end + front_;
    if (head_ == queue_->size()) {
      PutBelow(bytes, limit);
      return;
    }
    // What waits goes first, and the bytes behind it as far as what has been read lets them;
    // only the end that runs past that waits in turn, so that a long field behind a few bytes
    // of growth (a guard, a date) is moved where it lies rather than copied into the queue.
    const size_t waiting = queue_->size() - head_;
    const size_t room = limit - written_;
    if (waiting >= room) {
      queue_->append(bytes.data(), bytes.size());
      return;
    }
    const size_t placed = std::min(bytes.size(), room - waiting);
    std::string rest(bytes.data() + placed, bytes.size() - placed);
    // The bytes first: where they lie, the waiting ones may go.
    std::memmove(begin_ + written_ + waiting, bytes.data(), placed);
    std::memcpy(begin_ + written_, queue_->data() + head_, waiting);
    written_ += waiting + placed;
    *queue_ = std::move(rest);
    head_ = 0;
  }

  /// The bytes written in place from data - front on; the rest of the output is left in the
  /// queue.
  size_t Finish() {
    queue_->erase(0, head_);
    head_ = 0;
    return written_;
  }

 private:
  void PutBelow(std::string_view bytes, size_t limit) {
    if (head_ == queue_->size() && written_ + bytes.size() <= limit) {
      std::memmove(begin_ + written_, bytes.data(), bytes.size());
      written_ += bytes.size();
    } else {
      queue_->append(bytes.data(), bytes.size());
    }
  }

  void Drain() {
    const size_t n = std::min(queue_->size() - head_, limit_ - written_);
    std::memcpy(begin_ + written_, queue_->data() + head_, n);
    written_ += n;
    head_ += n;
    if (head_ == queue_->size()) {
      queue_->clear();
      head_ = 0;
    } else if (head_ >= (size_t{1} << 16) && head_ >= queue_->size() / 2) {
      queue_->erase(0, head_);
      head_ = 0;
    }
  }

  char* const begin_;
  std::string* const queue_;
  const size_t front_;
  size_t head_ = 0;     // the queue's first byte not yet written
  size_t written_ = 0;  // bytes written from begin_ on
  size_t limit_;        // the bytes from begin_ on that may be written
};

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_SINKS_H_
