// kestrivo's GIF test and comment editing on any file, against a model of
// the block stream held in memory. The input is the comment file as a part
// with a 16-bit length, then the GIF.
//
// The model of the copy: header, screen descriptor and global colour table
// as they are; then every block but comment extensions, bytes between
// blocks left out; after the trailer everything as it is. A block cut off
// by the end of the file is copied up to there: a cut-off data sub-block
// keeps the bytes that arrived under a length byte that counts them, and
// an open sub-block chain gets its terminator; a block cut off before its
// chain began (in an image descriptor or colour table, say) gets none.
// Deleting a second time changes nothing, and neither do reads of another
// size.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "kestrivo/gif_comments.h"
#include "kestrivo/image_tests.h"

namespace {

const size_t k_header = 13;
const size_t k_descriptor = 9;
const size_t k_piece = 32768;

size_t table_size(unsigned char packed) { return size_t{3} << ((packed & 7) + 1); }

/// A cursor over the input held in memory.
struct Bytes {
  const std::string& s;
  size_t pos = 0;

  bool at_end() const { return pos >= s.size(); }
  unsigned char next() { return static_cast<unsigned char>(s[pos++]); }
  std::string take(size_t n) {
    n = std::min(n, s.size() - pos);
    std::string out = s.substr(pos, n);
    pos += n;
    return out;
  }
};

/// Reads past a sub-block chain; false when the input ends inside it.
bool skip_chain(Bytes& in) {
  for (;;) {
    if (in.at_end()) {
      return false;
    }
    size_t len = in.next();
    if (len == 0) {
      return true;
    }
    if (in.take(len).size() < len) {
      return false;
    }
  }
}

std::string copy_chain(Bytes& in) {
  std::string out;
  while (!in.at_end()) {
    size_t len = in.next();
    if (len == 0) {
      break;
    }
    std::string got = in.take(len);
    if (!got.empty()) {
      out += static_cast<char>(got.size());
      out += got;
    }
  }
  return out + '\0';
}

/// The image's fixed part: descriptor, local colour table, LZW code size.
/// False when the input ends inside it.
bool take_image_head(Bytes& in, std::string* out) {
  std::string descriptor = in.take(k_descriptor);
  *out += descriptor;
  if (descriptor.size() < k_descriptor) {
    return false;
  }
  unsigned char packed = static_cast<unsigned char>(descriptor[k_descriptor - 1]);
  if (packed & 0x80) {
    size_t n = table_size(packed);
    std::string table = in.take(n);
    *out += table;
    if (table.size() < n) {
      return false;
    }
  }
  if (in.at_end()) {
    return false;
  }
  *out += static_cast<char>(in.next());
  return true;
}

/// What deleting the comments must leave of a GIF whose header is whole.
std::string model_copy(const std::string& gif, size_t header_size) {
  Bytes in{gif, header_size};
  std::string out = gif.substr(0, header_size);
  while (!in.at_end()) {
    unsigned char c = in.next();
    if (c == 0x3B) {
      return out + static_cast<char>(c) + in.take(gif.size());
    }
    if (c == 0x21) {
      out += static_cast<char>(c);
      if (in.at_end()) {
        break;
      }
      unsigned char label = in.next();
      if (label == 0xFE) {
        out.pop_back();
        skip_chain(in);
        continue;
      }
      out += static_cast<char>(label);
      out += copy_chain(in);
    } else if (c == 0x2C) {
      out += static_cast<char>(c);
      if (!take_image_head(in, &out)) {
        break;
      }
      out += copy_chain(in);
    }
  }
  return out;
}

/// The size of header, screen descriptor and global colour table, or 0
/// when the file has not all of them or does not begin with "GIF".
size_t whole_header_size(const std::string& gif) {
  if (gif.size() < k_header || gif.compare(0, 3, "GIF") != 0) {
    return 0;
  }
  unsigned char packed = static_cast<unsigned char>(gif[10]);
  size_t size = k_header + (packed & 0x80 ? table_size(packed) : 0);
  return gif.size() >= size ? size : 0;
}

std::string comment_block(const std::string& text) {
  std::string out = "\x21\xFE";
  for (size_t at = 0; at < text.size(); at += k_piece) {
    std::string piece = text.substr(at, k_piece);
    for (size_t p = 0; p < piece.size(); p += 255) {
      std::string sub = piece.substr(p, 255);
      out += static_cast<char>(sub.size());
      out += sub;
    }
  }
  return out + '\0';
}

std::string raised_header(std::string header) {
  if (header.compare(3, 3, "89a") < 0) {
    header.replace(3, 3, "89a");
  }
  return header;
}

/// test_gif's verdict: the file must begin with "G", and no block may be
/// cut off (a short header is not checked).
int model_test(const std::string& gif) {
  if (gif.empty() || gif[0] != 'G') {
    return 1;
  }
  Bytes in{gif, std::min(gif.size(), k_header)};
  unsigned char packed = gif.size() > 10 ? static_cast<unsigned char>(gif[10]) : 0;
  if (packed & 0x80) {
    in.take(table_size(packed));
  }
  while (!in.at_end()) {
    unsigned char c = in.next();
    if (c == 0x3B) {
      return 0;
    }
    std::string head;
    bool whole = true;
    if (c == 0x21) {
      whole = !in.at_end();
      in.take(1);
    } else if (c == 0x2C) {
      whole = take_image_head(in, &head);
    } else {
      continue;
    }
    if (!whole || !skip_chain(in)) {
      return 1;
    }
  }
  return 0;
}

void check_test(const std::string& path, const std::string& gif) {
  kestrivo::ImageInfo info;
  int rc = kestrivo::test_gif(path, &info);
  FUZZ_CHECK(rc == model_test(gif));
  if (rc != 0) {
    return;
  }
  std::string h = gif.substr(0, k_header);
  h.resize(k_header, '\0');
  auto le16 = [&h](size_t at) {
    return static_cast<int16_t>(static_cast<unsigned char>(h[at]) |
                                static_cast<unsigned char>(h[at + 1]) << 8);
  };
  FUZZ_CHECK(info.width == le16(6) && info.height == le16(8));
  FUZZ_CHECK(info.colours == (2 << (h[10] & 7)));
}

}  // namespace

