// The steps of the image benchmark on the image library's entry points, one step per run so that each
// is timed and measured on its own:
//   image_steps convert IN OUT TYPE     IN converted to TYPE (e.g. PNGf)
//   image_steps resize IN OUT PERCENT   Vell_TResize and Vell_TApply: a "KVIM" stream with its preview
//   image_steps rotate IN OUT DEGREES   Vell_TRotate and Vell_TApply
//   image_steps blur IN OUT SIGMA       Vell_EffectApply with the blur
//   image_steps walk IN OUT COUNT       the first COUNT images of an animation read in turn (each as shown,
//                                       over the images before it), the last converted to PNG
// IN is an image file, or a "KVIM" stream written by an earlier step; OUT receives the result's main
// stream (the preview is made, as the functions make it, and dropped).
#include "media/images/image_conversion.h"
#include "media/images/image_operations.h"
#include "media/images/image_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>

using namespace vell;
using namespace vell::images;

namespace {

int Fail(const Status& status) {
    std::fprintf(stderr, "image_steps: %d %s\n", status.code(), status.message().c_str());
    return 1;
}

Result<ImageImporter> OpenInput(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes data(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    if (data.size() >= 4 && std::string(data.begin(), data.begin() + 4) == "PICT") {
        Result<TypedImageData> prepared = PrepareContainerImage(kNativeImageType, std::move(data));
        if (!prepared)
            return prepared.status();
        return ImageImporter::Open(std::move(prepared->data), prepared->type);
    }
    return ImageImporter::Open(std::move(data));
}

bool WriteOutput(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: image_steps convert|resize|rotate|blur|walk IN OUT VALUE\n");
        return 2;
    }
    const std::string step = argv[1], value = argv[4];
    Result<ImageImporter> input = OpenInput(argv[2]);
    if (!input)
        return Fail(input.status());
    const PreviewSettings preview; // the defaults: quality 512, marked
    Result<ImageStreams> out = Status(err::kParamError, "unknown step");
    if (step == "convert") {
        out = ConvertImage(*input, FourCC::FromText(value).value_or(FourCC("PNGf")), {}, preview);
    } else if (step == "resize" || step == "rotate") {
        TransformState state;
        Result<ImageInfo> info = input->Info();
        if (!info)
            return Fail(info.status());
        if (step == "resize") {
            const double factor = std::atof(value.c_str()) / 100;
            state.resize = TransformState::Size{int32_t(std::lround(info->width * factor)), 0};
        } else {
            const double r = std::atof(value.c_str()) / 180 * std::numbers::pi;
            state.matrix =
                ToFixed(Matrix{{{std::cos(r), std::sin(r), 0}, {-std::sin(r), std::cos(r), 0}, {0, 0, 1}}});
        }
        out = TransformImage(*input, state, preview);
    } else if (step == "blur") {
        out = ApplyEffectToImages("version=1\rwhat=blur\rsigma=" + value + "\r", *input, nullptr, preview);
    } else if (step == "walk") {
        const uint32_t count = uint32_t(std::max(1L, std::atol(value.c_str())));
        for (uint32_t i = 0; i + 1 < count; ++i) {
            Status selected = input->SelectImage(i + 1);
            Result<std::unique_ptr<RowSource>> rows = selected.ok() ? input->Rows() : selected;
            Result<Image> image = rows ? ReadImage(**rows) : rows.status();
            if (!image)
                return Fail(image.status());
        }
        if (Status selected = input->SelectImage(count); !selected.ok())
            return Fail(selected);
        out = ConvertImage(*input, FourCC("PNGf"), {}, preview);
    }
    if (!out)
        return Fail(out.status());
    return WriteOutput(argv[3], out->CopyOfData()) ? 0
                                                   : Fail(Status(err::kIOError, "cannot write the output"));
}
