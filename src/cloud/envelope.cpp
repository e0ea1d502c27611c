/*
 * Reads the JSON replies of the cloud service strictly and words each fault with the line and
 * column where it lies. The body runs through nlohmann's event reader by way of an iterator that
 * counts bytes, while a handler builds the value and notes where each top-level member and each
 * member of "data" ended. The envelope reader walks those notes in body order, which lets it see
 * repeated keys that the finished JSON object no longer shows. A caller that expects a record in
 * "data" passes its shape and a reader, which takes typed fields through RecordView.
 */
#include "cloud/envelope.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "core/remote_json.h"
#include "core/result.h"

namespace brivanta::cloud {

namespace {

// "{what} at line L column C" for a byte offset into the body (column counts bytes since the
// line's start, so an empty body is line 1 column 0).
std::string at(std::string_view what, std::string_view body, size_t offset) {
    // The JSON reader can report one byte past the end for a body that stops early, so the offset
    // is clamped before it is used.
    offset = std::min(offset, body.size());
    size_t line = 1 + static_cast<size_t>(std::count(body.begin(), body.begin() + static_cast<long>(offset), '\n'));
    size_t line_start = body.rfind('\n', offset == 0 ? std::string_view::npos : offset - 1);
    size_t column = line_start == std::string_view::npos || offset == 0 ? offset : offset - line_start - 1;
    return std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string type_fault(const json& value, std::string_view expected) {
    return "invalid type: " + json_kind(value) + ", expected " + std::string(expected);
}

// A char iterator that counts the bytes the JSON reader has taken, so the handler knows where
// each value ended.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    // A pointer, not a number, because the reader copies the iterator: all copies must advance the
    // one counter that Builder reads.
    size_t* count = nullptr;

    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        ++p;
        ++*count;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    // Only the position is compared, which is enough to recognise the end of the body.
    bool operator==(const CountingIterator& o) const { return p == o.p; }
    bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

// Builds the value and notes where the members of the top object, and of the object under its
// "data" key, ended.
class Builder {
public:
    explicit Builder(const size_t* count, std::string_view body) : count_(count), body_(body) {}

    json root;
    // Set once the top value is complete; a parse error after that can only concern what follows
    // it.
    bool root_done = false;
    size_t root_end = 0;
    // One entry for each member in body order, repeats included. For {"data":{"x":true}}
    // data_members holds x ending at 17, top_members holds data ending at 18, and root_end is 19.
    std::vector<MemberPosition> top_members;
    std::vector<MemberPosition> data_members;
    std::optional<std::string> error;

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return put(json(v)); }
    bool string(std::string& v) { return put(json(std::move(v))); }
    bool binary(json::binary_t& v) { return put(json(std::move(v))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool key(std::string& k) {
        keys_.back() = k;
        // Creates the member as null, or finds the existing one when the key repeats, so a later
        // value overwrites an earlier one in the tree while both leave an entry in the position
        // lists.
        slot_ = &(*stack_.back())[k];
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Turns the reader's failure into one text with a position. The order of the cases matters: a
    // complete root is tested first, then the end of the body, and only then the reader's own
    // message.
    bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& ex) {
        std::string what;
        if (root_done) {
            what = "trailing characters";
        } else if (position > body_.size()) {  // the reader counts the end of input as a byte read
            what = stack_.empty() ? "EOF while parsing a value"
                                  : stack_.back()->is_object() ? "EOF while parsing an object" : "EOF while parsing a list";
        } else if (ex.id == 406) {
            what = "number out of range";
        } else {
            // nlohmann's text without its prefix and without the input it quotes ("last read").
            what = ex.what();
            // The message has the form "prefix - reason; last read: 'input'". Cutting both ends
            // leaves the reason, so body text from the last token is not repeated in the error.
            auto dash = what.find(" - ");
            if (dash != std::string::npos) what.erase(0, dash + 3);
            std::string quoted = "; last read: '" + last_token + "'";
            auto q = what.find(quoted);
            if (q != std::string::npos) what.erase(q, quoted.size());
        }
        // `position` counts the byte the reader failed on, so the column points at it.
        error = at(what, body_, position);
        // False tells the reader to stop; error already holds the text that read_value returns.
        return false;
    }

private:
    bool put(json&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            root_done = true;
            root_end = *count_;
            return true;
        }
        json* top = stack_.back();
        // An array takes the value at its end, while an object takes it in the slot that key() has
        // just chosen.
        if (top->is_array())
            top->push_back(std::move(v));
        else
            *slot_ = std::move(v);
        value_done();
        return true;
    }

    bool open(json&& v) {
        // A container inside 128 others is refused where it opens, so no deeper value is
        // ever built (walking, copying or printing one would exhaust the stack).
        if (stack_.size() >= kMaxJsonDepth) {
            error = at("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", body_, *count_);
            return false;
        }
        // The stack must point at the value inside the tree, not at the argument. These pointers
        // stay valid because only the innermost open container changes, so an outer array cannot
        // grow and move its elements meanwhile.
        json* p;
        if (stack_.empty()) {
            root = std::move(v);
            p = &root;
        } else if (stack_.back()->is_array()) {
            stack_.back()->push_back(std::move(v));
            p = &stack_.back()->back();
        } else {
            *slot_ = std::move(v);
            p = slot_;
        }
        stack_.push_back(p);
        // An entry is added for arrays too, where it stays empty, so that keys_ and stack_ always
        // have the same length.
        keys_.emplace_back();
        return true;
    }

    bool close() {
        // The container leaves the stack before value_done runs, so its end is noted as a member
        // of its parent, not of itself.
        stack_.pop_back();
        keys_.pop_back();
        if (stack_.empty()) {
            root_done = true;
            root_end = *count_;
            return true;
        }
        value_done();
        return true;
    }

    // Depth 1 is a member of the top object and depth 2 one directly under "data". Deeper values
    // and array elements leave no entry.
    void value_done() {
        if (stack_.size() == 1 && stack_[0]->is_object()) {
            top_members.push_back({keys_[0], *count_});
        } else if (stack_.size() == 2 && stack_[0]->is_object() && keys_[0] == "data" && stack_[1]->is_object()) {
            data_members.push_back({keys_[1], *count_});
        }
    }

    const size_t* count_;
    std::string_view body_;
    std::vector<json*> stack_;
    std::vector<std::string> keys_;
    json* slot_ = nullptr;
};

// Reads one JSON value with only white space around it.
Status read_value(std::string_view body, Builder& builder, size_t& count) {
    // nlohmann skips a UTF-8 byte-order mark; a JSON body may not start with one.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") return fail(at("expected value", body, 1));
    // Both iterators and the Builder must share the same count, or the noted ends would be wrong.
    CountingIterator first{body.data(), &count};
    CountingIterator last{body.data() + body.size(), &count};
    // The last two arguments are strict, which refuses anything but white space after the value,
    // and ignore_comments, which is off, so comments are errors.
    bool ok = json::sax_parse(first, last, &builder, json::input_format_t::json, true, false);
    if (!ok) return fail(builder.error.value_or(at("invalid JSON", body, count)));
    return {};
}

// Other top-level keys are skipped by read_envelope, so they may hold any kind of value and may
// repeat.
bool is_envelope_key(std::string_view k) {
    return k == "success" || k == "message" || k == "data" || k == "last_check";
}

// shape and read are given together or both null. Without them "data" may be any kind of value;
// with them it must be an object or null, and read has to accept it.
Result<Envelope> read_envelope(std::string_view body, const RecordShape* shape, const DataReader* read) {
    size_t count = 0;
    Builder b(&count, body);
    BRV_CHECK(read_value(body, b, count));
    if (!b.root.is_object()) return fail(at(type_fault(b.root, "struct Envelope"), body, b.root_end));

    Envelope env;
    bool has_success = false;
    // The views point into the keys of b.top_members, which does not change during the loop.
    std::set<std::string_view> seen;
    for (const auto& m : b.top_members) {
        if (!is_envelope_key(m.key)) continue;
        // Tested before the value is looked at, so a second "data" is refused even when the first
        // was null.
        if (!seen.insert(m.key).second) return fail(at("duplicate field `" + m.key + "`", body, m.end));
        const json& v = b.root[m.key];
        if (m.key == "success") {
            if (!v.is_boolean()) return fail(at(type_fault(v, "a boolean"), body, m.end));
            env.success = v.get<bool>();
            has_success = true;
        } else if (m.key == "message") {
            if (!v.is_string()) return fail(at(type_fault(v, "a string"), body, m.end));
            env.message = v.get<std::string>();
        } else if (m.key == "data") {
            // A null leaves env.data empty, the same as a missing key.
            if (v.is_null()) continue;
            if (shape) {
                if (!v.is_object()) return fail(at(type_fault(v, "struct " + std::string(shape->name)), body, m.end));
                std::set<std::string_view> data_seen;
                for (const auto& d : b.data_members) {
                    // Only keys the shape names may not repeat; a repeated unknown key in the
                    // record is let through.
                    bool known = std::find(shape->keys.begin(), shape->keys.end(), d.key) != shape->keys.end();
                    if (known && !data_seen.insert(d.key).second)
                        return fail(at("duplicate field `" + d.key + "`", body, d.end));
                }
                RecordView view(v, b.data_members, m.end, body);
                // The view reads from b.root, so this has to come before the move below empties
                // that value.
                BRV_CHECK((*read)(view));
            }
            env.data = std::move(b.root[m.key]);
        } else if (m.key == "last_check") {
            if (!v.is_null()) env.last_check = std::move(b.root[m.key]);
        }
    }
    // A missing flag is an error of its own and is not read as success = false.
    if (!has_success) return fail(at("missing field `success`", body, b.root_end));
    return env;
}

}  // namespace

// These words end up in the "invalid type" messages. The number as written decides: 1 is "integer"
// and 1.0 is "floating point".
std::string json_kind(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "boolean";
        case json::value_t::string: return "string";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer";
        case json::value_t::number_float: return "floating point";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

// The pointer leads into the object the view was made over and is valid only as long as that
// object is.
const json* RecordView::find(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

// Points at the end of the named member, or at the end of the record when it has no such member.
std::string RecordView::fault(std::string_view what, std::string_view key) const {
    size_t offset = end_;
    for (const auto& m : members_)
        if (m.key == key) {
            offset = m.end;
            break;
        }
    return at(what, body_, offset);
}

// A missing key and an explicit null both give an empty optional; any other value that is not a
// string is a fault.
Result<std::optional<std::string>> RecordView::opt_text(std::string_view key) const {
    const json* v = find(key);
    if (!v || v->is_null()) return std::optional<std::string>{};
    if (!v->is_string()) return fail(fault(type_fault(*v, "a string"), key));
    return std::optional<std::string>(v->get<std::string>());
}

// Built on opt_text, so null is reported as a missing field, while an empty string is accepted.
Result<std::string> RecordView::text(std::string_view key) const {
    BRV_TRY(auto v, opt_text(key));
    if (!v) return fail(at("missing field `" + std::string(key) + "`", body_, end_));
    return std::move(*v);
}

Result<std::optional<int64_t>> RecordView::opt_i64(std::string_view key) const {
    const json* v = find(key);
    if (!v || v->is_null()) return std::optional<int64_t>{};
    // nlohmann stores a non-negative integer as unsigned, and is_number_integer is true for those
    // as well, so this test must come first. 9223372036854775807 passes and 9223372036854775808 is
    // refused instead of wrapping to a negative number.
    if (v->is_number_unsigned()) {
        if (v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            return fail(fault("invalid value: integer `" + v->dump() + "`, expected i64", key));
        return std::optional<int64_t>(static_cast<int64_t>(v->get<uint64_t>()));
    }
    if (v->is_number_integer()) return std::optional<int64_t>(v->get<int64_t>());
    return fail(fault(type_fault(*v, "i64"), key));
}

Result<std::optional<bool>> RecordView::opt_bool(std::string_view key) const {
    const json* v = find(key);
    if (!v || v->is_null()) return std::optional<bool>{};
    // Nothing is converted: 1 and "true" are faults.
    if (!v->is_boolean()) return fail(fault(type_fault(*v, "a boolean"), key));
    return std::optional<bool>(v->get<bool>());
}

// Unlike opt_text, only a missing key gives an empty optional; an explicit null fails with
// "invalid type: null, expected a string".
Result<std::optional<std::string>> RecordView::text_not_null(std::string_view key) const {
    const json* v = find(key);
    if (!v) return std::optional<std::string>{};
    if (!v->is_string()) return fail(fault(type_fault(*v, "a string"), key));
    return std::optional<std::string>(v->get<std::string>());
}

// The boolean counterpart of text_not_null: the key may be left out, but null is refused.
Result<std::optional<bool>> RecordView::bool_not_null(std::string_view key) const {
    const json* v = find(key);
    if (!v) return std::optional<bool>{};
    if (!v->is_boolean()) return fail(fault(type_fault(*v, "a boolean"), key));
    return std::optional<bool>(v->get<bool>());
}

Result<Envelope> parse_envelope(std::string_view body) { return read_envelope(body, nullptr, nullptr); }

// read runs during the call and not at all when "data" is missing or null, so a caller that needs
// the record must check for that itself.
Result<Envelope> parse_envelope(std::string_view body, const RecordShape& shape, const DataReader& read) {
    return read_envelope(body, &shape, &read);
}

// Accepts any kind of top value and looks for no envelope. Syntax and depth limits are the same,
// but repeated keys are not refused: the last value stands.
Result<json> parse_cloud_json(std::string_view body) {
    size_t count = 0;
    Builder b(&count, body);
    BRV_CHECK(read_value(body, b, count));
    return std::move(b.root);
}

}  // namespace brivanta::cloud
