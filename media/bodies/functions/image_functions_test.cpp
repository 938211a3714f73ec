// The image functions through the plug-in in a host session, their bodies run by the agent: fixtures
// made by ImageMagick, results checked by identify as well as by the streams' own headers.
#include "media/images/image_test_support.h"
#include "testing/file_test_support.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vell::bodies {
namespace {

using images::testing::Identify;
using images::testing::Tool;

struct Streams {
    std::vector<std::string> types;
    std::vector<std::vector<uint8_t>> bytes;

    const std::vector<uint8_t>* Find(const std::string& type) const {
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i] == type)
                return &bytes[i];
        return nullptr;
    }
    // "SIZE": width in the high 16 bits, height in the low, big-endian.
    std::string Size() const {
        const std::vector<uint8_t>* size = Find("SIZE");
        if (size == nullptr || size->size() != 4)
            return "none";
        return std::to_string((*size)[0] << 8 | (*size)[1]) + "x" +
               std::to_string((*size)[2] << 8 | (*size)[3]);
    }
};

std::string TypeText(uint32_t code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

class ImageFunctions : public testing::PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        ASSERT_EQ(session->Init(), 57);
        Tool({images::testing::kConvert, "-size", "400x300", "gradient:red-blue", Data("photo.jpg")});
        Tool({images::testing::kConvert, "-size", "64x48", "pattern:checkerboard", Data("board.gif")});
    }

    std::string Data(const std::string& name) { return (sandbox_.Data() / name).string(); }
    std::string Path(const std::string& name) { return testing::CalcTextLiteral("filemac:/Data/" + name); }
    std::string Container(const std::string& name) {
        return "File ( " + testing::CalcTextLiteral(Data(name)) + " )";
    }

    // The streams of a container result; the text of any other result in `text`.
    Streams Evaluate(const std::string& calculation, std::string* text = nullptr) {
        hostapi::Evaluation e = session->Evaluate(calculation);
        EXPECT_TRUE(e.ok()) << e.message;
        Streams out;
        if (!e.ok())
            return out;
        host::ConstDataRef value(e.value.get());
        if (text != nullptr)
            *text = value.GetAsText().ToUTF8();
        host::ConstBinaryDataRef binary = value.GetBinaryData();
        for (int32_t i = 0; i < binary.GetCount(); ++i) {
            out.types.push_back(TypeText(binary.GetTypeCode(i)));
            out.bytes.push_back(binary.GetBytes(i));
        }
        return out;
    }

    // identify's "format width height" of a stream written as a file (a picture gets its file header).
    std::string IdentifyStream(const std::vector<uint8_t>& bytes, const std::string& name) {
        std::vector<uint8_t> file = bytes;
        if (name.ends_with(".pct"))
            file.insert(file.begin(), 512, 0);
        images::testing::WriteBytes(Data(name), file);
        return Identify(Data(name), "%m %w %h");
    }

    testing::Sandbox sandbox_;
};

TEST_F(ImageFunctions, InformationOfFilesAndContainersAndItsErrors) {
    const std::string report = "Height (px): 300\rWidth (px): 400\rDepth (bits): 24\r";
    EXPECT_EQ(Eval("Vell_GetImageInfo ( " + Path("photo.jpg") + " )").substr(0, report.size()), report);
    EXPECT_EQ(Eval("Vell_GetImageInfo ( " + Container("photo.jpg") + " )").substr(0, report.size()), report);
    // The size is the file's, a small one read into the heap and a large one into mapped memory alike.
    Tool({images::testing::kConvert, "-size", "1000x1000", "xc:", "+noise", "Random", Data("noise.png")});
    for (const char* name : {"photo.jpg", "noise.png"}) {
        const std::string size =
            "\rSize (bytes): " + std::to_string(std::filesystem::file_size(Data(name))) + "\r";
        EXPECT_NE(Eval("Vell_GetImageInfo ( " + Path(name) + " )").find(size), std::string::npos) << name;
    }
    EXPECT_EQ(Eval("Vell_GetImageInfo ( " + Path("missing.jpg") + " )"),
              "$-43:Could not find referenced image file");
    images::testing::WriteBytes(Data("notes.png"), std::vector<uint8_t>(100, 'x'));
    EXPECT_EQ(Eval("Vell_GetImageInfo ( " + Path("notes.png") + " )"),
              "$-2005:Could not find QT importer for this type.");
}

