// Drops terminal escape sequences from a child's output, byte by byte:
// control sequences (ESC "[", parameters, a final byte), two-byte escapes
// (ESC and one byte, possibly after intermediates), a lone ESC, and the
// string sequences (ESC "]", "P", "X", "^", "_" up to BEL or ESC "\").
#pragma once

struct EscapeFilter {
  enum State { Text, Escape, Control, String };
  State state = Text;
};

/// The slow path of escape_filter_pass: a sequence is open or starts.
bool escape_filter_step(EscapeFilter* f, unsigned char c);

/// True when `c` is text to be drawn; false when it belongs to a sequence.
inline bool escape_filter_pass(EscapeFilter* f, unsigned char c) {
  if (f->state == EscapeFilter::Text && c != 0x1B) {
    return true;
  }
  return escape_filter_step(f, c);
}
