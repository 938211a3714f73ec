#include "media/id3/taglib/id3_tag_source.h"

#include "base/error_codes.h"
#include "base/fourcc.h"
#include "core/texts/text_scanning.h"
#include "media/id3/taglib/id3_stored_tag.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <vector>

namespace vell::id3 {
namespace {

using TagLib::ByteVector;
using TagLib::ID3v2::Frame;

// TagLib's padding of a rendered tag.
constexpr uint64_t kMinimumPadding = 1024;
constexpr uint64_t kMaximumPadding = 1024 * 1024;

std::string FrameIDOf(const Frame& frame) {
    const ByteVector id = frame.frameID();
    return std::string(id.data(), id.size());
}

ByteVector ToByteVector(const std::string& text) {
    return ByteVector(text.data(), static_cast<unsigned int>(text.size()));
}

// The frame ids that stand for the same thing in ID3v2.3 and ID3v2.4 (the year and the recording time,
// the original release year and time), so that setting one replaces the other.
std::vector<std::string> SameKind(const std::string& id) {
    if (id == "TYER" || id == "TDRC")
        return {"TYER", "TDRC"};
    if (id == "TORY" || id == "TDOR")
        return {"TORY", "TDOR"};
    return {id};
}

// The first frame of that id; a year is found in an ID3v2.4 recording time too.
const Frame* FindFrame(const TagLib::ID3v2::Tag& tag, const std::string& id) {
    const TagLib::ID3v2::FrameList& frames = tag.frameList(ToByteVector(id));
    if (!frames.isEmpty())
        return frames.front();
    if (id == "TYER")
        return FindFrame(tag, "TDRC");
    return nullptr;
}

// CR LF and LF become CR.
std::string WithCarriageReturns(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i] == '\n' ? '\r' : text[i];
    }
    return out;
}

std::optional<std::string> InfoList(const TagLib::ID3v2::Tag& tag, int version, bool readAllAsCode) {
    std::string list;
    for (const Frame* frame : tag.frameList()) {
        const std::string id = FrameIDOf(*frame);
        std::optional<std::string> value = ID3FrameValue(*frame, version);
        if (!value)
            continue;
        std::string name;
        if (readAllAsCode) {
            name = "@" + id;
        } else if (const char* tableName = ID3FrameTableName(id)) {
            name = tableName;
        } else {
            continue;
        }
        if (id == "COMM")
            value = EncodeNumericEntities(value->c_str());
        list += name + ": " + *value + "\r";
    }
    if (list.empty())
        return std::nullopt;
    return list;
}

uint32_t PictureStreamType(const TagLib::String& mimeType) {
    std::string type = mimeType.to8Bit(true);
    for (char& c : type)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (type.rfind("IMAGE/", 0) == 0)
        type.erase(0, 6);
    if (type == "PNG")
        return FourCC("PNGf").value();
    if (type == "JPG" || type == "JPEG")
        return FourCC("JPEG").value();
    if (type == "BMP")
        return FourCC("BMPf").value();
    if (type == "GIF")
        return FourCC("GIFf").value();
    return 0;
}

std::unique_ptr<Frame> NewTextFrame(const std::string& id, const std::string& value) {
    using namespace TagLib::ID3v2;
    const TagLib::String text(value, TagLib::String::UTF8);
    // ID3v2.3 knows ISO-8859-1 and UTF-16 with a byte-order mark.
    const TagLib::String::Type encoding = text.isLatin1() ? TagLib::String::Latin1 : TagLib::String::UTF16;
    if (id == "COMM") {
        auto frame = std::make_unique<CommentsFrame>(encoding);
        frame->setLanguage("XXX");
        frame->setText(text);
        return frame;
    }
    if (id == "USLT") {
        auto frame = std::make_unique<UnsynchronizedLyricsFrame>(encoding);
        frame->setLanguage("XXX");
        frame->setText(text);
        return frame;
    }
    if (id == "TXXX")
        return std::make_unique<UserTextIdentificationFrame>(TagLib::String(), text, encoding);
    if (id[0] == 'T') {
        auto frame = std::make_unique<TextIdentificationFrame>(ToByteVector(id), encoding);
        frame->setText(text);
        return frame;
    }
    return nullptr;
}

