// A request built from the public header alone, with every call recorded: for driving tag
// libraries without a JVM. Its first data word is a JNI environment, as in the bridge's.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_jni.h"
#include "zqx.h"
#include "zqx_impl.h"

namespace zq_test {

// A null pointer becomes the text "NULL", because building a std::string from null is undefined.
// The log and the maps can then hold null arguments, but a real string "NULL" looks the same as a
// null.
inline std::string shown(const char* text) { return text == nullptr ? "NULL" : text; }

// Indexes count from 1, as in the interface's other calls here: the first string added is number
// 1.
class FakeStringSet final : public CZQXStringSet {
public:
    ZQX_IMPLEMENTS_DESTRUCTOR(FakeStringSet)
    int AddString(const char* s) override {
        strings.push_back(shown(s));
        // The new count is also the 1-based index of the string just added.
        return GetCount();
    }
    int GetCount() override { return static_cast<int>(strings.size()); }
    // Index 0 or one past the count makes at() throw std::out_of_range. The pointer refers to the
    // stored string, so a later AddString can invalidate it when the vector grows.
    const char* GetString(int i) override { return strings.at(static_cast<size_t>(i - 1)).c_str(); }
    int GetIndexForString(const char*) override { return -1; }
    std::vector<std::string> strings;
};

// Logs into its request's log rather than one of its own, so calls on the request and on its
// queries form one sequence. The log is borrowed and must outlive the query.
class FakeQuery final : public CZQXQuery {
public:
    FakeQuery(std::vector<std::string>* log, std::string name, std::vector<std::string> columns)
        : log_(log), name(std::move(name)), columns(std::move(columns)) {}
    ZQX_IMPLEMENTS_DESTRUCTOR(FakeQuery)
    const char* GetName() override { return note("GetName"), name.c_str(); }
    // The comma operator logs the call first and then yields the value; the other one-line methods
    // follow the same pattern.
    int GetRowCount() override { return note("GetRowCount"), static_cast<int>(rows.size()); }
    CZQXStringSet* GetColumns() override { return note("GetColumns"), nullptr; }
    const char* GetData(int row, int column) override {
        note("GetData " + std::to_string(row) + "," + std::to_string(column));
        // Stored cells are not read back through the interface: tests look at rows directly.
        return "";
    }
    int AddRow() override {
        // The row starts with one empty string per column, so a cell never set reads as "". The
        // returned size is the new row's 1-based number.
        rows.emplace_back(columns.size());
        return note("AddRow"), static_cast<int>(rows.size());
    }
    void SetData(int row, int column, const char* value) override {
        order += std::to_string(column);
        // Row and column count from 1; at() throws std::out_of_range for 0 or for a row that
        // AddRow has not made.
        rows.at(static_cast<size_t>(row - 1)).at(static_cast<size_t>(column - 1)) = shown(value);
        note("SetData " + std::to_string(row) + "," + std::to_string(column) + "," + shown(value));
    }
    void SetQueryString(const char* text) override { note("SetQueryString " + shown(text)); }
    void SetTotalTime(unsigned int time) override { note("SetTotalTime " + std::to_string(time)); }

    std::vector<std::string>* log_;
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::string order;  // the columns set, in order

private:
    void note(const std::string& call) { log_->push_back(call); }
};

// Counts its own destruction in an int that belongs to the test, so the count can still be read
// once the object is gone.
class FakeException final : public CZQXException {
public:
    explicit FakeException(int* destroyed) : destroyed_(destroyed) {}
    ~FakeException() { ++*destroyed_; }
    ZQX_IMPLEMENTS_DESTRUCTOR(FakeException)
    const char* GetError() override { return "error"; }
    const char* GetDiagnostics() override { return "diagnostics"; }

private:
    int* destroyed_;
};

// Plays the server's side of a tag call: a test fills attributes, hands the request to a tag
// library, then inspects log, output, variables and queries. Objects it hands out stay valid until
// the request itself is destroyed.
class FakeRequest final : public CZQXRequest {
    JNIEnv* env_;  // the first data member, where the helpers look

public:
    explicit FakeRequest(JNIEnv* env) : env_(env) {}
    ZQX_IMPLEMENTS_DESTRUCTOR(FakeRequest)

