// One security context of an authentication.
#pragma once

#include <windows.h>
#include <security.h>

#include <memory>

namespace authshim {

// Owner of a context handle of the package. The handle lives on the heap: Java keeps its
// address between the two calls. The context itself is deleted only once a call has made one.
class SecurityContext {
public:
    explicit SecurityContext(PSecurityFunctionTableA table) : table_(table) {}
    SecurityContext(const SecurityContext&) = delete;
    SecurityContext& operator=(const SecurityContext&) = delete;
    ~SecurityContext() {
        if (made_) table_->DeleteSecurityContext(handle_.get());
    }

    CtxtHandle* handle() const { return handle_.get(); }
    // The call given handle() as its new context succeeded: there is a context to delete.
    void made() { made_ = true; }

private:
    PSecurityFunctionTableA table_;
    std::unique_ptr<CtxtHandle> handle_ = std::make_unique<CtxtHandle>();
    bool made_ = false;
};

}  // namespace authshim