bool HasTextField(const std::string& id) {
    return id[0] == 'T' || id == "COMM" || id == "USLT";
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsBlankOrLineEnd(char c) {
    return IsBlank(c) || c == '\r' || c == '\n';
}

// The ID3v2.2 image formats and the MIME types that ID3v2.3 names them by.
void SetPictureMimeTypesFromImageFormats(TagLib::ID3v2::Tag& tag) {
    for (Frame* frame : tag.frameList(ByteVector("APIC"))) {
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture)
            continue;
        std::string format = ID3v22ImageFormat(picture->mimeType());
        for (char& c : format)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const char* mime = nullptr;
        if (format == "PNG")
            mime = "image/png";
        else if (format == "JPG" || format == "JPEG")
            mime = "image/jpeg";
        else if (format == "BMP")
            mime = "image/bmp";
        else if (format == "GIF")
            mime = "image/gif";
        else if (format.rfind("TIF", 0) == 0)
            mime = "image/tif";
        if (mime)
            picture->setMimeType(mime);
    }
}

// The frames TagLib turns into others when it writes ID3v2.3, and what they become.
std::string FrameIDInV23(const std::string& id) {
    if (id == "TDRC")
        return "TYER";
    if (id == "TDOR")
        return "TORY";
    if (id == "TIPL" || id == "TMCL")
        return "IPLS";
    return id;
}

std::map<std::string, int> CountFrames(const TagLib::ID3v2::Tag& tag) {
    std::map<std::string, int> counts;
    for (const Frame* frame : tag.frameList())
        ++counts[FrameIDOf(*frame)];
    return counts;
}

// The ids of the frames that would not survive the rendered tag of that version: frames TagLib cannot
// write faithfully (encrypted or grouped ones, ids without a four-letter form, frames asking to be
// dropped on change) and frames missing when the rendered tag is read back.
std::string LostFrames(const TagLib::ID3v2::Tag& tag, const ByteVector& rendered,
                       TagLib::ID3v2::Version version) {
    std::string lost;
    auto note = [&lost](const std::string& id) {
        if (lost.find(id) == std::string::npos)
            lost += (lost.empty() ? "" : ", ") + id;
    };
    for (const Frame* frame : tag.frameList()) {
        const ID3FrameFlags flags = FrameFlags(*frame);
        const std::string id = FrameIDOf(*frame);
        if (id.size() != 4 || flags.encrypted || flags.grouped || flags.discardWhenAltered)
            note(id);
    }
    ByteVector copy = rendered;
    TagLib::ByteVectorStream stream(copy);
    ID3FrameFactory factory;
    TagLib::MPEG::File reread(&stream, &factory, false);
    TagLib::ID3v2::Tag* written = reread.ID3v2Tag(false);
    std::map<std::string, int> after;
    if (written) {
        RestoreStoredFrameIDs(*written);
        after = CountFrames(*written);
    }
    for (const auto& [id, count] : CountFrames(tag)) {
        const std::string target = version == TagLib::ID3v2::v3 ? FrameIDInV23(id) : id;
        const int needed = target == id ? count : 1;
        if (after[target] < needed)
            note(id);
    }
    return lost;
}

// The tag rendered by TagLib in that version. TagLib rewrites genre texts for ID3v2.3 ("17" becomes
// "(17)"): genre frames are rendered under a stand-in id instead and get their id back in the bytes.
ByteVector RenderInVersion(TagLib::ID3v2::Tag& tag, TagLib::ID3v2::Version version) {
    if (version == TagLib::ID3v2::v4)
        return tag.render(version);
    RenameFrames(tag, ByteVector("TCON"), ByteVector(kStoredGenreID));
    ByteVector rendered = tag.render(version);
    RenameFrames(tag, ByteVector(kStoredGenreID), ByteVector("TCON"));
    const ByteVector body = rendered.mid(kID3TagHeaderSize);
    for (const size_t offset : ID3FramesOf(body, 3).offsets) {
        const auto at = static_cast<unsigned int>(kID3TagHeaderSize + offset);
        if (rendered.containsAt(ByteVector(kStoredGenreID), at))
            std::copy_n("TCON", 4, rendered.begin() + at);
    }
    return rendered;
}

// TagLib pads a rendered tag by the data it was read from, which for the plain copy of a tag is not the
// file: the padding is set again as TagLib sets it for the file. What is left of the old tag's room when
// the frames fit and that is no more than 1% of the file (at least 1 KiB, at most 1 MiB); else 1 KiB.
ByteVector WithPaddingFor(const ByteVector& rendered, int version, const ID3TagSource& source) {
    const size_t framesSize = ID3FramesOf(rendered.mid(kID3TagHeaderSize), version).end;
    const uint64_t threshold = std::clamp(source.DataSize() / 100, kMinimumPadding, kMaximumPadding);
    const uint64_t room = source.OriginalBodySize();
    const uint64_t padding =
        room > framesSize && room - framesSize <= threshold ? room - framesSize : kMinimumPadding;
    const auto bodySize = static_cast<unsigned int>(framesSize + padding);
    ByteVector padded = rendered.mid(0, 6) + TagLib::ID3v2::SynchData::fromUInt(bodySize) +
                        rendered.mid(kID3TagHeaderSize, static_cast<unsigned int>(framesSize));
    padded.resize(static_cast<unsigned int>(kID3TagHeaderSize + bodySize), '\0');
    return padded;
}

