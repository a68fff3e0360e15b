// A JVM object in C++: answers IBraxoniaJvm2 with scripted results, counts what it is
// asked, and aggregates the free-threaded marshaler so the Global Interface Table hands
// it out as itself in the test process.
#pragma once

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "jvm_interfaces.h"

// IDispatch of an object that describes and answers nothing by name.
template <typename I>
class NoDispatch : public I {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

// The Java object a JVM object creates: an IDispatch that counts its references.
class FakeJavaObject final : public NoDispatch<IDispatch> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    std::atomic<ULONG> refs{1};
};

class FakeJvm final : public NoDispatch<braxmk::IBraxoniaJvm2> {
public:
    // What newInstance answers: a result code and whether an object comes with it.
    struct Answer {
        HRESULT hr = S_OK;
        bool object = true;
    };

    FakeJvm() { CoCreateFreeThreadedMarshaler(static_cast<IUnknown*>(this), &marshaler_); }
    ~FakeJvm() {
        if (marshaler_ != nullptr) marshaler_->Release();
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == braxmk::IID_IBraxoniaJvm2) {
            *object = static_cast<braxmk::IBraxoniaJvm2*>(this);
        } else if (riid == braxmk::IID_IBraxoniaDetach) {
            ++detachRequests;
            return E_NOINTERFACE;
        } else if (riid == IID_IMarshal && marshaler_ != nullptr) {
            return marshaler_->QueryInterface(riid, object);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the test's stack

    STDMETHODIMP newInstance(BSTR jvmId, BSTR javaClass, IDispatch** res) override {
        Answer answer;
        {
            std::lock_guard<std::mutex> guard(lock_);
            created.push_back(text(jvmId) + "|" + text(javaClass));
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
        }
        *res = answer.object ? new FakeJavaObject() : nullptr;
        return answer.hr;
    }
    STDMETHODIMP getRef(BSTR jvmId, BSTR dllPath, BSTR versionStr, long dllHandle,
                        braxmk::IBraxoniaJvm2** res) override {
        refRequests.push_back(text(jvmId) + "|" + text(versionStr));
        *res = nullptr;
        if (FAILED(getRefResult)) return getRefResult;
        *res = this;
        AddRef();
        return S_OK;
    }

    static std::string text(BSTR s) {
        std::string out;
        for (UINT i = 0; i < SysStringLen(s); ++i) out += static_cast<char>(s[i]);
        return out;
    }

    std::atomic<ULONG> refs{1};
    std::atomic<int> detachRequests{0};
    std::deque<Answer> answers;       // then S_OK with an object
    std::vector<std::string> created;  // "jvm|class" of each newInstance
    std::vector<std::string> refRequests;
    HRESULT getRefResult = S_OK;

private:
    std::mutex lock_;
    IUnknown* marshaler_ = nullptr;
};
