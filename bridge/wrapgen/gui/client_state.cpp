#include "client_state.h"

#include <utility>

namespace wrapgenui {

namespace {

std::mutex& processStateLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

ClientState::ClientState()
    : processOptions_(wrapgen::OptionValues::defaults(wrapgen::OptionHome::Process)),
      libraries_(wrapgen::NewTypelibRegistryContents()) {}

ClientScope::ClientScope(ClientState& state) : lock_(processStateLock()), state_(state) { exchange(); }

ClientScope::~ClientScope() { exchange(); }

void ClientScope::exchange() {
    std::swap(wrapgen::processOptions(), state_.processOptions_);
    wrapgen::SwapTypelibRegistry(*state_.libraries_);
}

}  // namespace wrapgenui