// The values an ID3v2.4 tag keeps under its own ids: the year and original year as recording times.
void UseVersion24DateFrames(TagLib::ID3v2::Tag& tag) {
    RenameFrames(tag, ByteVector("TYER"), ByteVector("TDRC"));
    RenameFrames(tag, ByteVector("TORY"), ByteVector("TDOR"));
}

// Where the old tag ends: after the ID3v2 tag at the start of the file, or 0 without one. False when the
// file starts with a tag TagLib did not read, or TagLib read a tag elsewhere.
bool OldTagEnd(ID3ByteSource& file, const ID3TagSource& source, uint64_t& end) {
    std::array<uint8_t, 3> start{};
    const bool startsWithTag =
        file.ReadAt(0, start) == start.size() && std::equal(start.begin(), start.end(), "ID3");
    end = source.OriginalTagSize();
    return startsWithTag == (source.Tag() != nullptr);
}

// The ID3v1 tag that ends the file, when it lies behind the ID3v2 tag.
std::optional<ID3v1Fields> StoredID3v1Tag(ID3ByteSource& file, uint64_t fileSize, uint64_t oldTagEnd) {
    if (fileSize < oldTagEnd + kID3v1TagSize)
        return std::nullopt;
    std::array<uint8_t, kID3v1TagSize> bytes{};
    if (file.ReadAt(fileSize - kID3v1TagSize, bytes) != bytes.size())
        return std::nullopt;
    return ParseID3v1Tag(bytes);
}

} // namespace

Status ID3TagSource::OpenStream(TagLib::IOStream* stream) {
    file_ = std::make_unique<TagLib::MPEG::File>(stream, &layoutFactory_, false);
    if (!file_->isValid())
        return err::kUnknownError;
    dataSize_ = static_cast<uint64_t>(std::max(0L, stream->length()));
    if (!file_->hasID3v2Tag())
        return 0;
    // Where the tag lies, its size and its version come from TagLib's reading of the data itself.
    const TagLib::ID3v2::Header& header = *file_->ID3v2Tag(false)->header();
    majorVersion_ = static_cast<int>(header.majorVersion());
    originalTagSize_ = header.completeTagSize(); // rendering the tag changes its header
    originalBodySize_ = header.tagSize();
    tag_ = file_->ID3v2Tag(false);
    completelyRead_ = false;
    if (const std::optional<PlainID3Tag> plain = ReadPlainID3Tag(*stream)) {
        plainStream_ = std::make_unique<TagLib::ByteVectorStream>(plain->bytes);
        plainFile_ = std::make_unique<TagLib::MPEG::File>(plainStream_.get(), &factory_, false);
        tag_ = plainFile_->ID3v2Tag(true);
        completelyRead_ = plain->complete && tag_->frameList().size() == plain->frameCount;
    }
    RestoreStoredFrameIDs(*tag_);
    v1FieldsAsRead_ = ID3v1FieldsOf(*tag_);
    return 0;
}

TagLib::ID3v2::Tag& ID3TagSource::TagForWriting() {
    return tag_ ? *tag_ : *file_->ID3v2Tag(true);
}

std::optional<std::string> BuildID3InfoList(const ID3TagSource& source, const std::string& tagName,
                                            bool readAllAsCode, bool& isPicture) {
    isPicture = false;
    const TagLib::ID3v2::Tag* tag = source.Tag();
    if (!tag)
        return std::nullopt;
    if (tagName.empty())
        return InfoList(*tag, source.MajorVersion(), readAllAsCode);
    const std::string id = FindID3FrameID(tagName, readAllAsCode);
    if (id.empty())
        return std::nullopt;
    const Frame* frame = FindFrame(*tag, id);
    if (!frame)
        return std::nullopt;
    if (id == "APIC") {
        isPicture = true;
        return std::string();
    }
    std::optional<std::string> value = ID3FrameValue(*frame, source.MajorVersion());
    if (value && id == "COMM")
        value = WithCarriageReturns(*value);
    return value;
}

