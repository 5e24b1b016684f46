/*
 * Answers questions from the kFunctions table: a code's entry by linear scan, the least data bytes
 * a reply of a shape carries, and whether that length alone ends a reply.
 */
#include "link/functions.h"

namespace rk {

const Function *findFunction(uint32_t code) {
  for (const Function &f : kFunctions) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

uint32_t replyDataLength(ReplyShape shape, uint32_t count) {
  switch (shape) {
    case ReplyShape::Bits:
      // Count 10 gives 1 + 17 / 8 = 3: the byte count and two bytes of bits.
      return 1 + (count + 7) / 8;
    case ReplyShape::Words:
      return 1 + 2 * count;
    case ReplyShape::Echo:
    case ReplyShape::Length:
      return 4;
    case ReplyShape::Clock:
      return 7;
    case ReplyShape::Identity:
      return 9;
    case ReplyShape::Block:
    case ReplyShape::Checksum:
      return 6;
    case ReplyShape::Any:
      return 0;
  }
  return 0;
}

bool endsAtItsLength(ReplyShape shape) {
  return shape == ReplyShape::Bits || shape == ReplyShape::Words || shape == ReplyShape::Echo;
}

}  // namespace rk
