#include "iptv/xtream_answers.h"

#include <algorithm>
#include <iterator>

#include "iptv/json_pull.h"
#include "iptv/xtream_urls.h"
#include "core/json.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::iptv {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

// An integer key: a JSON integer within the signed 64-bit range, or a text that is wholly a
// decimal integer.
std::optional<int64_t> panel_int(element v) {
    if (v.type() == element_type::INT64) return v.get_int64().value_unsafe();
    if (v.type() == element_type::STRING) return parse_decimal_i64(v.get_string().value_unsafe());
    return std::nullopt;
}

// A key read as text or integer: a text, or such an integer written in decimal.
std::optional<std::string> panel_text_or_int(element v) {
    if (v.type() == element_type::STRING) return std::string(v.get_string().value_unsafe());
    if (v.type() == element_type::INT64) return std::to_string(v.get_int64().value_unsafe());
    return std::nullopt;
}

std::optional<std::string_view> panel_text(element v) {
    if (v.type() == element_type::STRING) return v.get_string().value_unsafe();
    return std::nullopt;
}

// The members of one object that a reader looks at, the last of duplicate keys winning.
template <size_t N>
struct Members {
    std::optional<element> value[N];
};

template <size_t N>
Members<N> pick(element item, const std::string_view (&keys)[N]) {
    Members<N> out;
    simdjson::dom::object object;
    if (item.get_object().get(object)) return out;
    for (auto member : object)
        for (size_t k = 0; k < N; ++k)
            if (member.key == keys[k]) {
                out.value[k] = member.value;
                break;
            }
    return out;
}

// Records the reader's first error, without building anything.
struct ErrorSax : nlohmann::json_sax<json> {
    std::string message;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        message = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 1: …"
        if (auto close = message.find("] "); message.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            message.erase(0, close + 2);
        return false;
    }
};

std::string json_error_text(std::string_view text, simdjson::error_code code) {
    ErrorSax sax;
    json::sax_parse(text, &sax);
    if (!sax.message.empty()) return sax.message;
    size_t at = text.find_first_not_of(" \t\r\n");
    if (at != std::string_view::npos && text[at] != '[') {
        size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
        size_t line_start = text.rfind('\n', at);
        size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
        return "invalid type: expected a JSON array at line " + std::to_string(line) + ", column " +
               std::to_string(column);
    }
    return std::string(simdjson::error_message(code));
}


}  // namespace

Result<PanelList> PanelList::read_owned(std::string body) {
    // The parser reads a little past the end: padding the owned text spares it a copy.
    size_t size = body.size();
    body.append(simdjson::SIMDJSON_PADDING, ' ');
    return read_text(std::string_view(body.data(), size), false);
}

Result<PanelList> PanelList::read(std::string_view body) { return read_text(body, true); }

Result<PanelList> PanelList::read_text(std::string_view body, bool copy) {
    PanelList list;
    list.parser_ = std::make_unique<simdjson::dom::parser>();
    // A panel's answer is nested no deeper than any other outside JSON may be.
    if (auto code = list.parser_->allocate(std::max<size_t>(body.size(), 1), kMaxJsonDepth))
        return fail(std::string(simdjson::error_message(code)));
    element root;
    auto code = list.parser_->parse(body.data(), body.size(), copy).get(root);
    std::string decoded;
    if (code == simdjson::UTF8_ERROR) {
        // The body is read as text with invalid sequences replaced.
        decoded = utf8_lossy(body);
        body = decoded;
        code = list.parser_->parse(body.data(), body.size(), true).get(root);
    }
    if (code) return fail(json_error_text(body, code));
    if (root.get_array().get(list.items_)) return fail(json_error_text(body, simdjson::INCORRECT_TYPE));
    return list;
}

CategoryMap category_map(const PanelList& list) {
    static constexpr std::string_view keys[] = {"category_id", "category_name"};
    CategoryMap map;
    for (element item : list.items()) {
        auto m = pick(item, keys);
        if (!m.value[0] || !m.value[1]) continue;
        auto id = panel_text_or_int(*m.value[0]);
        auto name = panel_text(*m.value[1]);
        if (!id || id->empty() || !name || name->empty()) continue;
        map[*id] = std::string(*name);
    }
    return map;
}