std::optional<ID3Picture> ID3PictureOf(const ID3TagSource& source, const std::string& tagName) {
    const TagLib::ID3v2::Tag* tag = source.Tag();
    const std::string id = FindID3FrameID(tagName, !tagName.empty() && tagName[0] == '@');
    const Frame* frame = tag && !id.empty() ? FindFrame(*tag, id) : nullptr;
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (!picture)
        return std::nullopt;
    const ByteVector bytes = picture->picture();
    return ID3Picture{PictureStreamType(picture->mimeType()),
                      std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

Status SetID3TagValue(TagLib::ID3v2::Tag& tag, uint64_t fileSize, const std::string& name,
                      const std::string& value) {
    if (fileSize == 0)
        return err::kFileNotFound;
    if (name.empty()) {
        // Plain pointers: a copy of TagLib's list would share its ownership of the frames.
        const std::vector<Frame*> frames(tag.frameList().begin(), tag.frameList().end());
        for (Frame* frame : frames)
            tag.removeFrame(frame);
        return 0;
    }
    const std::string id = FindID3FrameID(name, name[0] == '@');
    if (id.empty() || (!value.empty() && !HasTextField(id)))
        return err::kTagNotFound;
    for (const std::string& kind : SameKind(id))
        tag.removeFrames(ToByteVector(kind));
    if (value.empty())
        return 0;
    std::unique_ptr<Frame> frame = NewTextFrame(id, value);
    if (!frame)
        return err::kTagNotFound;
    tag.addFrame(frame.release()); // the tag owns its frames
    return 0;
}

Status ParseInfoList(TagLib::ID3v2::Tag& tag, uint64_t fileSize, const std::string& text) {
    size_t i = 0;
    const size_t end = text.size();
    for (;;) {
        while (i < end && IsBlankOrLineEnd(text[i]))
            ++i;
        if (i == end)
            return 0;
        std::string name;
        for (;; ++i) {
            if (i == end)
                return err::kInfoListSyntax;
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == ':')
                break;
            if (c < 32 || c > 127)
                return err::kInfoListSyntax;
            name += static_cast<char>(c);
        }
        ++i; // the ":"
        while (i < end && IsBlank(text[i]))
            ++i;
        const size_t valueStart = i;
        while (i < end && text[i] != '\r' && text[i] != '\n')
            ++i;
        std::string value = text.substr(valueStart, i - valueStart);
        if (std::all_of(value.begin(), value.end(), IsBlankOrLineEnd))
            value.clear();
        VELL_RETURN_IF_ERROR(SetID3TagValue(tag, fileSize, name, value));
        if (i == end)
            return 0;
    }
}

Result<ByteVector> RenderID3Tag(ID3TagSource& source) {
    if (!source.CompletelyRead())
        return Status(err::kUnknownError, "the tag holds frames that could not be read");
    TagLib::ID3v2::Tag& tag = source.TagForWriting();
    if (source.MajorVersion() == 2)
        SetPictureMimeTypesFromImageFormats(tag);
    if (tag.frameList().isEmpty())
        return ByteVector();
    TagLib::ID3v2::Version version = TagLib::ID3v2::v3;
    ByteVector rendered = RenderInVersion(tag, version);
    std::string lost = LostFrames(tag, rendered, version);
    if (!lost.empty() && source.MajorVersion() == 4) {
        // Every current reader reads ID3v2.4: the tag keeps its version rather than losing frames.
        version = TagLib::ID3v2::v4;
        UseVersion24DateFrames(tag);
        rendered = RenderInVersion(tag, version);
        lost = LostFrames(tag, rendered, version);
    }
    if (!lost.empty())
        return Status(err::kUnknownError, "the frames " + lost + " cannot be written unchanged");
    return WithPaddingFor(rendered, version == TagLib::ID3v2::v3 ? 3 : 4, source);
}

Result<ID3FileUpdate> PlanID3FileUpdate(ID3TagSource& source, ID3ByteSource& file) {
    uint64_t oldTagEnd = 0;
    if (!OldTagEnd(file, source, oldTagEnd))
        return Status(err::kUnknownError, "the tag is not at the start of the file");
    const uint64_t fileSize = file.Size();
    if (oldTagEnd > fileSize)
        return Status(err::kUnknownError, "the tag runs past the end of the file");
    Result<ByteVector> rendered = RenderID3Tag(source);
    if (!rendered)
        return rendered.status();
    const std::optional<ID3v1Fields> storedV1 = StoredID3v1Tag(file, fileSize, oldTagEnd);
    const std::optional<ID3v1Fields> newV1 =
        UpdatedID3v1Fields(storedV1, source.ID3v1FieldsAsRead(), ID3v1FieldsOf(source.TagForWriting()));
    ID3FileUpdate update;
    update.tag.assign(rendered->begin(), rendered->end());
    update.keptStart = oldTagEnd;
    update.keptEnd = storedV1 ? fileSize - kID3v1TagSize : fileSize;
    if (newV1) {
        const std::array<uint8_t, kID3v1TagSize> v1 = RenderID3v1Tag(*newV1);
        update.v1Tag.assign(v1.begin(), v1.end());
    }
    return update;
}

} // namespace vell::id3
