#include "control_hosting.h"

#include <zq/module.h>

namespace zq::controlhost {

bool loadControlHosting(ControlHosting& hosting) {
    // Never freed: the host thread and its control windows live until the process ends.
    HMODULE atl = LoadLibraryA("atl.dll");
    if (atl == nullptr) return false;
    hosting.winInit = zq::procAddress<AtlAxWinInitFunction>(atl, "AtlAxWinInit");
    hosting.getControl = zq::procAddress<AtlAxGetControlFunction>(atl, "AtlAxGetControl");
    hosting.attachControl = zq::procAddress<AtlAxAttachControlFunction>(atl, "AtlAxAttachControl");
    return hosting.winInit != nullptr && hosting.getControl != nullptr && hosting.attachControl != nullptr;
}

}  // namespace zq::controlhost
