/*
 * Sends libexif's dump lines into one process-wide string instead of the console. ExifDataDumpText
 * walks each IFD and its entries and formats every line through ExifDumpPrintf. It does so under a
 * thread-scoped C locale that is restored when it returns. ExifDumpPrintf cuts each piece and the
 * whole text on UTF-8 character boundaries. ExifDumpClear empties the text between dumps, and
 * ExifDumpText answers a copy of it.
 */
#include "media/bodies/metadata/exif_dump.h"

#include "core/texts/safe_strings.h"
#include "media/bodies/metadata/exif_library.h"

#include <libexif/exif-content.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-format.h>
#include <libexif/exif-ifd.h>
#include <libexif/exif-tag.h>

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace vell::bodies {
namespace {

// The text size less 2 gives 3001 - 2 = 2999 characters at most.
constexpr size_t kExifDumpMaxLength = kExifDumpTextSize - 2;

// The dump text; the agent's main thread is its only user.
std::string& DumpText() {
    // A function-local static, made on first use and kept for the life of the process.
    static std::string text;
    return text;
}

// The C locale for the calling thread while it lives: libexif's texts come out untranslated and its
// numbers with a decimal point.
#ifdef _WIN32
// Windows' C library has no locale objects of a thread: the thread's own locale is switched to "C" and
// back.
class ScopedCLocale {
public:
    // Per-thread mode makes the setlocale calls below change only this thread; the mode the thread
    // had before is saved for the destructor.
    ScopedCLocale() : mode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
        if (const char* current = setlocale(LC_ALL, nullptr))
            previous_ = current;
        setlocale(LC_ALL, "C");
    }
    ~ScopedCLocale() {
        // The previous locale is restored only if its name could be read when the object was made.
        if (!previous_.empty())
            setlocale(LC_ALL, previous_.c_str());
        _configthreadlocale(mode_);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    int mode_;
    std::string previous_;
};
#else
class ScopedCLocale {
public:
    // If newlocale fails, nothing is switched and libexif formats in the thread's current locale.
    ScopedCLocale() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (locale_)
            previous_ = uselocale(locale_);
    }
    ~ScopedCLocale() {
        if (locale_) {
            // Puts back the locale uselocale answered, then frees the C locale only after it is no
            // longer in use.
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};
#endif

std::string Indent(unsigned int indent) {
    // Two spaces per level, capped at 1023; for example, level 3 gives 6 spaces.
    return std::string(std::min<size_t>(1023, 2 * size_t{indent}), ' ');
}

void DumpEntry(ExifEntry* entry, unsigned int indent) {
    const std::string pad = Indent(indent);
    // The tag's name depends on the IFD, so it is looked up in the IFD of the entry's parent
    // content.
    const char* name = exif::exif_tag_get_name_in_ifd(entry->tag, exif::exif_content_get_ifd(entry->parent));
    const char* formatName = exif::exif_format_get_name(entry->format);
    char value[1024] = "";
    // The value is formatted into the local 1024-byte buffer; a null answer is printed as
    // "(null)".
    const char* text = exif::exif_entry_get_value(entry, value, sizeof value);
    ExifDumpPrintf("%sTag: 0x%x ('%s')\n", pad.c_str(), entry->tag, name ? name : "(null)");
    ExifDumpPrintf("%s  Format: %i ('%s')\n", pad.c_str(), entry->format, formatName ? formatName : "(null)");
    ExifDumpPrintf("%s  Components: %i\n", pad.c_str(), static_cast<int>(entry->components));
    ExifDumpPrintf("%s  Size: %i\n", pad.c_str(), entry->size);
    ExifDumpPrintf("%s  Value: %s\n", pad.c_str(), text ? text : "(null)");
}

void DumpContent(ExifContent* content, unsigned int indent) {
    ExifDumpPrintf("%sDumping exif content (%u entries)...\n", Indent(indent).c_str(), content->count);
    // Null entries are skipped; entries are indented one level deeper than their content line.
    for (unsigned int i = 0; i < content->count; ++i)
        if (content->entries[i])
            DumpEntry(content->entries[i], indent + 1);
}

} // namespace

void ExifDumpPrintf(const char* format, ...) {
    char piece[kExifDumpPieceSize];
    va_list args;
    va_start(args, format);
    // vsnprintf answers the full length even when it exceeds the buffer, so the count is clamped
    // below; for example, 600 characters plus a line feed give 601, clamped to 499.
    const int length = vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (length < 0)
        return;
    size_t used = std::min<size_t>(static_cast<size_t>(length), sizeof piece - 1);
    // The first cut keeps only whole UTF-8 characters in the piece before line feeds are replaced.
    used = Utf8CutLength(piece, used);
    std::replace(piece, piece + used, '\n', '\r');
    std::string& text = DumpText();
    // The room is what is left under 2999 characters; once the text is full, room is 0 and nothing
    // is appended.
    const size_t room = kExifDumpMaxLength - std::min(kExifDumpMaxLength, text.size());
    // The second cut keeps the appended part on a character boundary when only part of the piece
    // fits.
    text.append(piece, Utf8CutLength(piece, std::min(used, room)));
}

void ExifDumpClear() {
    DumpText().clear();
}

std::string ExifDumpText() {
    return DumpText();
}

void ExifDataDumpText(ExifData* data) {
    if (!data)
        return;
    // The C locale holds for the whole dump and is restored when the function returns.
    ScopedCLocale cLocale;
    // IFDs are visited in index order; null and empty ones print nothing.
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
        ExifContent* content = data->ifd[i];
        if (content && content->count) {
            const char* name = exif::exif_ifd_get_name(static_cast<ExifIfd>(i));
            ExifDumpPrintf("Dumping IFD '%s'...\n", name ? name : "(null)");
            DumpContent(content, 0);
        }
    }
    if (data->data) {
        ExifDumpPrintf("%i byte(s) thumbnail data available: ", data->size);
        // The edge bytes are printed only for 4 or more bytes; with fewer, the size line is left
        // without a line end.
        if (data->size >= 4)
            ExifDumpPrintf("0x%02x 0x%02x ... 0x%02x 0x%02x\n", data->data[0], data->data[1],
                           data->data[data->size - 2], data->data[data->size - 1]);
    }
}

} // namespace vell::bodies
