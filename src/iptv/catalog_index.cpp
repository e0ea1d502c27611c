#include "iptv/catalog_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>

#include "core/files.h"
#include "core/text.h"
#include "iptv/unicode_text.h"

namespace brivanta::iptv {
namespace fs = std::filesystem;

namespace {

// The file: a header (which also records what the catalogue reader made of the text, so a
// listing asks the header alone), the category records, their names, then one slice per category (its
// entries' positions in file order, the A to Z order, and, when some names are adult, both
// orders of the entries left when adult ones are hidden). The header and the head (records
// and names) carry checksums of their own, and each slice one in its record, so a reader
// checks exactly the bytes it reads. Numbers are in the machine's own byte order: the index
// never leaves the machine that wrote it.
// An index of an older layout has another magic, so it is stale and rebuilt.
constexpr char kMagic[8] = {'B', 'R', 'V', 'C', 'I', 'X', '0', '3'};

// What the catalogue reader makes of the whole text, as the header records it.
constexpr uint32_t kNotACatalogue = 0;  // the reader refuses the text
constexpr uint32_t kMovieKind = 1;
constexpr uint32_t kSeriesKind = 2;
constexpr uint32_t kOtherKind = 3;  // read whole, "kind" neither of the two

uint32_t kind_code(std::optional<std::string_view> kind) {
    if (!kind) return kNotACatalogue;
    return *kind == "movie" ? kMovieKind : *kind == "series" ? kSeriesKind : kOtherKind;
}

struct Header {
    char magic[8];
    // The version of the catalogue file the index was built for (FileVersion).
    uint64_t catalogue_size;
    int64_t catalogue_modified_ns;
    uint64_t catalogue_device;
    uint64_t catalogue_inode;  // a replaced file is a new one even within one clock tick
    uint32_t category_count;
    uint32_t entry_count;
    uint64_t head_size;
    uint64_t head_checksum;
    uint64_t file_size;
    uint32_t catalogue_kind;  // kNotACatalogue, kMovieKind, …
    uint32_t unused;
    uint64_t header_checksum;  // of the bytes before it
};
static_assert(sizeof(Header) == 88);

constexpr uint32_t kAdultCategory = 1;  // hidden whole when adult ones are
constexpr uint32_t kCleanLists = 2;     // the slice also lists the entries left then

struct CategoryRecord {
    uint64_t slice_offset;
    uint64_t slice_checksum;
    uint32_t slice_size;
    uint32_t name_offset;  // in the names, which follow the records
    uint32_t name_size;
    uint32_t count;        // every entry
    uint32_t clean_count;  // entries left when adult ones are hidden
    uint32_t flags;
};
static_assert(sizeof(CategoryRecord) == 40);

// One entry: where its window starts in the catalogue, where its "category" key is in the
// window, and how many bytes run from the start through the category's closing quote.
struct EntryRecord {
    uint64_t start;
    uint32_t key_at;
    uint32_t size;
};
static_assert(sizeof(EntryRecord) == 16);

uint64_t checksum(std::string_view bytes) {
    uint64_t h = 0x243f6a8885a308d3ULL ^ bytes.size();
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 31;
    }
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
    return h ^ (h >> 29);
}

template <typename T>
void append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T read_at(std::string_view bytes, size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

class File {
public:
    explicit File(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Exactly `size` bytes at `offset`, or none.
    std::optional<std::string> read(uint64_t offset, size_t size) const {
        std::string out(size, '\0');
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
            if (n <= 0) return std::nullopt;
            done += static_cast<size_t>(n);
        }
        return out;
    }

private:
    int fd_;
};

// The opened index of a catalogue: its header and head, checked against the catalogue as it
// stands and against their checksums.
struct OpenIndex {
    File index;
    File catalogue;
    Header header{};
    std::string head;
    uint64_t catalogue_size = 0;

    OpenIndex(const fs::path& catalogue_path)
        : index(catalog_index_path(catalogue_path)), catalogue(catalogue_path) {}

    // The header alone, checked: enough for what it records of the catalogue.
    bool open_header() {
        if (!index.is_open() || !catalogue.is_open()) return false;
        auto version = file_version(catalogue.fd());
        auto own = file_version(index.fd());
        if (!version || !own) return false;
        auto bytes = index.read(0, sizeof(Header));
        if (!bytes) return false;
        std::memcpy(&header, bytes->data(), sizeof header);
        if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
            checksum(std::string_view(*bytes).substr(0, offsetof(Header, header_checksum))) != header.header_checksum)
            return false;
        FileVersion built{header.catalogue_device, header.catalogue_inode, header.catalogue_size,
                          header.catalogue_modified_ns};
        if (built != *version || header.file_size != own->size) return false;
        catalogue_size = version->size;
        return true;
    }

    bool open() {
        if (!open_header()) return false;
        if (header.head_size > header.file_size - sizeof(Header) ||
            header.head_size < uint64_t(header.category_count) * sizeof(CategoryRecord))
            return false;
        auto read = index.read(sizeof(Header), header.head_size);
        if (!read || checksum(*read) != header.head_checksum) return false;
        head = std::move(*read);
        return true;
    }

    CategoryRecord record(uint32_t i) const { return read_at<CategoryRecord>(head, i * sizeof(CategoryRecord)); }

    std::optional<std::string_view> name(const CategoryRecord& r) const {
        size_t names = size_t(header.category_count) * sizeof(CategoryRecord);
        if (uint64_t(r.name_offset) + r.name_size > head.size() - names) return std::nullopt;
        return std::string_view(head).substr(names + r.name_offset, r.name_size);
    }
};

}  // namespace

