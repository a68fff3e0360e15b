// Test hooks of the Linux platform layer: what a test needs to observe that Windows
// would show on screen.
#pragma once

#include <string>
#include <vector>

#include "base.h"

namespace zqplat {

struct ShownMessageBox {
    std::string text;
    std::string caption;
    UINT type;
};

// Every MessageBoxA call of the process so far, oldest first.
std::vector<ShownMessageBox> shownMessageBoxes();
void clearShownMessageBoxes();

struct WindowPositionRequest {
    HWND window;
    HWND insertAfter;
    int x, y, cx, cy;
    UINT flags;
};

// Every SetWindowPos call of the process so far, oldest first.
std::vector<WindowPositionRequest> windowPositionRequests();
void clearWindowPositionRequests();

// Task-memory blocks allocated and not yet freed (BSTRs and SAFEARRAYs included).
long liveTaskMemoryBlocks();

}  // namespace zqplat
