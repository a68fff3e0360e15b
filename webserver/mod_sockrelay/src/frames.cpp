/*
 * Builds the outgoing frames and cuts the incoming byte stream back into frames. Feed first
 * completes a frame left in pending_, then parses the rest of the chunk in place and stores the
 * unfinished tail for the next call. Parse repeats Next, which checks the length field and splits
 * the payload, and hands frames with a text to the sink. A malformed length sets broken_ for good,
 * since frame boundaries are known only from the lengths. The reader takes no lock, so calls to
 * one reader must not overlap.
 */
#include "frames.h"

#include <algorithm>
#include <cstring>

#include "apr_owners.h"

namespace sockrelay {

namespace {

// "<N>;<type>;<id>[;<text>]" written once into a pool of the frame's own.
QueuedFrame* BuildFrame(apr_pool_t* parent, int type, std::string_view id, const char* text, std::size_t textLength,
                        bool withText) {
    UniquePool pool = makePool(parent);
    if (!pool) return nullptr;
    const std::string head = std::to_string(type) + ";" + std::string(id) + (withText ? ";" : "");
    // The length counts type, identifier, separators and text, but not its own digits or the ";"
    // after them. Type 2, id "abcdefgh" and text "hi" give 11 + 2 = 13, so "13;2;abcdefgh;hi" with
    // a total of 16.
    const std::string length = std::to_string(head.size() + textLength) + ";";
    const std::size_t total = length.size() + head.size() + textLength;
    auto* record = static_cast<QueuedFrame*>(apr_palloc(pool.get(), sizeof(QueuedFrame)));
    char* out = static_cast<char*>(apr_palloc(pool.get(), total + 1));
    std::memcpy(out, length.data(), length.size());
    std::memcpy(out + length.size(), head.data(), head.size());
    if (textLength) std::memcpy(out + length.size() + head.size(), text, textLength);
    out[total] = '\0';
    record->type = type;
    record->text = out;
    record->length = total;
    // Until this release an early exit would free the pool; from here on the holder must call
    // FreeFrame.
    record->pool = pool.release();
    return record;
}

// A length field: decimal digits only, nothing else.
bool ParseLength(std::string_view digits, std::size_t limit, std::size_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
        // Checked after each digit, so a long number stops early: with a limit of 100, "1234"
        // fails at 123.
        if (value > limit) return false;
    }
    return true;
}

// The field at the front of rest after any run of ";", up to the next ";".
std::string_view TakeField(std::string_view& rest, bool& separatorFollows) {
    // Leading separators are skipped, so ";;2;ab" yields "2" and leaves "ab".
    const std::size_t start = rest.find_first_not_of(';');
    if (start == std::string_view::npos) {
        rest = {};
        separatorFollows = false;
        return {};
    }
    rest.remove_prefix(start);
    const std::size_t end = rest.find(';');
    std::string_view field = rest.substr(0, end);
    separatorFollows = end != std::string_view::npos;
    rest = separatorFollows ? rest.substr(end + 1) : std::string_view{};
    return field;
}

// Longest length field accepted before its ";": enough digits for any limit a size_t holds.
constexpr std::size_t kMaxLengthDigits = 20;

}  // namespace

QueuedFrame* BuildOpenFrame(apr_pool_t* parent, std::string_view id) {
    return BuildFrame(parent, kOpenFrame, id, nullptr, 0, false);
}

QueuedFrame* BuildDataFrame(apr_pool_t* parent, std::string_view id, const char* data, std::size_t length) {
    const void* zero = data ? std::memchr(data, 0, length) : nullptr;
    if (zero) length = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
    // Null data still makes a data frame, with an empty text after the identifier's ";".
    return BuildFrame(parent, kDataFrame, id, data, data ? length : 0, true);
}

QueuedFrame* BuildCloseFrame(apr_pool_t* parent, std::string_view id) {
    return BuildFrame(parent, kCloseFrame, id, nullptr, 0, false);
}