fs::path catalog_index_path(const fs::path& catalogue) {
    fs::path out = catalogue;
    out.replace_extension(".index");
    return out;
}

std::string build_catalog_index(std::string_view text, const FileVersion& version,
                                std::optional<std::string_view> kind) {
    struct Entry {
        EntryRecord record;
        std::string lower_name;  // the A to Z key
        bool adult_name;
    };
    std::unordered_map<std::string, std::vector<Entry>> by_category;
    scan_catalog_entries(text, false, [&](ScannedEntry&& e, const EntrySpan& span) {
        auto& list = by_category[e.category];
        list.push_back(Entry{{span.start, static_cast<uint32_t>(span.key_at - span.start),
                              static_cast<uint32_t>(span.value_end + 1 - span.start)},
                             unicode_lower(e.name), is_adult_category(e.name)});
        return true;
    });

    // The order of the category list: by the names' bytes, then stably by their lower case.
    // The name and entries are by_category's key and value, which stay put while it lives.
    struct Category {
        std::string_view name;
        std::string lower;
        std::vector<Entry>* entries;
    };
    std::vector<Category> categories;
    categories.reserve(by_category.size());
    for (auto& [name, entries] : by_category) categories.push_back({name, unicode_lower(name), &entries});
    std::sort(categories.begin(), categories.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::stable_sort(categories.begin(), categories.end(), [](const auto& a, const auto& b) { return a.lower < b.lower; });

    std::string names;
    std::vector<CategoryRecord> records;
    std::string slices;
    uint32_t entry_count = 0;
    for (const Category& c : categories) {
        const std::vector<Entry>& entries = *c.entries;
        CategoryRecord r{};
        r.name_offset = static_cast<uint32_t>(names.size());
        r.name_size = static_cast<uint32_t>(c.name.size());
        names.append(c.name);
        r.count = static_cast<uint32_t>(entries.size());
        bool adult_category = is_adult_category(c.name);
        size_t adult_names = std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.adult_name; });
        r.clean_count = adult_category ? 0 : static_cast<uint32_t>(entries.size() - adult_names);
        r.flags = (adult_category ? kAdultCategory : 0) | (!adult_category && adult_names ? kCleanLists : 0);

        std::vector<uint32_t> az(entries.size());
        std::iota(az.begin(), az.end(), 0);
        std::stable_sort(az.begin(), az.end(),
                         [&](uint32_t a, uint32_t b) { return entries[a].lower_name < entries[b].lower_name; });
        std::string slice;
        for (const Entry& e : entries) append(slice, e.record);
        for (uint32_t i : az) append(slice, i);
        if (r.flags & kCleanLists) {
            for (uint32_t i = 0; i < entries.size(); ++i)
                if (!entries[i].adult_name) append(slice, i);
            for (uint32_t i : az)
                if (!entries[i].adult_name) append(slice, i);
        }
        r.slice_size = static_cast<uint32_t>(slice.size());
        r.slice_checksum = checksum(slice);
        r.slice_offset = slices.size();  // made absolute below
        slices += slice;
        records.push_back(r);
        entry_count += r.count;
    }

    std::string head;
    uint64_t slices_at = sizeof(Header) + records.size() * sizeof(CategoryRecord) + names.size();
    for (CategoryRecord& r : records) {
        r.slice_offset += slices_at;
        append(head, r);
    }
    head += names;

    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.catalogue_size = version.size;
    h.catalogue_modified_ns = version.modified_ns;
    h.catalogue_device = version.device;
    h.catalogue_inode = version.inode;
    h.category_count = static_cast<uint32_t>(records.size());
    h.entry_count = entry_count;
    h.head_size = head.size();
    h.head_checksum = checksum(head);
    h.file_size = slices_at + slices.size();
    h.catalogue_kind = kind_code(kind);
    h.header_checksum =
        checksum(std::string_view(reinterpret_cast<const char*>(&h), offsetof(Header, header_checksum)));
    std::string out;
    out.reserve(h.file_size);
    append(out, h);
    out += head;
    out += slices;
    return out;
}