std::vector<LiveChannelDto> live_channels_from_list(const PanelList& list, const PlaylistSource& source,
                                                    const CategoryMap& categories) {
    static constexpr std::string_view keys[] = {"stream_id", "num", "name", "stream_icon", "epg_channel_id",
                                                "category_id", "category_name", "container_extension"};
    std::string prefix = xtream_live_prefix(source);
    std::string playlist = std::to_string(source.id);
    std::vector<LiveChannelDto> out;
    out.reserve(list.items().size());
    int64_t position = 0;
    for (element item : list.items()) {
        auto m = pick(item, keys);
        const auto& id_value = m.value[0] ? m.value[0] : m.value[1];
        int64_t stream = position++;
        if (id_value) stream = panel_int(*id_value).value_or(stream);

        LiveChannelDto c;
        c.id = "live:" + playlist + ":" + std::to_string(stream);
        c.stream_id = stream;
        auto name = m.value[2] ? panel_text(*m.value[2]) : std::nullopt;
        c.name = name ? std::string(*name) : std::string("Channel");
        if (auto logo = m.value[3] ? panel_text(*m.value[3]) : std::nullopt; logo && !logo->empty())
            c.logo = std::string(*logo);
        if (auto epg = m.value[4] ? panel_text(*m.value[4]) : std::nullopt; epg && !epg->empty())
            c.epg_channel_id = std::string(*epg);
        if (m.value[5]) c.category_id = panel_text_or_int(*m.value[5]);
        if (auto group = m.value[6] ? panel_text(*m.value[6]) : std::nullopt; group && !group->empty()) {
            c.group = std::string(*group);
        } else if (c.category_id) {
            auto it = categories.find(*c.category_id);
            c.group = it != categories.end() ? it->second : *c.category_id;
        }
        c.url = prefix + std::to_string(stream);
        auto ext_text = m.value[7] ? panel_text(*m.value[7]) : std::nullopt;
        c.candidates = xtream_live_candidates(c.url, ext_text ? *ext_text : std::string_view("ts"));
        out.push_back(std::move(c));
    }
    return out;
}

namespace {

// A catalogue entry of one movie or series object, with the category id text it names (a
// text or an integer) in `category`.
std::optional<CatalogEntry> entry_with_category_id(element object) {
    static constexpr std::string_view keys[] = {"stream_id", "series_id", "name", "container_extension",
                                                "tmdb_id", "tmdb", "category_id"};
    if (object.type() != element_type::OBJECT) return std::nullopt;
    auto m = pick(object, keys);
    const auto& id_value = m.value[0] ? m.value[0] : m.value[1];
    if (!id_value) return std::nullopt;
    auto id = panel_int(*id_value);
    if (!id) return std::nullopt;
    auto name = m.value[2] ? panel_text(*m.value[2]) : std::nullopt;
    if (!name || name->empty()) return std::nullopt;

    CatalogEntry e;
    e.id = *id;
    e.name = std::string(*name);
    if (auto ext = m.value[3] ? panel_text(*m.value[3]) : std::nullopt; ext && !ext->empty()) e.ext = std::string(*ext);
    const auto& tmdb_value = m.value[4] ? m.value[4] : m.value[5];
    if (tmdb_value) {
        auto tmdb = panel_text_or_int(*tmdb_value);
        if (tmdb && !tmdb->empty() && *tmdb != "0") e.tmdb = std::move(tmdb);
    }
    if (m.value[6]) e.category = panel_text_or_int(*m.value[6]);
    return e;
}

// One member value of a panel object as the readers see it: a text, an integer (a JSON
// integer), or anything else.
struct PulledValue {
    enum class Kind { absent, text, integer, other } kind = Kind::absent;
    std::string_view text;  // in the answer's text, or in `scratch`
    int64_t integer = 0;
    std::string scratch;  // the unescaped text when it had escapes

