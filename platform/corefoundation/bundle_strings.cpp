/*
 * Looks up a bundle's localized strings by reading its Localizable.strings file into a key-to-text
 * map. TableOf keeps one table per bundle path for the life of the process and calls ReadTable
 * only on the first request for a path; TableParser turns the text into entries. A missing,
 * unreadable or oversized file yields an empty table, which is cached like any other, so later
 * lookups in that bundle never read the disk again.
 */
#include "platform/corefoundation/bundle_strings.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vell::platform::corefoundation {
namespace {

using StringTable = std::unordered_map<std::string, std::string>;

// Files above this size (16 MiB) are treated like missing ones.
constexpr std::streamsize kMaxTableSize = 16 * 1024 * 1024;

class TableParser {
public:
    explicit TableParser(std::string_view text) : text_(text) {
        // Skips this three-byte prefix when the text starts with it, so the first key still begins
        // at its quote.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            position_ = 3;
    }

    // A later entry with the same key replaces the earlier one. On any failure the rest of the
    // current line is discarded, so a bad entry costs its line plus whatever its broken quoting
    // ran into.
    StringTable Parse() {
        StringTable table;
        for (SkipSpaceAndComments(); position_ < text_.size(); SkipSpaceAndComments()) {
            std::string key, value;
            if (ReadQuoted(key) && Expect('=') && ReadQuoted(value) && Expect(';'))
                table.insert_or_assign(std::move(key), std::move(value));
            else
                SkipLine();
        }
        return table;
    }

private:
    void SkipSpaceAndComments() {
        while (position_ < text_.size()) {
            char c = text_[position_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++position_;
            } else if (text_.substr(position_, 2) == "/*") {
                size_t end = text_.find("*/", position_ + 2);
                position_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else if (text_.substr(position_, 2) == "//") {
                SkipLine();
            } else {
                return;
            }
        }
    }

    void SkipLine() {
        size_t end = text_.find('\n', position_);
        position_ = end == std::string_view::npos ? text_.size() : end + 1;
    }

    bool Expect(char c) {
        SkipSpaceAndComments();
        if (position_ >= text_.size() || text_[position_] != c)
            return false;
        ++position_;
        return true;
    }

    bool ReadQuoted(std::string& out) {
        SkipSpaceAndComments();
        if (position_ >= text_.size() || text_[position_] != '"')
            return false;
        for (++position_; position_ < text_.size(); ++position_) {
            char c = text_[position_];
            if (c == '"') {
                ++position_;
                return true;
            }
            if (c == '\\') {
                if (++position_ >= text_.size())
                    return false;
                // The character after a backslash is mapped by Unescape or taken as it stands, so
                // \" does not end the string; a backslash as the last byte fails the entry.
                out += Unescape(text_[position_]);
            } else {
                out += c;
            }
        }
        return false;
    }

    static char Unescape(char c) {
        switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return c;
        }
    }

    // A view only: the text must outlive the parser, as the local string in ReadTable does.
    std::string_view text_;
    size_t position_ = 0;
};

std::shared_ptr<const StringTable> ReadTable(const std::string& bundlePath) {
    // Opening at the end lets tellg give the size; a failed open or tellg gives -1 and so an empty
    // table.
    std::ifstream file(bundlePath + "/Localizable.strings", std::ios::binary | std::ios::ate);
    std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size < 0 || size > kMaxTableSize)
        return std::make_shared<const StringTable>();
    std::string text(static_cast<size_t>(size), '\0');
    file.seekg(0);
    file.read(text.data(), size);
    // Keeps only the bytes actually read, should the read come up short.
    text.resize(static_cast<size_t>(file.gcount()));
    return std::make_shared<const StringTable>(TableParser(text).Parse());
}

std::shared_ptr<const StringTable> TableOf(const std::string& bundlePath) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const StringTable>> tables;
    // The file is read with the lock held, so one bundle's first lookup holds up lookups in every
    // bundle until it is parsed.
    std::lock_guard lock(mutex);
    auto found = tables.find(bundlePath);
    if (found != tables.end())
        return found->second;
    auto table = ReadTable(bundlePath);
    tables.emplace(bundlePath, table);
    return table;
}

} // namespace

std::optional<std::string> BundleLocalizedString(const std::string& bundlePath, std::string_view key) {
    std::shared_ptr<const StringTable> table = TableOf(bundlePath);
    // The keys are std::string, so the view is copied for the lookup.
    auto found = table->find(std::string(key));
    if (found == table->end())
        return std::nullopt;
    return found->second;
}

} // namespace vell::platform::corefoundation
