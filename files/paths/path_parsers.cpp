/*
 * Turns location texts into XFileSpec records made of a volume, a folder chain, a name and flags.
 * FileSpecFromText routes a text by its shape to one parser: Windows drive or UNC paths, absolute
 * POSIX paths matched against the mounted volumes, the database's volume-first style with or
 * without a kind prefix, or components applied to a base folder. The parsers share SetTail for the
 * part behind a volume and ApplyRelativeText for relative forms. Most of them finish by setting
 * the boot-volume flag and then checking the parent folder or the item's existence. Parsers that
 * take a base copy it before clearing their output, so the base may be the output record itself.
 */
#include "files/paths/path_parsers.h"

#include "base/error_codes.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "files/paths/volumes.h"

#include <cstring>
#include <optional>
#include <string>

namespace vell::files {
namespace {

// Each entry ends in its colon, so no entry is a prefix of another and the first match is the only
// match.
constexpr const char* kReferencePrefixes[] = {"moviemac:", "moviewin:", "movie:",   "imagemac:", "imagewin:",
                                              "image:",    "filemac:",  "filewin:", "filenet:",  "file:"};

// substr clamps to the text's length, so a text shorter than the prefix compares short and fails.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Stores a text as the record's name, or as its volume; a text that does not fit is refused.
Status SetName(XFileSpec& location, std::string_view name) {
    return location.name.Assign(name.data(), name.size()) ? err::kNoError : err::kNameTooLong;
}

Status SetVolume(XFileSpec& location, std::string_view name) {
    return location.volume.Assign(name.data(), name.size()) ? err::kNoError : err::kNameTooLong;
}

Status PushFolder(XFileSpec& location, std::string_view name) {
    // Push takes a null-terminated text and a view need not end in one, hence the copy.
    std::string copy(name);
    return location.folders.Push(copy.c_str()) ? err::kNoError : err::kNameTooLong;
}

// The last folder becomes the name. A folder name too long for the name stays a folder and the name
// stays empty: the record then designates that folder itself, the same place.
void LastFolderToName(XFileSpec& location) {
    if (location.folders.Count() == 0)
        return;
    if (location.name.Assign(location.folders.Last()))
        location.folders.Pop();
    else
        location.name.Clear();
}

// Only ever adds the flag; a record on another volume keeps the flags it already has.
void SetBootFlag(XFileSpec& location, const std::string& bootName) {
    if (location.volume == bootName.c_str())
        location.flags |= XFileSpec::kOnBootVolume;
}

// Appends to the record's existing folders instead of replacing them; a tail not starting with the
// separator reports a missing folder. Empty components from doubled separators are skipped, and
// "." or ".." stay plain folders. "/a/b/c.txt" gives folders a, b and name c.txt; "/a/b/" ends in
// the separator, so b becomes the name; "/" leaves the volume's root.
Status SetTail(XFileSpec& location, std::string_view tail, char separator) {
    if (tail.empty() || tail[0] != separator)
        return err::kFolderNotFound;
    size_t start = 1;
    for (;;) {
        size_t end = tail.find(separator, start);
        if (end == std::string_view::npos)
            break;
        if (end > start)
            if (Status status = PushFolder(location, tail.substr(start, end - start)); !status.ok())
                return status;
        start = end + 1;
    }
    if (start < tail.size())
        return SetName(location, tail.substr(start));
    LastFolderToName(location);
    return err::kNoError;
}

// Steps shared by the relative resolvers once the base is known to be a folder: the base's name becomes
// a folder, out takes the base's volume, flags and folders, and the components of the text are applied.
Status ApplyRelativeText(XFileSpec& out, std::string_view text, XFileSpec base, char separator) {
    // A base designated by its parent plus its name (as "Data||x") is rewritten as folders only,
    // so the text's components go below it.
    if (!base.name.empty()) {
        if (Status status = PushFolder(base, base.name.str()); !status.ok())
            return status;
        base.name.Clear();
    }
    // A rooted text is no relative path; with "\" as separator a leading "/" is just part of a
    // component.
    if (!text.empty() && text[0] == '/' && separator == '/')
        return err::kFileNotFound;
    out.flags = base.flags;
    out.volume = base.volume;
    out.folders = base.folders;
    out.name.Clear();
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            break;
        std::string_view component = text.substr(start, end - start);
        if (component == "..") {
            if (out.folders.Count() == 0)
                return err::kFolderNotFound; // no climbing above the volume's root
            out.folders.Pop();
        } else if (component != ".") {
            if (Status status = PushFolder(out, component); !status.ok())
                return status;
        }
        start = end + 1;
    }
    // The part behind the last separator is the name. A text ending in a separator names its last
    // folder: "./" on base Data|x gives Data||x. An empty text leaves start at 0 and out as the
    // base folder with no name.
    if (start < text.size())
        return SetName(out, text.substr(start));
    if (start > 0)
        LastFolderToName(out);
    return err::kNoError;
}

// The shape tests of the router: the parser's status.
Status RouteText(XFileSpec& out, const char* text, const XFileSpec& base) {
    // The tests run in this order and the first fit wins: a drive path needs its backslash ("C:"
    // alone is a relative name), "~/" is a folder named "~" below the base, not the home folder,
    // and a text of no known shape is a relative POSIX path.
    std::string_view t(text);
    if (t.size() >= 3 && IsAsciiLetter(t[0]) && t[1] == ':' && t[2] == '\\')
        return FileSpecFromWindowsPath(out, text);
    if (StartsWith(t, "~/"))
        return ResolveRelativePOSIXPath(out, text, base);
    if (StartsWith(t, "\\\\"))
        return FileSpecFromWindowsPath(out, text);
    if (StartsWith(t, "/"))
        return FileSpecFromPOSIXPath(out, text);
    // With a kind prefix, a rest of three or more characters goes to the database parser with the
    // prefix required: absolute when the colon is followed by "/", else relative to the base. A
    // shorter rest, as ":x" in "file:x", goes to a relative resolver with the whole text, prefix
    // included, as its component, giving the name "file:x".
    std::string_view kind = FindReferencePrefix(text);
    if (!kind.empty()) {
        std::string_view rest = t.substr(kind.size()); // begins with ":"
        if (rest.size() >= 3) {
            if (rest[1] == '/')
                return FileSpecFromAbsoluteFMPath(out, text, true);
            return FileSpecFromFMPath(out, text, &base, true);
        }
        if (t.find('\\') != std::string_view::npos)
            return ResolveRelativeWindowsPath(out, text, base);
        if (t.find('/') != std::string_view::npos)
            return ResolveRelativePOSIXPath(out, text, base);
        return ResolveRelativeWindowsPath(out, text, base);
    }
    return ResolveRelativePOSIXPath(out, text, base);
}

// The record of an absolute POSIX path: the volume whose mount path is the path's longest prefix (first
// as written, then with its links resolved), else the boot volume with the whole path.
Status SetFromAbsolutePath(XFileSpec& out, const std::string& path, const std::string& bootName) {
    std::optional<std::vector<Volume>> volumes = MountedVolumes();
    if (!volumes)
        return err::kMemoryFull;

    // A path inside the volumes folder names a volume by its first component, mounted or not.
    if (std::optional<std::string> folder = VolumesFolder(); folder && *folder != "/") {
        std::string_view p(path);
        // At least one character must follow the folder and its slash, so the volumes folder
        // itself, even with a trailing "/", falls through to the mount-path search and stays a
        // folder of the boot volume.
        if (p.size() > folder->size() + 1 && PathIsInFolder(p, *folder)) {
            std::string_view rest = p.substr(folder->size() + 1);
            size_t slash = rest.find('/');
            std::string_view volume = rest.substr(0, slash);
            if (!volume.empty() && volume != "." && volume != "..") {
                if (Status status = SetVolume(out, volume); !status.ok())
                    return status;
                SetBootFlag(out, bootName);
                if (slash == std::string_view::npos)
                    return err::kNoError;
                return SetTail(out, rest.substr(slash), '/');
            }
        }
    }

    // The path as written is tried first; only if no mount path contains it is its link-resolved
    // form matched against the real mount paths, so a missing file behind a link into Data still
    // lands on Data.
    const Volume* volume = FindVolumeOfPath(*volumes, path, false);
    std::string tail;
    if (volume != nullptr) {
        tail = path.substr(volume->mountPath.size());
    } else if (std::optional<std::string> real = RealPathOfItemOrFolder(path)) {
        volume = FindVolumeOfPath(*volumes, *real, true);
        if (volume != nullptr)
            tail = real->substr(volume->realMountPath.size());
    }
    // No volume found: the boot volume, with the whole path as its tail and the flags replaced by
    // the boot flag alone.
    if (volume == nullptr) {
        out.flags = XFileSpec::kOnBootVolume;
        if (Status status = SetVolume(out, bootName); !status.ok())
            return status;
        return SetTail(out, path, '/');
    }
    if (Status status = SetVolume(out, volume->name); !status.ok())
        return status;
    SetBootFlag(out, bootName);
    // A path equal to the mount path leaves an empty tail; "/" makes the record the volume's root.
    return SetTail(out, tail.empty() ? "/" : tail, '/');
}

} // namespace

