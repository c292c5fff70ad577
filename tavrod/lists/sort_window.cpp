#include "tavrod/lists/sort_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "tavrod/lists/sort_threads.h"

namespace {

// The list is read in blocks of at least this size, and in at most
// k_blocks_max blocks however long it is.
const size_t k_block_bytes = 256 * 1024;
const size_t k_blocks_max = 65536;
// Windows of fewer entries are copied by one thread.
const size_t k_parallel_min = 4096;

size_t length_of(const SortKey& key) { return key_length(key); }
bool copied(const SortKey& key) { return (key.length & k_copy) != 0; }

/// A byte buffer that grows and is never zeroed: every byte is read or
/// copied into it before it is used. Its bytes begin on a cache line: the
/// kernel copies a read into a buffer that does not several times slower.
struct Bytes {
  struct Free {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t(64)); }
  };
  std::unique_ptr<char[], Free> data;
  size_t capacity = 0;
  char* reserve(size_t n) {
    if (n > capacity || !data) {
      // The old one goes first: the two are never held together.
      data.reset();
      capacity = std::max<size_t>(n, 1);
      data.reset(static_cast<char*>(::operator new[](capacity, std::align_val_t(64))));
    }
    return data.get();
  }
};

/// One copied entry: where it is in its block of the list, where it goes
/// in the window.
struct Piece {
  uint32_t from;
  uint32_t to;
  uint32_t length;
};

/// One window's work, its buffers kept from window to window.
struct Window {
  dos::File* list = nullptr;
  ListEntry* entry = nullptr;
  const SortKey* keys = nullptr;  // the window's keys
  size_t count = 0;
  size_t block_size = k_block_bytes;
  Bytes copies;                   // the copied entries, in key order
  Bytes block[2];                 // a block of the list, for each of two threads
  std::vector<Piece> pieces;      // the copied entries block by block
  std::vector<uint32_t> block_starts;
  std::vector<uint64_t> block_ends;  // where the last of each block's pieces ends
  std::vector<uint32_t> again;    // the keys whose entries are read again, in key order
  std::vector<std::string> texts; // their texts, in the same order
};

/// The bytes the copied entries take, and the keys of the others.
size_t lay_out(Window* w) {
  w->again.clear();
  size_t bytes = 0;
  for (size_t t = 0; t < w->count; ++t) {
    if (copied(w->keys[t])) {
      bytes += length_of(w->keys[t]);
    } else {
      w->again.push_back(static_cast<uint32_t>(t));
    }
  }
  return bytes;
}

/// The copied entries grouped by the block of the list they begin in (a
/// counting sort: the order within a block does not matter), each with
/// its place in the window: one after the other in key order.
void group_by_block(Window* w, size_t block_count) {
  w->block_starts.assign(block_count + 1, 0);
  w->block_ends.assign(block_count, 0);
  for (size_t t = 0; t < w->count; ++t) {
    const SortKey& key = w->keys[t];
    if (copied(key)) {
      size_t b = key.position / w->block_size;
      ++w->block_starts[b + 1];
      w->block_ends[b] = std::max(w->block_ends[b], key.position + length_of(key));
    }
  }
  for (size_t b = 0; b < block_count; ++b) {
    w->block_starts[b + 1] += w->block_starts[b];
  }
  w->pieces.resize(w->block_starts[block_count]);
  std::vector<uint32_t> fill(w->block_starts.begin(), w->block_starts.end() - 1);
  uint32_t to = 0;
  for (size_t t = 0; t < w->count; ++t) {
    const SortKey& key = w->keys[t];
    if (copied(key)) {
      size_t b = key.position / w->block_size;
      uint32_t length = static_cast<uint32_t>(length_of(key));
      w->pieces[fill[b]++] = {static_cast<uint32_t>(key.position - b * w->block_size), to, length};
      to += length;
    }
  }
}

/// Copies the entries of blocks [first, last), one read of the list each;
/// false when the list is shorter than when its keys were made (it has
/// been changed).
bool copy_blocks(Window* w, size_t first, size_t last, Bytes* block) {
  char* copies = w->copies.data.get();
  for (size_t b = first; b < last; ++b) {
    const Piece* begin = w->pieces.data() + w->block_starts[b];
    const Piece* end = w->pieces.data() + w->block_starts[b + 1];
    if (begin == end) {
      continue;
    }
    uint64_t lo = b * w->block_size;
    size_t n = static_cast<size_t>(w->block_ends[b] - lo);
    char* data = block->reserve(n);
    if (w->list->read_at(static_cast<off_t>(lo), data, n) != n) {
      return false;
    }
    for (const Piece* p = begin; p < end; ++p) {
      std::memcpy(copies + p->to, data + p->from, p->length);
    }
  }
  return true;
}