    std::optional<int64_t> as_int() const {
        if (kind == Kind::integer) return integer;
        if (kind == Kind::text) return parse_decimal_i64(text);
        return std::nullopt;
    }
    std::optional<std::string> as_text_or_int() const {
        if (kind == Kind::text) return std::string(text);
        if (kind == Kind::integer) return std::to_string(integer);
        return std::nullopt;
    }
};

bool pull_value(JsonPull& reader, PulledValue& out) {
    using Kind = PulledValue::Kind;
    switch (reader.peek()) {
    case JsonPull::Kind::string:
        out.kind = Kind::text;
        return reader.read_string(out.text, out.scratch);
    case JsonPull::Kind::number: {
        bool is_integer = false;
        if (!reader.read_number(is_integer, out.integer)) return false;
        out.kind = is_integer ? Kind::integer : Kind::other;
        return true;
    }
    default:
        out.kind = Kind::other;
        return reader.skip_value();
    }
}

// The position of a key in the catalogue reader's keys below, or 7 for any other key.
size_t catalog_key(std::string_view key) {
    switch (key.size()) {
    case 4: return key == "name" ? 2 : key == "tmdb" ? 5 : 7;
    case 7: return key == "tmdb_id" ? 4 : 7;
    case 9: return key == "stream_id" ? 0 : key == "series_id" ? 1 : 7;
    case 11: return key == "category_id" ? 6 : 7;
    case 19: return key == "container_extension" ? 3 : 7;
    default: return 7;
    }
}

// The pull reader's walk over a movie or series answer; false when the text is anything it
// does not settle for certain, which the parsed-document reader then decides.
bool pull_catalog_entries(std::string_view body, std::vector<CatalogEntry>& out) {
    // stream_id, series_id, name, container_extension, tmdb_id, tmdb, category_id
    constexpr size_t n = 7;
    if (!simdjson::validate_utf8(body)) return false;
    JsonPull reader(body);
    if (!reader.enter_array()) return false;
    PulledValue values[n];
    std::string key_scratch;
    bool first_item = true;
    while (reader.next_element(first_item)) {
        if (reader.peek() != JsonPull::Kind::object) {
            if (!reader.skip_value()) return false;
            continue;
        }
        reader.enter_object();
        for (auto& v : values) v.kind = PulledValue::Kind::absent;
        bool first_member = true;
        std::string_view key;
        while (reader.next_member(first_member, key, key_scratch)) {
            size_t k = catalog_key(key);
            // The last of duplicate keys wins, as with the parsed document.
            if (!(k < n ? pull_value(reader, values[k]) : reader.skip_value())) return false;
        }
        if (reader.failed()) return false;

        const PulledValue& id_value = values[0].kind != PulledValue::Kind::absent ? values[0] : values[1];
        auto id = id_value.as_int();
        if (!id || values[2].kind != PulledValue::Kind::text || values[2].text.empty()) continue;
        CatalogEntry& e = out.emplace_back();
        e.id = *id;
        e.name = std::string(values[2].text);
        if (values[3].kind == PulledValue::Kind::text && !values[3].text.empty()) e.ext = std::string(values[3].text);
        const PulledValue& tmdb_value = values[4].kind != PulledValue::Kind::absent ? values[4] : values[5];
        if (auto tmdb = tmdb_value.as_text_or_int(); tmdb && !tmdb->empty() && *tmdb != "0") e.tmdb = std::move(tmdb);
        e.category = values[6].as_text_or_int();
    }
    return !reader.failed() && reader.at_end();
}

}  // namespace

std::optional<CatalogEntry> catalog_entry_from_xtream(element object, const CategoryMap& categories) {
    auto e = entry_with_category_id(object);
    if (!e || !e->category) return e;
    auto it = categories.find(*e->category);
    if (it != categories.end()) e->category = it->second;
    else e->category.reset();
    return e;
}

std::vector<CatalogEntry> catalog_entries_from_list(const PanelList& list, const CategoryMap& categories) {
    std::vector<CatalogEntry> out;
    out.reserve(list.items().size());
    for (element item : list.items())
        if (auto e = catalog_entry_from_xtream(item, categories)) out.push_back(std::move(*e));
    return out;
}

Result<std::vector<CatalogEntry>> read_catalog_answer(std::string body) {
    std::vector<CatalogEntry> out;
    // Address space for a typical answer (an object takes a few hundred bytes); pages are
    // touched only as entries fill them.
    out.reserve(body.size() / 128 + 16);
    if (pull_catalog_entries(body, out)) return out;
    // Invalid UTF-8, an unusual number or escape, or no JSON list at all: the parsed
    // document decides, with its error text.
    out.clear();
    auto list = PanelList::read_owned(std::move(body));
    if (!list) return list.failure();
    for (element item : list->items())
        if (auto e = entry_with_category_id(item)) out.push_back(std::move(*e));
    return out;
}

void name_catalog_categories(std::vector<CatalogEntry>& entries, const CategoryMap& categories) {
    for (CatalogEntry& e : entries) {
        if (!e.category) continue;
        auto it = categories.find(*e.category);
        if (it != categories.end()) e.category = it->second;
        else e.category.reset();
    }
}

}  // namespace brivanta::iptv
