// The text frames on the TCP connections to the server: "<N>;<payload>", payload
// "1;<id>", "2;<id>;<text>" or "4;<id>".
#pragma once

#include <apr_pools.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sockrelay {

enum FrameType { kOpenFrame = 1, kDataFrame = 2, kCloseFrame = 4 };

// A frame waiting to be sent. The record and its text live in the frame's own pool; whoever
// holds the record last destroys that pool.
struct QueuedFrame {
    int type;
    char* text;
    std::size_t length;
    apr_pool_t* pool;
};

// Nothing when APR cannot give the frame a pool. Text is taken up to its first zero byte.
QueuedFrame* BuildOpenFrame(apr_pool_t* parent, std::string_view id);
QueuedFrame* BuildDataFrame(apr_pool_t* parent, std::string_view id, const char* data, std::size_t length);
QueuedFrame* BuildCloseFrame(apr_pool_t* parent, std::string_view id);
void FreeFrame(QueuedFrame* frame);

// One frame received from the server. The text is everything after the identifier's ";"
// up to the end of the payload or its first zero byte, ";" included.
struct ReceivedFrame {
    std::string_view type;
    std::string_view id;
    std::string_view text;
    bool hasText = false;
};

ReceivedFrame ParseFramePayload(std::string_view payload);

// Reassembles the server's byte stream into frames across reads. A length that is empty,
// not decimal digits or above the limit makes the stream unusable: Feed then returns false
// and delivers nothing more. Feed needs one writable byte after data[length - 1]; each
// delivered text is zero-terminated while the sink runs.
class FrameReader {
public:
    using Sink = std::function<void(const ReceivedFrame&)>;
    explicit FrameReader(std::size_t maxPayload) : maxPayload_(maxPayload) {}
    bool Feed(char* data, std::size_t length, const Sink& deliver);
    std::size_t Pending() const { return pending_.size(); }

private:
    enum class Step { Frame, Incomplete, Malformed };
    Step Next(std::string_view rest, std::size_t& used, ReceivedFrame& frame) const;
    // Delivers the complete frames of start[at, length), moving at past them.
    bool Parse(char* start, std::size_t length, std::size_t& at, const Sink& deliver);
    // Bytes the frame begun in pending_ still lacks (a guess while its length is incomplete).
    std::size_t Missing() const;

    std::size_t maxPayload_;
    std::string pending_;
    bool broken_ = false;
};

}  // namespace sockrelay
