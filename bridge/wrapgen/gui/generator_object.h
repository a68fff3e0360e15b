// Wrapgen.Generator: one generator per object, with its own options and type-library list
// (ClientState), its events fired to the sinks of two connection points, and its own
// instance of the main dialog, shown on request.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <zq/com_ptr.h>

#include <memory>
#include <string>
#include <vector>

#include "client_state.h"
#include "com_ids.h"
#include "connection_point.h"
#include "server_lifetime.h"
#include "wrapgen/options.h"

namespace wrapgenui {

class DialogSession;

class GeneratorObject : public zq::com::Object<IGenerator, IConnectionPointContainer, IProvideClassInfo>,
                        public wrapgen::COutputEvents {
public:
    GeneratorObject();

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    STDMETHODIMP SetOption(LONG id, VARIANT value) override;
    STDMETHODIMP Generate(BSTR typeLib, BSTR package, BSTR outputDir) override;
    STDMETHODIMP AddTypelibPackage(BSTR typeLib, BSTR package) override;
    STDMETHODIMP Reserved1() override { return S_OK; }
    STDMETHODIMP ShowDialog(LONG show) override;
    STDMETHODIMP RunDialog() override;
    STDMETHODIMP Reserved2() override { return S_OK; }
    STDMETHODIMP SetWriteToDisk(LONG toDisk) override;
    STDMETHODIMP AddExternalTypelib(BSTR typeLib, BSTR package, BSTR outputDir) override;

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    STDMETHODIMP GetClassInfo(ITypeInfo** info) override;

protected:
    ~GeneratorObject() override;

private:
    struct Event {
        bool code;  // DCodeGeneratedEvents, else DWrapGenEvents
        signed char kind;
        std::string first, second;
    };

    // Runs work with the client's state swapped in; any failure is 0x80010105. The events
    // the work raised are fired afterwards, in order, outside the lock: a sink that calls
    // back or a client that went away holds up no other client.
    template <typename Work>
    HRESULT call(Work work);

    void Message(signed char kind, std::string text, std::string detail) override;
    void CodeGenerated(std::string fileName, std::string text) override;

    ServerReference process_;
    ClientState state_;
    std::unique_ptr<wrapgen::CProxyGenerator> generator_;
    std::vector<Event> raised_;  // only under the client scope
    zq::ComPtr<ConnectionPoint> messages_, code_;
    std::unique_ptr<DialogSession> dialog_;
};

// The type information of this server, from the type library the program carries.
ITypeInfo* ServerTypeInfo(REFGUID id);

}  // namespace wrapgenui
