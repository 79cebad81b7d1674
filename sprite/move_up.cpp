#include "sprite/frame_loop.h"

void TForm1::MoveUp(TImageList*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  if (ExitRequested) HaltProgram();
}
