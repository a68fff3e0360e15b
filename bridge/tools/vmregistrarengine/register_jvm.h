// The JVM registration engine of the dialog program: registers, re-registers (rewriting
// the values of the other modes) and unregisters one JVM in the bridge tree, and builds
// the registry-script export of a JVM. Every error is thrown as CRegisterJvmException.
#pragma once

#include <windows.h>
#include <zq/messages.h>

#include <functional>
#include <string>
#include <vector>

namespace vmregistrar {

class CRegisterJvmException {
public:
    explicit CRegisterJvmException(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

struct EngineEnvironment {
    HMODULE texts = nullptr;                                                // the language resource library
    std::function<HMODULE(const char*)> loadLibrary = [](const char* n) { return LoadLibraryA(n); };
    std::function<void(const std::string& text, UINT captionId)> warn;     // a message box
    std::function<void(const std::string&)> write;                          // standard output (nobody sees it)
};

class CRegisterJvm {
public:
    explicit CRegisterJvm(EngineEnvironment& env) : env_(env) {}

    // args[0] is the caller's name; the rest chooses unregistration, in-process, native or
    // DCOM registration.
    void Register(const std::vector<std::string>& args, bool java2);
    void UnregisterJvm(const std::string& name);
    std::string ExportJvmRegScript(const std::string& name);
    void ValidateJvmName(const std::string& name);

    std::string message(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) const;

private:
    [[noreturn]] void fail(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) const;
    void registerBridgeServer();
    void dcom(const std::vector<std::string>& args);
    void native(const std::vector<std::string>& args);
    void inproc(const std::vector<std::string>& args, bool java2);
    void registerJvmProgId(const std::string& name);

    EngineEnvironment& env_;
};

}  // namespace vmregistrar
