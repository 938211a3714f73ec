/*
 * Parses information lists held as one text, working on views without copying: lines are read one
 * at a time and split into an indentation level, a key without its trailing note, and the value
 * after the first colon. Indexed access counts lines from the top. Key-path access matches the
 * path's components level by level, recursing one level deeper after each matching key and
 * scanning forward from that line. The only state is the read position, which the line reader
 * advances and hands back to its callers.
 */
#include "core/texts/info_list.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vell {
namespace {

bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsSpaceOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpaceOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads the line at pos (ending at LF, CR or CR LF, the ending consumed); false at the end of the list.
bool NextLine(std::string_view list, size_t& pos, std::string_view& line) {
    // A position at or past the end means no more lines, so a text ending in a line break has no
    // empty last line.
    if (pos >= list.size())
        return false;
    size_t end = list.find_first_of("\r\n", pos);
    if (end == std::string_view::npos)
        end = list.size();
    line = list.substr(pos, end - pos);
    pos = end;
    // CR LF is consumed as one ending, so "a\r\nb" gives two lines, not an empty one between them.
    if (pos < list.size()) {
        bool carriageReturn = list[pos] == '\r';
        ++pos;
        if (carriageReturn && pos < list.size() && list[pos] == '\n')
            ++pos;
    }
    return true;
}

int LineLevel(std::string_view line) {
    size_t blanks = 0;
    while (blanks < line.size() && line[blanks] == ' ')
        ++blanks;
    // Only spaces count, two per level: 0 or 1 blank is level 1, 2 or 3 blanks are level 2, and 4
    // blanks are level 3; tabs add nothing.
    return static_cast<int>(blanks / 2) + 1;
}

std::string_view LineKey(std::string_view line) {
    size_t start = 0;
    while (start < line.size() && IsSpaceOrTab(line[start]))
        ++start;
    std::string_view key = line.substr(start);
    // The key ends at the first colon; a line without one is all key, so a bare "Audio" line can
    // still match a path component.
    if (size_t colon = key.find(':'); colon != std::string_view::npos)
        key = key.substr(0, colon);
    return StripTrailingNote(key);
}

std::string_view LineValue(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    // Leading blanks and tabs are dropped but trailing ones are kept; "Video:" gives an empty
    // value.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsSpaceOrTab(value.front()))
        value.remove_prefix(1);
    return value;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    // An empty path has no components; "a//b" gives an empty middle component and "a/" an empty
    // last one, and both are refused later as wrong keys.
    if (path.empty())
        return parts;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        parts.push_back(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            return parts;
        start = slash + 1;
    }
}

Status WrongLineOrKey() {
    return Status(err::kUnknownError, "Wrong line or key.");
}

Status FindAtLevel(std::string_view list, size_t& pos, const std::vector<std::string_view>& components,
                   size_t level, std::string& value) {
    if (level > components.size())
        return WrongLineOrKey();
    std::string_view component = components[level - 1];
    // Only the last component loses its note here, while line keys always lose theirs in LineKey,
    // so "Audio/Sample Rate (kHz)" matches "Sample Rate (Hz)".
    if (level == components.size())
        component = StripTrailingNote(component);
    if (component.empty())
        return Status(err::kUnknownError2, "Wrong key.");
    std::string_view line;
    // Lines of other levels are skipped rather than ending the search, so the scan for a child
    // runs on past its parent's section to the end of the list.
    while (NextLine(list, pos, line)) {
        if (LineLevel(line) != static_cast<int>(level) || LineKey(line) != component)
            continue;
        if (level == components.size()) {
            value.assign(LineValue(line));
            return Status::Ok();
        }
        // The deeper search starts just after the matching line and keeps its own position, so a
        // not-found below has advanced inner to the list's end.
        size_t inner = pos;
        Status status = FindAtLevel(list, inner, components, level + 1, value);
        // A wrong key ends the whole search at once; a not-found lets the outer loop go on from
        // where the inner scan stopped.
        if (status.ok() || status.code() == err::kUnknownError2)
            return status;
        pos = inner;
    }
    return Status(err::kFileNotFound, "Requested key was not found.");
}

} // namespace

std::string_view StripTrailingNote(std::string_view text) {
    while (!text.empty() && IsSpaceOrTab(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.back() == ')') {
        size_t open = text.rfind('(');
        if (open != std::string_view::npos)
            text = text.substr(0, open);
        while (!text.empty() && IsSpaceOrTab(text.back()))
            text.remove_suffix(1);
    }
    return text;
}

int CountInfoLines(std::string_view list) {
    // Only CR is counted, unlike NextLine, which also ends lines at LF.
    return static_cast<int>(std::count(list.begin(), list.end(), '\r')) + 1;
}

std::optional<long> ParseLineNumber(std::string_view key) {
    key = TrimBlanks(key);
    // Any character other than a digit, including a sign or an inner blank, makes the key a name
    // rather than a number.
    for (char c : key) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    long number = 0;
    for (char c : key) {
        // Checks, before multiplying, that number * 10 + digit stays within int's maximum;
        // "99999999999" fails at its tenth digit and answers -1.
        if (number > (std::numeric_limits<int>::max() - (c - '0')) / 10)
            return -1; // does not fit: reported as a wrong parameter
        number = number * 10 + (c - '0');
    }
    return number;
}

Result<std::string> CopyIndexedLine(std::string_view list, long n) {
    size_t pos = 0;
    std::string_view line;
    // Lines are counted with NextLine, so LF and CR LF also end lines here; an n below 1 never
    // matches and falls through to the error.
    for (long index = 1; NextLine(list, pos, line); ++index) {
        if (index == n)
            return std::string(line.find(':') == std::string_view::npos ? line : LineValue(line));
    }
    return err::kUnknownError;
}

Result<std::string> FindKeyPath(std::string_view list, std::string_view keyPath) {
    std::vector<std::string_view> components = SplitPath(keyPath);
    // Only the empty path gives no components.
    if (components.empty())
        return WrongLineOrKey();
    size_t pos = 0;
    std::string value;
    if (Status status = FindAtLevel(list, pos, components, 1, value); !status.ok())
        return status;
    return value;
}

} // namespace vell