void FreeFrame(QueuedFrame* frame) {
    // The record lies in the pool it names, so it is gone after this call.
    if (frame) apr_pool_destroy(frame->pool);
}

ReceivedFrame ParseFramePayload(std::string_view payload) {
    ReceivedFrame frame;
    bool more = false;
    frame.type = TakeField(payload, more);
    if (!more) return frame;
    frame.id = TakeField(payload, more);
    // The text is the rest of the payload as it is: a ";" inside it belongs to the text.
    frame.hasText = more && !frame.id.empty();
    // "2;abcdefgh;a;b" gives the text "a;b", while "4;abcdefgh" ends without a separator and has
    // no text.
    if (frame.hasText) frame.text = payload.substr(0, payload.find('\0'));
    return frame;
}

FrameReader::Step FrameReader::Next(std::string_view rest, std::size_t& used, ReceivedFrame& frame) const {
    const std::size_t separator = rest.substr(0, kMaxLengthDigits + 1).find(';');
    if (separator == std::string_view::npos) {
        // Digits still arriving are fine; anything else cannot start a frame.
        if (rest.size() > kMaxLengthDigits || rest.find_first_not_of("0123456789") != std::string_view::npos)
            return Step::Malformed;
        return Step::Incomplete;
    }
    std::size_t length = 0;
    if (!ParseLength(rest.substr(0, separator), maxPayload_, length)) return Step::Malformed;
    // Subtracting from the size, rather than adding to the length, cannot overflow. On Incomplete,
    // used and frame stay untouched.
    if (rest.size() - separator - 1 < length) return Step::Incomplete;
    frame = ParseFramePayload(rest.substr(separator + 1, length));
    used = separator + 1 + length;
    return Step::Frame;
}

std::size_t FrameReader::Missing() const {
    const std::size_t separator = pending_.find(';');
    if (separator == std::string::npos || separator > kMaxLengthDigits) return kMaxLengthDigits + 1;
    std::size_t length = 0;
    if (!ParseLength(std::string_view(pending_).substr(0, separator), maxPayload_, length)) return 0;
    // With "13;2;ab" pending, the whole frame is 2 + 1 + 13 = 16 bytes, of which 7 are here, so 9
    // are missing.
    const std::size_t whole = separator + 1 + length;
    return whole > pending_.size() ? whole - pending_.size() : 0;
}

bool FrameReader::Parse(char* start, std::size_t length, std::size_t& at, const Sink& deliver) {
    while (at < length) {
        std::size_t used = 0;
        ReceivedFrame frame;
        const Step step = Next(std::string_view(start + at, length - at), used, frame);
        if (step == Step::Malformed) {
            broken_ = true;
            pending_.clear();
            return false;
        }
        if (step == Step::Incomplete) break;
        if (frame.hasText) {
            // Both buffers have a byte after their end: the text goes out zero-terminated in place.
            char* end = start + (frame.text.data() - start) + frame.text.size();
            // This byte may be the first length digit of the next frame, so it must be put back
            // before parsing goes on.
            const char kept = *end;
            *end = '\0';
            deliver(frame);
            *end = kept;
        }
        at += used;
    }
    return true;
}

bool FrameReader::Feed(char* data, std::size_t length, const Sink& deliver) {
    if (broken_) return false;
    // A frame begun in an earlier chunk takes from this one only the bytes it lacks.
    while (!pending_.empty() && length > 0) {
        // At least one byte is taken, so the loop always advances even when Missing returns 0.
        const std::size_t take = std::min(length, std::max<std::size_t>(Missing(), 1));
        pending_.append(data, take);
        data += take;
        length -= take;
        std::size_t at = 0;
        if (!Parse(pending_.data(), pending_.size(), at, deliver)) return false;
        // The views given to the sink point into this buffer or the caller's data, so a sink must
        // copy what it wants to keep.
        pending_.erase(0, at);
    }
    std::size_t at = 0;
    if (!Parse(data, length, at, deliver)) return false;
    pending_.append(data + at, length - at);
    return true;
}

}  // namespace sockrelay
