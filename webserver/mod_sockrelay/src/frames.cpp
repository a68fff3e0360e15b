#include "frames.h"

#include <apr_strings.h>

#include <cstring>

#include "apr_owners.h"

namespace sockrelay {

namespace {

// "<N>;<payload>" in a pool of the frame's own.
QueuedFrame* BuildFrame(apr_pool_t* parent, int type, std::string_view id, const char* text, std::size_t textLength,
                        bool withText) {
    UniquePool pool = makePool(parent);
    if (!pool) return nullptr;
    std::string payload = std::to_string(type) + ";" + std::string(id);
    if (withText) {
        payload += ';';
        payload.append(text, textLength);
    }
    const std::string frame = std::to_string(payload.size()) + ";" + payload;
    auto* record = static_cast<QueuedFrame*>(apr_palloc(pool.get(), sizeof(QueuedFrame)));
    record->type = type;
    record->text = apr_pstrmemdup(pool.get(), frame.data(), frame.size());
    record->length = frame.size();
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
        if (value > limit) return false;
    }
    return true;
}

// The field at the front of rest after any run of ";", up to the next ";".
std::string_view TakeField(std::string_view& rest, bool& separatorFollows) {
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
    return BuildFrame(parent, kDataFrame, id, data, data ? length : 0, true);
}

QueuedFrame* BuildCloseFrame(apr_pool_t* parent, std::string_view id) {
    return BuildFrame(parent, kCloseFrame, id, nullptr, 0, false);
}

void FreeFrame(QueuedFrame* frame) {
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
    if (rest.size() - separator - 1 < length) return Step::Incomplete;
    frame = ParseFramePayload(rest.substr(separator + 1, length));
    used = separator + 1 + length;
    return Step::Frame;
}

bool FrameReader::Feed(const char* data, std::size_t length, const Sink& deliver) {
    if (broken_) return false;
    // Parse straight from the chunk when nothing is left over from the last one.
    std::string_view rest;
    if (pending_.empty()) {
        rest = std::string_view(data, length);
    } else {
        pending_.append(data, length);
        rest = pending_;
    }
    for (;;) {
        if (rest.empty()) break;
        std::size_t used = 0;
        ReceivedFrame frame;
        const Step step = Next(rest, used, frame);
        if (step == Step::Malformed) {
            broken_ = true;
            pending_.clear();
            return false;
        }
        if (step == Step::Incomplete) break;
        if (frame.hasText) deliver(frame);
        rest.remove_prefix(used);
    }
    pending_ = std::string(rest);
    return true;
}

}  // namespace sockrelay
