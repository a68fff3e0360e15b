// What one client of the generator owns: the option values the type-library model reads from
// the process and the list of named type libraries. The generator keeps both process-wide;
// each client's call swaps its own set in under one lock, so clients never see or reset
// each other's, and one generation runs at a time.
#pragma once

#include <memory>
#include <mutex>

#include "wrapgen/options.h"
#include "wrapgen/typelib_registry.h"

namespace wrapgenui {

class ClientState {
public:
    ClientState();

private:
    friend class ClientScope;
    wrapgen::OptionValues processOptions_;
    std::shared_ptr<wrapgen::TypelibRegistryContents> libraries_;
};

// While it lives, the client's state is the process's; other clients wait.
class ClientScope {
public:
    explicit ClientScope(ClientState& state);
    ~ClientScope();
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;

private:
    void exchange();
    std::unique_lock<std::mutex> lock_;
    ClientState& state_;
};

}  // namespace wrapgenui