    FakeRequest& attribute(const std::string& name, const std::string& value) {
        // Setting a name again replaces its value; returning the request lets calls be chained.
        attributes[name] = value;
        return *this;
    }

    bool AttributeExists(const char* name) override {
        note("AttributeExists " + shown(name));
        return attributes.count(shown(name)) != 0;
    }
    const char* GetAttribute(const char* name) override {
        note("GetAttribute " + shown(name));
        auto it = attributes.find(shown(name));
        // Null means absent, which differs from an attribute set to "". Names match
        // case-sensitively.
        return it != attributes.end() ? it->second.c_str() : nullptr;
    }
    CZQXStringSet* GetAttributeList() override {
        note("GetAttributeList");
        auto* set = keep(std::make_unique<FakeStringSet>());
        // Names come out in the map's sorted order, not in the order they were set.
        for (auto& a : attributes) set->strings.push_back(a.first);
        return set;
    }
    CZQXQuery* GetQuery() override {
        note("GetQuery");
        // A new query on each call, with one column and no rows. It is logged but not added to
        // queries, which holds only what AddQuery made.
        return keep(std::make_unique<FakeQuery>(&log, "given", std::vector<std::string>{"C"}));
    }
    const char* GetSetting(const char* name) override { return note("GetSetting " + shown(name)), "setting"; }
    void Write(const char* text) override {
        note("Write " + shown(text));
        output += shown(text);
    }
    void SetVariable(const char* name, const char* value) override {
        note("SetVariable " + shown(name) + "=" + shown(value));
        variables[shown(name)] = shown(value);
    }
    CZQXQuery* AddQuery(const char* name, CZQXStringSet* columns) override {
        note("AddQuery " + shown(name));
        // The cast needs a set made by this header, such as the one from CreateStringSet. Its
        // strings are copied, so later changes to the set do not reach the query.
        auto* query = keep(std::make_unique<FakeQuery>(&log, shown(name), static_cast<FakeStringSet*>(columns)->strings));
        queries.push_back(query);
        return query;
    }
    bool Debug() override { return note("Debug"), true; }
    void WriteDebug(const char* text) override { note("WriteDebug " + shown(text)); }
    CZQXStringSet* CreateStringSet() override { return note("CreateStringSet"), keep(std::make_unique<FakeStringSet>()); }
    void ThrowException(const char* error, const char*) override {
        note("ThrowException " + shown(error));
        // The thrown pointer is null: a handler for CZQXException* catches it but must not
        // dereference it. The error text survives only in the log.
        throw static_cast<CZQXException*>(nullptr);
    }
    // Not logged, unlike ThrowException.
    void ReThrowException(CZQXException* e) override { throw e; }
    void SetCustomData(void* data) override {
        note("SetCustomData");
        custom_ = data;
    }
    void* GetCustomData() override { return note("GetCustomData"), custom_; }

    std::map<std::string, std::string> attributes;
    std::map<std::string, std::string> variables;
    // Borrowed pointers in creation order; owned_ keeps the objects alive.
    std::vector<FakeQuery*> queries;
    std::vector<std::string> log;
    std::string output;

private:
    // Takes ownership and returns a plain pointer for the caller. The deleter remembers T, so one
    // vector of shared_ptr<void> can hold sets and queries and still destroy each as its own type.
    template <typename T>
    T* keep(std::unique_ptr<T> object) {
        T* raw = object.get();
        owned_.push_back(std::shared_ptr<void>(object.release(), [](void* p) { zqxDestroy(static_cast<T*>(p)); }));
        return raw;
    }
    void note(const std::string& call) { log.push_back(call); }

    void* custom_ = nullptr;
    // Declared last and so destroyed first, while the log that the queries point to still exists.
    std::vector<std::shared_ptr<void>> owned_;
};

}  // namespace zq_test