Status write_catalog_index(const fs::path& catalogue, std::string_view text, const FileVersion& version,
                           std::optional<std::string_view> kind) {
    fs::path index = catalog_index_path(catalogue);
    if (!is_valid_utf8(text)) {
        std::error_code ec;
        fs::remove(index, ec);
        return {};
    }
    if (version.size != text.size()) return fail("the text is not that version of the catalogue file");
    return write_file_atomic(index, build_catalog_index(text, version, kind));
}

std::optional<bool> indexed_kind_is(const fs::path& catalogue, std::string_view kind) {
    OpenIndex index(catalogue);
    if (!index.open_header()) return std::nullopt;
    uint32_t wanted = kind_code(kind);
    switch (index.header.catalogue_kind) {
    case kNotACatalogue: return false;
    case kMovieKind:
    case kSeriesKind: return index.header.catalogue_kind == wanted;
    case kOtherKind:
        // Which other kind is not recorded: only "not movie, not series" is known.
        if (wanted == kMovieKind || wanted == kSeriesKind) return false;
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::optional<std::vector<IndexedCategory>> indexed_categories(const fs::path& catalogue, bool hide_adult) {
    OpenIndex index(catalogue);
    if (!index.open()) return std::nullopt;
    std::vector<IndexedCategory> out;
    for (uint32_t i = 0; i < index.header.category_count; ++i) {
        CategoryRecord r = index.record(i);
        auto name = index.name(r);
        if (!name) return std::nullopt;
        uint32_t count = hide_adult ? r.clean_count : r.count;
        if (count) out.push_back({std::string(*name), count});
    }
    return out;
}

std::optional<IndexedPage> indexed_page(const fs::path& catalogue, std::string_view category, uint64_t offset,
                                        uint64_t limit, bool sorted, bool hide_adult) {
    OpenIndex index(catalogue);
    if (!index.open()) return std::nullopt;
    IndexedPage page;
    for (uint32_t i = 0; i < index.header.category_count; ++i) {
        CategoryRecord r = index.record(i);
        auto name = index.name(r);
        if (!name) return std::nullopt;
        if (*name != category) continue;

        bool clean = hide_adult && (r.flags & kCleanLists);
        uint64_t lists = uint64_t(r.count) * sizeof(EntryRecord) + uint64_t(r.count) * 4;
        uint64_t expected = lists + (r.flags & kCleanLists ? uint64_t(r.clean_count) * 8 : 0);
        if (r.slice_size != expected || r.slice_offset + r.slice_size > index.header.file_size) return std::nullopt;
        if (hide_adult && (r.flags & kAdultCategory)) return page;
        uint64_t n = hide_adult ? r.clean_count : r.count;
        auto slice = index.index.read(r.slice_offset, r.slice_size);
        if (!slice || checksum(*slice) != r.slice_checksum) return std::nullopt;

        // Which list holds the page's entries, as positions among the category's entries.
        size_t list_at = clean ? lists + (sorted ? size_t(r.clean_count) * 4 : 0) : size_t(r.count) * sizeof(EntryRecord);
        bool positions = sorted || clean;
        for (uint64_t k = offset; k < n && k < offset + limit; ++k) {
            uint32_t at = positions ? read_at<uint32_t>(*slice, list_at + k * 4) : static_cast<uint32_t>(k);
            if (at >= r.count) return std::nullopt;
            auto e = read_at<EntryRecord>(*slice, size_t(at) * sizeof(EntryRecord));
            if (e.start + e.size > index.catalogue_size) return std::nullopt;
            auto bytes = index.catalogue.read(e.start, e.size);
            if (!bytes) return std::nullopt;
            auto entry = read_catalog_entry(*bytes, e.key_at, e.start == 0, category);
            if (!entry) return std::nullopt;
            page.entries.push_back(std::move(*entry));
        }
        page.has_more = offset + limit < n;
        return page;
    }
    return page;
}

}  // namespace brivanta::iptv