// The view points into the caller's text and leaves off the colon: "imagemac:/x" gives "imagemac".
std::string_view FindReferencePrefix(const char* text) {
    if (text == nullptr)
        return {};
    for (const char* prefix : kReferencePrefixes)
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0)
            return std::string_view(text, std::strlen(prefix) - 1);
    return {};
}

// A parse failure returns its own status; on success the answer is the record's existence status,
// so a well-formed path to a missing file answers kFileNotFound with out filled.
Status FileSpecFromText(XFileSpec& out, const char* text, const XFileSpec& base) {
    if (text == nullptr)
        return err::kParamError;
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    Status status = RouteText(out, text, base);
    return status.ok() ? FileSpecExists(out) : status;
}

Status FileSpecFromPOSIXPath(XFileSpec& out, const char* path) {
    out.Clear();
    if (path == nullptr)
        return err::kParamError;
    std::optional<std::string> bootName = GetBootVolumeName();
    if (!bootName)
        return err::kMemoryFull;
    std::string text = path;
    // The tilde is expanded once and the result is not parsed again, so a home path that itself
    // starts with "~" stops at the rooted check below.
    if (!text.empty() && text[0] == '~') {
        // Only the first character is replaced: "~/x" is the home folder's x, "~x" glues x to its path.
        std::optional<std::string> home = GetHomeFolderPath();
        if (!home)
            return err::kMemoryFull;
        text = *home + text.substr(1);
    }
    if (text.empty() || text[0] != '/')
        return err::kNoSuchVolume;
    if (Status status = SetFromAbsolutePath(out, text, *bootName); !status.ok())
        return status;
    return FileSpecCheckParent(out);
}