// kestrivo's messages would fill the fuzzer's log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int fd = open("/dev/null", O_WRONLY);
  FUZZ_CHECK(fd >= 0 && dup2(fd, 1) == 1);
  close(fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string removed = fuzz_support::scratch("REMOVED.GIF");
  static const std::string added = fuzz_support::scratch("ADDED.GIF");
  static const std::string comment_file = fuzz_support::scratch("GIFCMT.TXT");
  fuzz_support::InputParts parts(data, size);
  std::string comment = parts.part();
  std::string gif = parts.rest();
  fuzz_support::write_file(removed, gif);
  fuzz_support::write_file(added, gif);
  fuzz_support::write_file(comment_file, comment);

  check_test(removed, gif);

  size_t header_size = whole_header_size(gif);
  int rc = kestrivo::delete_gif_comments(removed);
  std::string copy = fuzz_support::read_file(removed);
  FUZZ_CHECK(rc == (header_size == 0 ? 1 : 0));
  FUZZ_CHECK(copy == (rc == 0 ? model_copy(gif, header_size) : gif));
  // Where the reads of the GIF end shows nowhere in the copy.
  const size_t read_size = 1 + size % 509;
  if (rc == 0) {
    FUZZ_CHECK(kestrivo::delete_gif_comments(removed) == 0);
    FUZZ_CHECK(fuzz_support::read_file(removed) == copy);
    fuzz_support::write_file(removed, gif);
    FUZZ_CHECK(kestrivo::edit_gif_comments(removed, nullptr, read_size) == 0);
    FUZZ_CHECK(fuzz_support::read_file(removed) == copy);
  }

  rc = kestrivo::insert_gif_comment(added, comment_file);
  std::string stamped = fuzz_support::read_file(added);
  FUZZ_CHECK(rc == (header_size == 0 ? 1 : 0));
  if (rc != 0) {
    FUZZ_CHECK(stamped == gif);
    return 0;
  }
  FUZZ_CHECK(stamped == raised_header(gif.substr(0, header_size)) + comment_block(comment) +
                            copy.substr(header_size));
  fuzz_support::write_file(added, gif);
  FUZZ_CHECK(kestrivo::edit_gif_comments(added, &comment_file, read_size) == 0);
  FUZZ_CHECK(fuzz_support::read_file(added) == stamped);
  return 0;
}