TEST_F(ImageFunctions, EveryOutputTypeIsConvertedToAndReadByIdentify) {
    const std::string types = Eval("Vell_ListImageOutputTypes");
    const struct {
        std::string line, format, extension;
    } cases[] = {{"BMPf|bmp|BMP Image", "BMP3", "bmp"},  {"GIFf|gif|GIF Image", "GIF", "gif"},
                 {"JPEG|jpg|JPEG Image", "JPEG", "jpg"}, {"jp2 |jp2|JPEG 2000 Image", "JP2", "jp2"},
                 {"PICT|pct|PICT Image", "PICT", "pct"}, {"PNGf|png|PNG Image", "PNG", "png"},
                 {"TIFF|tif|TIFF Image", "TIFF", "tif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(types.find(c.line + "\r"), std::string::npos);
        const std::string type = c.line.substr(0, 4);
        const Streams out =
            Evaluate("Vell_ConvertImage ( " + Container("photo.jpg") + " ; \"" + type + "\" )");
        ASSERT_NE(out.Find(type), nullptr);
        EXPECT_EQ(out.Size(), "400x300");
        EXPECT_EQ(out.Find("JPEG") != nullptr, type == "jp2 " || type == "JPEG");
        EXPECT_EQ(IdentifyStream(*out.Find(type), "converted." + c.extension), c.format + " 400 300");
    }
    std::string text;
    Evaluate("Vell_ConvertImage ( " + Path("photo.jpg") + " ; \"PNGf\" ; 1 )", &text);
    EXPECT_EQ(text, "$20100:Requires either 2 or 11 parameters");
}

TEST_F(ImageFunctions, TransformsAreAppliedAndKeptInTheState) {
    Eval("Vell_TClear");
    Eval("Vell_TRotate ( 90 )");
    Streams out = Evaluate("Vell_TApply ( " + Path("photo.jpg") + " )");
    ASSERT_NE(out.Find("KVIM"), nullptr);
    EXPECT_EQ(out.Size(), "300x400");
    const std::vector<uint8_t>& native = *out.Find("KVIM");
    ASSERT_GT(native.size(), 4u);
    EXPECT_EQ(std::string(native.begin(), native.begin() + 4), "PICT");
    EXPECT_EQ(IdentifyStream({native.begin() + 4, native.end()}, "rotated.pct"), "PICT 300 400");

    // A resize to a width of 200 (of the source, before the rotation) scales both sides by a half.
    Eval("Vell_TResize ( 200 ; 0 )");
    out = Evaluate("Vell_TApply ( " + Container("photo.jpg") + " )");
    EXPECT_EQ(out.Size(), "150x200");
    EXPECT_NE(out.Find("JPEG"), nullptr);

    std::string text;
    Evaluate("Vell_TApply ( " + Path("missing.jpg") + " )", &text);
    EXPECT_EQ(text, "$-43:Could not find referenced image file");

    // A resize to nothing leaves the image as it is; a four-corner mapping without an area is refused,
    // with no container, and spoils no later image.
    Eval("Vell_TClear");
    Eval("Vell_TResize ( 0 ; 0 )");
    EXPECT_EQ(Evaluate("Vell_TApply ( " + Path("photo.jpg") + " )").Size(), "400x300");
    Eval("Vell_TQuad ( 100 ; 0 ; 0 ; 0 ; 0 ; 0 ; 0 ; 0 ; 0 )");
    out = Evaluate("Vell_TApply ( " + Path("photo.jpg") + " )", &text);
    EXPECT_EQ(text.substr(0, 5), "$-50:");
    EXPECT_TRUE(out.types.empty());
    Eval("Vell_TClear");
    EXPECT_EQ(Evaluate("Vell_TApply ( " + Path("photo.jpg") + " )").Size(), "400x300");
}

TEST_F(ImageFunctions, InsertedImagesEmbeddedAndByReference) {
    Streams out = Evaluate("Vell_InsertImage ( " + Path("board.gif") + " ; 0 )");
    EXPECT_EQ(out.types, (std::vector<std::string>{"GIFf", "SIZE", "JPEG"}));
    EXPECT_EQ(out.Size(), "64x48");
    EXPECT_EQ(IdentifyStream(*out.Find("JPEG"), "preview.jpg"), "JPEG 64 48");

    out = Evaluate("Vell_InsertImage ( " + Path("photo.jpg") + " ; 0 )");
    EXPECT_EQ(out.types, (std::vector<std::string>{"JPEG", "SIZE"}));

    std::string text;
    Evaluate("Vell_InsertImage ( " + Path("board.gif") + " ; 1 )", &text);
    EXPECT_EQ(text.substr(0, text.find('\r')), "size:64,48");
    Evaluate("Vell_InsertImage ( " + Container("board.gif") + " ; 1 )", &text);
    EXPECT_EQ(text, "$0:Source must be a file to import by reference");
}

// A JPEG whose data ends early still converts (as far as it goes, the rest drawn from no data), and the
// last-error record says so; the functions that decode it whole all do.
TEST_F(ImageFunctions, AJpegCutShortIsReportedInTheErrorRecord) {
    std::vector<uint8_t> jpeg = images::testing::ReadBytes(Data("photo.jpg"));
    jpeg.resize(jpeg.size() / 2);
    images::testing::WriteBytes(Data("cut.jpg"), jpeg);
    const struct {
        std::string call, name, stream;
    } cases[] = {{"Vell_ConvertImage ( " + Path("cut.jpg") + " ; \"PNGf\" )", "Vell_ConvertImage", "PNGf"},
                 {"Vell_TApply ( " + Path("cut.jpg") + " )", "Vell_TApply", "KVIM"},
                 {"Vell_EffectApply ( " + Path("cut.jpg") + " ; \"version=1\rwhat=tint\r\" )",
                  "Vell_EffectApply", "KVIM"}};
    Eval("Vell_TClear");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Eval("Vell_ExtractInfo ( \"a: 1\" ; \"a\" )"); // a call that clears the record
        const Streams out = Evaluate(c.call);
        ASSERT_NE(out.Find(c.stream), nullptr);
        EXPECT_EQ(out.Size(), "400x300");
        EXPECT_EQ(Eval("Vell_GetLastError").substr(0, 5 + c.name.size() + 2), "$-39:" + c.name + ": ");
    }
}

TEST_F(ImageFunctions, EffectsFromTheirDescription) {
    std::string description;
    Evaluate("Vell_EffectDialog ( \"blur\" )", &description);
    EXPECT_NE(description.find("what=blur"), std::string::npos) << description;
    Streams out = Evaluate("Vell_EffectApply ( " + Path("photo.jpg") + " ; " +
                           testing::CalcTextLiteral(description) + " ; \"\" )");
    ASSERT_NE(out.Find("KVIM"), nullptr);
    EXPECT_EQ(out.Size(), "400x300");

    std::string text;
    Evaluate("Vell_EffectApply ( " + Path("photo.jpg") + " ; \"what=nothing\" )", &text);
    EXPECT_EQ(text.substr(0, 5), "$-50:");
}

} // namespace
} // namespace vell::bodies