namespace {

// The steps both relative forms share: the base must be an existing folder, then the text is applied to
// a copy of it (the base may be the output record itself).
Status ResolveRelative(XFileSpec& out, const char* text, const XFileSpec& base, char separator) {
    // The copy is taken before out.Clear because base may be out itself; clearing first would
    // erase the base.
    XFileSpec copy(base);
    out.Clear();
    if (text == nullptr)
        return err::kParamError;
    if (!FileSpecIsDirectory(copy))
        return err::kFolderNotFound;
    return ApplyRelativeText(out, text, copy, separator);
}

} // namespace

Status ResolveRelativePOSIXPath(XFileSpec& out, const char* text, const XFileSpec& base) {
    if (Status status = ResolveRelative(out, text, base, '/'); !status.ok())
        return status;
    return FileSpecExists(out);
}

Status ResolveRelativeWindowsPath(XFileSpec& out, const char* text, const XFileSpec& base) {
    if (Status status = ResolveRelative(out, text, base, '\\'); !status.ok())
        return status;
    // A "\" in the text drops every flag, the boot flag included; without one the base's flags
    // stay. No existence check follows.
    if (std::strchr(text, '\\') != nullptr)
        out.flags = 0;
    return err::kNoError;
}

Status FileSpecFromWindowsPath(XFileSpec& out, const char* text) {
    std::optional<std::string> bootName = GetBootVolumeName();
    out.Clear();
    if (text == nullptr)
        return err::kParamError;
    if (!bootName)
        return err::kMemoryFull;
    std::string_view t(text);
    Status status;
    // The letter is upper-cased and the volume is "X:"; the rest from the first "\" is the tail,
    // so "c:\y\z.txt" gives C:|y|z.txt.
    if (t.size() >= 3 && IsAsciiLetter(t[0]) && t[1] == ':' && t[2] == '\\') {
        char drive[3] = {static_cast<char>(t[0] >= 'a' ? t[0] - 'a' + 'A' : t[0]), ':', '\0'};
        out.volume.Assign(drive);
        status = SetTail(out, t.substr(2), '\\');
    } else if (StartsWith(t, "\\\\")) {
        out.flags = XFileSpec::kUncLocation;
        out.volume.Assign("\\");
        status = SetTail(out, t.substr(1), '\\');
    } else {
        return err::kNoSuchVolume;
    }
    if (!status.ok())
        return status;
    SetBootFlag(out, *bootName);
    return FileSpecCheckParent(out);
}

