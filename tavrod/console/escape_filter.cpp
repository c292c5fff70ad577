#include "tavrod/console/escape_filter.h"

namespace {

const unsigned char k_esc = 0x1B;
const unsigned char k_bel = 0x07;
const unsigned char k_can = 0x18;
const unsigned char k_sub = 0x1A;

bool opens_string(unsigned char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// A control character (or a byte above 126) cannot be part of a sequence:
// it ends the one that is open and is then taken as text, so that a broken
// sequence costs no line end.
bool breaks_sequence(unsigned char c) { return c < 0x20 || c > 0x7E; }

}  // namespace

bool escape_filter_step(EscapeFilter* f, unsigned char c) {
  switch (f->state) {
    case EscapeFilter::Text:
      f->state = EscapeFilter::Escape;  // only ESC comes here
      return false;
    case EscapeFilter::Escape:
      if (c == k_esc) {
        return false;  // a lone ESC; the new one starts afresh
      }
      if (breaks_sequence(c)) {
        f->state = EscapeFilter::Text;
        return c != k_can && c != k_sub;
      }
      if (c == '[') {
        f->state = EscapeFilter::Control;
      } else if (opens_string(c)) {
        f->state = EscapeFilter::String;
      } else if (c >= 0x30) {
        f->state = EscapeFilter::Text;  // the final byte of a two-byte escape
      }
      return false;  // an intermediate byte (0x20 to 0x2F) keeps the escape open
    case EscapeFilter::Control:
      if (c == k_esc) {
        f->state = EscapeFilter::Escape;
        return false;
      }
      if (breaks_sequence(c)) {
        f->state = EscapeFilter::Text;
        return c != k_can && c != k_sub;
      }
      if (c >= 0x40) {
        f->state = EscapeFilter::Text;  // the final byte
      }
      return false;
    case EscapeFilter::String:
      if (c == k_esc) {
        f->state = EscapeFilter::Escape;  // ESC "\" ends the string
      } else if (c == k_bel || c == '\n' || c == k_can || c == k_sub) {
        // A line feed also ends it, so that a string never closed cannot
        // swallow the rest of the output.
        f->state = EscapeFilter::Text;
        return c == '\n';
      }
      return false;
  }
  return true;
}
