// The headless dialogs: the effects offered, and the answers of the responder's answer file (cancel, a
// choice with settings, nothing, nonsense).
#include "media/images/image_dialogs.h"
#include "media/images/image_test_support.h"
#include "platform/appkit/responder.h"

#include <cstdlib>

namespace vell::images {
namespace {

using namespace vell::images::testing;

// Answers the dialogs from an answer file with these lines while it lives.
class Answers {
public:
    explicit Answers(const std::string& lines) {
        WriteBytes(dir_ / "answers", ByteView(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()));
        ::setenv("VELLARION_ANSWERS", (dir_ / "answers").c_str(), 1);
        platform::appkit::ReloadAnswers();
    }
    ~Answers() {
        ::unsetenv("VELLARION_ANSWERS");
        platform::appkit::ReloadAnswers();
    }

private:
    TempDir dir_;
};

TEST(EffectDialog, OffersOneImageEffectsAndComposites) {
    EXPECT_EQ(OfferedEffects(FourCC()).size(), Effects().size());
    ASSERT_EQ(OfferedEffects(FourCC("ckey")).size(), 1u);
    EXPECT_EQ(OfferedEffects(FourCC("ckey"))[0]->minorClass, kCompositeClass);
    EXPECT_TRUE(OfferedEffects(FourCC("zoom")).empty());
    EXPECT_EQ(ChooseVideoEffect(FourCC("zoom")).outcome, EffectChoice::kNothingOffered);
}

TEST(EffectDialog, AnswersFromTheAnswerFile) {
    Answers answers("effect = cancel\n"
                    "effect = shrp amount=2.5\n"
                    "effect = blur sigma=500 shape=round\n"
                    "effect = zoom\n");
    EXPECT_EQ(ChooseVideoEffect(FourCC()).outcome, EffectChoice::kCancelled);
    EffectChoice chosen = ChooseVideoEffect(FourCC());
    EXPECT_EQ(chosen.outcome, EffectChoice::kChosen);
    EXPECT_EQ(chosen.description, "version=1\rwhat=shrp\rsigma=1\ramount=2.5\r");
    // Settings the effect does not take are left out.
    EXPECT_EQ(ChooseVideoEffect(FourCC()).description, "version=1\rwhat=blur\rsigma=2\r");
    // An effect not offered: the first offered, as without an answer.
    EXPECT_EQ(ChooseVideoEffect(FourCC("tint")).description,
              "version=1\rwhat=tint\rred=112\rgreen=66\rblue=20\ramount=1\r");
    EXPECT_EQ(ChooseVideoEffect(FourCC()).description, "version=1\rwhat=blur\rsigma=2\r");
    // What the dialog answers, the apply step reads.
    EXPECT_TRUE(ParseEffectDescription(chosen.description).ok());
}

TEST(ExportDialog, SettingsOfTheExporter) {
    Answers answers("image-export = depth=8 interlace=1 quality=5\n"
                    "image-export = cancel\n"
                    "image-export = quality=300 hres=150\n");
    Result<std::string> png = RunExportSettingsDialog(FourCC("PNGf"));
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(*png, "type=PNGf\rdepth=8\rinterlace=1\rhres=72\rvres=72\r");
    EXPECT_EQ(*RunExportSettingsDialog(FourCC("TIFF")),
              "type=TIFF\rdepth=24\rpackbits=0\rhres=72\rvres=72\r");
    EXPECT_EQ(*RunExportSettingsDialog(FourCC("JPEG")),
              "type=JPEG\rdepth=24\rquality=300\rinterlace=0\rhres=150\rvres=72\r");
    EXPECT_EQ(RunExportSettingsDialog(FourCC("8BPS")).code(), err::kBadComponentType);
}

} // namespace
} // namespace vell::images