Status FileSpecFromFMPath(XFileSpec& out, const char* text, const XFileSpec* base, bool requirePrefix) {
    std::optional<std::string> bootName = GetBootVolumeName();
    if (!bootName) {
        out.Clear();
        return err::kMemoryFull;
    }
    std::optional<XFileSpec> baseCopy;
    if (base != nullptr)
        baseCopy.emplace(*base);
    if (text == nullptr) {
        out.Clear();
        return err::kParamError;
    }
    // An empty text becomes "./" (with "file:" in front when a prefix is required), which resolves
    // to the base folder given as its parent plus its name.
    std::string t = *text != '\0' ? text : (requirePrefix ? "file:./" : "./");
    std::string_view kind = FindReferencePrefix(t.c_str());
    out.Clear();
    if (requirePrefix) {
        if (kind.empty())
            return err::kParamError;
        t.erase(0, kind.size() + 1);
    } else if (!kind.empty()) {
        return err::kParamError;
    }

    // The first component is the volume ("/Data/x/b.jpg" gives Data|x|b.jpg); a text starting with
    // "//" names no volume, and one without a further "/" is the volume's root.
    if (!t.empty() && t[0] == '/') {
        std::string_view rest = std::string_view(t).substr(1);
        if (!rest.empty() && rest[0] == '/')
            return err::kNoSuchVolume;
        size_t slash = rest.find('/');
        if (Status status = SetVolume(out, rest.substr(0, slash)); !status.ok())
            return status;
        if (slash != std::string_view::npos)
            if (Status status = SetTail(out, rest.substr(slash), '/'); !status.ok())
                return status;
        SetBootFlag(out, *bootName);
        return FileSpecExists(out);
    }

    // A null base reports a missing folder, as does a base that is not an existing folder.
    if (!baseCopy || !FileSpecIsDirectory(*baseCopy))
        return err::kFolderNotFound;
    if (Status status = ApplyRelativeText(out, t, *baseCopy, '/'); !status.ok())
        return status;
    SetBootFlag(out, *bootName);
    return FileSpecExists(out);
}

Status FileSpecFromAbsoluteFMPath(XFileSpec& out, const char* text, bool requirePrefix) {
    return FileSpecFromFMPath(out, text, nullptr, requirePrefix);
}

Status FileSpecSetPOSIXTail(XFileSpec& location, std::string_view tail) {
    return SetTail(location, tail, '/');
}

Status FileSpecSetWindowsTail(XFileSpec& location, std::string_view tail) {
    return SetTail(location, tail, '\\');
}

Status FileSpecFromAlias(XFileSpec& out, const AliasRecord& alias) {
    FSRef ref;
    if (Status status = ResolveAlias(alias, ref); !status.ok()) {
        out.Clear();
        return status;
    }
    return FileSpecFromFSRef(out, ref);
}

} // namespace vell::files
