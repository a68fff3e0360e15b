// Which controls of the main dialog each connection mode shows, with and without more
// options.
#pragma once

#include <windows.h>

namespace vmregistrar {

enum Mode : unsigned { kDcom = 1, kNative = 2, kInProcess = 4 };

// The group box's foot and the buttons below it: low (as the template lays them out, with
// every optional row) or lifted by `lift` pixels.
struct Foot {
    int lift = 0;
    bool low = true;
};

// Shows and hides the mode's controls and moves the foot for more options.
void layOut(HWND dialog, Mode mode, bool more, Foot& foot);

// The height the optional rows take: the distance from the group box's compact foot (just
// below the mode's first rows) to its full foot.
int optionalRowsHeight(HWND dialog);

}  // namespace vmregistrar