/// All copied entries of the window, the blocks shared by two threads.
bool copy_entries(Window* w, size_t block_count) {
  if (w->pieces.size() < k_parallel_min) {
    return copy_blocks(w, 0, block_count, &w->block[0]);
  }
  size_t half = static_cast<size_t>(
      std::upper_bound(w->block_starts.begin(), w->block_starts.end(), w->pieces.size() / 2) -
      w->block_starts.begin() - 1);
  bool done[2] = {false, false};
  run_in_parallel([&] { done[0] = copy_blocks(w, 0, half, &w->block[0]); },
                  [&] { done[1] = copy_blocks(w, half, block_count, &w->block[1]); });
  return done[0] && done[1];
}

/// The entries that are not copied, read again in file order.
void read_again(Window* w) {
  std::vector<uint32_t> order(w->again.size());
  for (uint32_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [w](uint32_t a, uint32_t b) {
    return w->keys[w->again[a]].position < w->keys[w->again[b]].position;
  });
  w->texts.assign(w->again.size(), std::string());
  for (uint32_t i : order) {
    w->list->seek(static_cast<off_t>(w->keys[w->again[i]].position));
    // The list is unchanged since the keys were made, so an entry stands here.
    if (list_entry_read(w->entry, w->list) == 0) {
      w->texts[i] = list_entry_text(w->entry);
    }
    list_entry_clear(w->entry);
  }
}

/// The window in key order: runs of copied entries, the others between.
bool write_window(Window* w, dos::File* out) {
  size_t run_start = 0, run_end = 0, text = 0;
  for (size_t t = 0; t < w->count; ++t) {
    if (copied(w->keys[t])) {
      run_end += length_of(w->keys[t]);
      continue;
    }
    out->write_raw(w->copies.data.get() + run_start, run_end - run_start);
    run_start = run_end;
    out->write_text(w->texts[text++]);
  }
  out->write_raw(w->copies.data.get() + run_start, run_end - run_start);
  return !out->error();
}

/// The keys from `first` on that one window takes: about `window_bytes`
/// of list, and not so many that its tables outgrow its bytes.
size_t window_end(const std::vector<SortKey>& keys, size_t first, off_t window_bytes) {
  size_t limit = static_cast<size_t>(std::max<off_t>(window_bytes, 1));
  size_t most = first + limit / 16 + 1;
  size_t last = first;
  size_t bytes = 0;
  while (last < keys.size() && last < most &&
         (last == first || bytes + length_of(keys[last]) <= limit)) {
    bytes += length_of(keys[last]);
    ++last;
  }
  return last;
}

}  // namespace

int write_sorted_entries(dos::File* list, dos::File* out, ListEntry* entry,
                         const std::vector<SortKey>& keys, off_t window_bytes) {
  // A window's places are 32-bit.
  window_bytes = std::min<off_t>(window_bytes, 1 << 30);
  Window w;
  w.list = list;
  w.entry = entry;
  uint64_t end = 0;
  for (const SortKey& key : keys) {
    end = std::max(end, key.position + length_of(key));
  }
  w.block_size = std::max<size_t>(k_block_bytes, static_cast<size_t>(end / k_blocks_max) + 1);
  // Each window's entries fit the first one's buffer but for a long one.
  size_t window = static_cast<size_t>(std::min<uint64_t>(end, static_cast<uint64_t>(window_bytes)));
  size_t block_count = static_cast<size_t>(end / w.block_size) + 1;
  for (size_t first = 0; first < keys.size();) {
    size_t last = window_end(keys, first, window_bytes);
    w.keys = keys.data() + first;
    w.count = last - first;
    w.copies.reserve(std::max(lay_out(&w), window));
    group_by_block(&w, block_count);
    if (!copy_entries(&w, block_count)) {
      return 1;
    }
    read_again(&w);
    if (list->error()) {
      return 1;
    }
    if (!write_window(&w, out)) {
      return 2;
    }
    first = last;
  }
  return 0;
}
