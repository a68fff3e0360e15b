// The generator's event sink; every front end derives its own. The base does nothing.
#pragma once

#include <string>

namespace wrapgen {

class COutputEvents {
public:
    virtual void Step() {}
    virtual void SetRange(long /*count*/) {}
    virtual void Message(signed char /*kind*/, std::string /*text*/, std::string /*detail*/) {}
    virtual void CodeGenerated(std::string /*fileName*/, std::string /*text*/) {}
    virtual ~COutputEvents() = default;
};

}  // namespace wrapgen
