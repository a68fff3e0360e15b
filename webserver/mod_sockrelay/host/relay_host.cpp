/*
 * Loads the relay library at run time, fetches its interface table and calls its open, message and
 * close callbacks as a web server would. Load must have succeeded before Open, because the table
 * pointer is null until then. Texts come back through Send, which finds its object by a pointer
 * stored in the raw context bytes. Each connection's mutex guards its texts and count, so one
 * thread can wait while another delivers.
 */
#include "relay_host.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sockrelay::host {

namespace {
// With 8-byte pointers the send function fills bytes 36 to 43, so 48 is the next aligned offset
// clear of it.
constexpr std::size_t kSelfOffset = 48;
}

HostConnection::HostConnection(bool keepTexts) : keepTexts_(keepTexts) {
    const HostSendFunction send = &HostConnection::Send;
    HostConnection* self = this;
    // Copied bytewise because offset 36 is not a multiple of 8, so a direct 8-byte pointer store
    // would be misaligned.
    std::memcpy(context_ + kHostSendOffset, &send, sizeof send);
    std::memcpy(context_ + kSelfOffset, &self, sizeof self);
}

int ZQ_RELAY_CALL HostConnection::Send(void* context, int, const char* text, int length) {
    HostConnection* self = nullptr;
    std::memcpy(&self, static_cast<unsigned char*>(context) + kSelfOffset, sizeof self);
    {
        std::lock_guard lock(self->mutex_);
        if (self->keepTexts_) self->received_.emplace_back(text, static_cast<std::size_t>(length));
        // Counted even when the text is dropped, so WaitForMessages works in both modes.
        ++self->arrivals_;
    }
    self->arrived_.notify_all();
    return length;
}

std::vector<std::string> HostConnection::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

bool HostConnection::WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return arrivals_ >= count; });
}

std::size_t HostConnection::Arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

RelayHost::~RelayHost() {
    // The relay lives as long as the process: the library stays loaded.
}

bool RelayHost::Load(const std::string& library, const std::string& modulePath, std::string& error) {
#ifdef _WIN32
    module_ = LoadLibraryA(library.c_str());
    auto init = module_ ? reinterpret_cast<InitFunction>(
                              reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), kInitExport)))
                        : nullptr;
    if (!module_) error = "LoadLibrary failed: " + std::to_string(GetLastError());
#else
    module_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto init = module_ ? reinterpret_cast<InitFunction>(dlsym(module_, kInitExport)) : nullptr;
    if (!module_) error = dlerror();
#endif
    if (module_ && !init) error = std::string("no export ") + kInitExport;
    if (!init) return false;
    table_ = init();
    modulePath_.assign(modulePath.begin(), modulePath.end());
    modulePath_.push_back('\0');
    // The table keeps this raw pointer, so modulePath_ must stay unchanged afterwards; the first
    // open reads it.
    table_->modulePath = modulePath_.data();
    return true;
}

HostConnection* RelayHost::Open(bool keepTexts) {
    auto connection = std::make_unique<HostConnection>(keepTexts);
    // Called without the mutex, since the first open can sleep.
    connection->handle = table_->onOpen(connection->Context(), nullptr);
    std::lock_guard lock(mutex_);
    connections_.push_back(std::move(connection));
    return connections_.back().get();
}

void RelayHost::Message(HostConnection* connection, std::string_view text) {
    table_->onMessage(connection->handle, nullptr, nullptr, text.data(), static_cast<int>(text.size()));
}

void RelayHost::Close(HostConnection* connection) {
    // The context stays: a delivery may still be on its way to it.
    table_->onClose(connection->handle, nullptr);
}

}  // namespace sockrelay::host
