// The FM_ operations of the small value classes: QuadChar, Locale, Color and CharacterStyle.
#include "objects/small_objects.h"

#include "hostapi/fm_api.h"
#include "objects/boundary.h"

using namespace hostapi::objects;

// QuadChar

namespace {

// Only indexes 0 to 3 exist; any other index throws. The FM_ entry points then report a general
// error and answer 0, so index 4 gives 0.
uint8_t QuadCharByte(const HostQuadChar& q, int32_t i) {
    if (i < 0 || i > 3) {
        throw InvalidArgument("quad-char index out of range");
    }
    return q.bytes[static_cast<size_t>(i)];
}

// Compares the 32-bit codes, where the first byte is the most significant and the bytes are
// unsigned. "JPEG" (0x4A504547) is therefore less than "PNGf" (0x504E4766), and a first byte of
// 0xA9 sorts above any ASCII letter.
template <typename Compare>
bool CompareQuadChars(const HostQuadChar* self, const HostQuadChar* value, HostExceptionRecord* err,
                      Compare compare) {
    // If either pointer fails Need, Guarded records the error and the comparison answers false,
    // whichever operator was asked.
    return Guarded(err, false, [&] { return compare(Need(self).Code(), Need(value).Code()); });
}

} // namespace

HostQuadChar* FM_QuadChar_Constructor1(HostExceptionRecord* err) {
    // A new quad-char has all four bytes zero.
    return Guarded<HostQuadChar*>(err, nullptr, [] { return NewObject<HostQuadChar>(); });
}

HostQuadChar* FM_QuadChar_Constructor2(char c0, char c1, char c2, char c3, HostExceptionRecord* err) {
    return Guarded<HostQuadChar*>(err, nullptr, [&] {
        auto* q = NewObject<HostQuadChar>();
        // Casting each char to uint8_t keeps a negative char, such as '\xA9', as its byte 0xA9
        // rather than sign-extending it.
        q->bytes = {uint8_t(c0), uint8_t(c1), uint8_t(c2), uint8_t(c3)};
        return q;
    });
}

HostQuadChar* FM_QuadChar_Constructor3(const HostQuadChar* value, HostExceptionRecord* err) {
    return Guarded<HostQuadChar*>(err, nullptr, [&] { return NewObject<HostQuadChar>(Need(value)); });
}

HostQuadChar* FM_QuadChar_operatorAS(HostQuadChar* self, const HostQuadChar* value,
                                     HostExceptionRecord* err) {
    // On failure the caller still gets self back, as for every assignment here, so the returned
    // pointer does not signal the error; err does.
    return Guarded<HostQuadChar*>(err, self, [&] {
        Need(self) = Need(value);
        return self;
    });
}

// Both the mutable and the const accessor return the byte's value, so neither lets a caller write
// through the index.
uint8_t FM_QuadChar_operatorAR(HostQuadChar* self, int32_t i, HostExceptionRecord* err) {
    return Query(self, err, uint8_t{0}, [&](const HostQuadChar& q) { return QuadCharByte(q, i); });
}

uint8_t FM_QuadChar_operatorCAR(const HostQuadChar* self, int32_t i, HostExceptionRecord* err) {
    return Query(self, err, uint8_t{0}, [&](const HostQuadChar& q) { return QuadCharByte(q, i); });
}

bool FM_QuadChar_operatorEQ(const HostQuadChar* self, const HostQuadChar* value, HostExceptionRecord* err) {
    return CompareQuadChars(self, value, err, [](uint32_t a, uint32_t b) { return a == b; });
}

bool FM_QuadChar_operatorNE(const HostQuadChar* self, const HostQuadChar* value, HostExceptionRecord* err) {
    return CompareQuadChars(self, value, err, [](uint32_t a, uint32_t b) { return a != b; });
}

bool FM_QuadChar_operatorLT(const HostQuadChar* self, const HostQuadChar* value, HostExceptionRecord* err) {
    return CompareQuadChars(self, value, err, [](uint32_t a, uint32_t b) { return a < b; });
}

bool FM_QuadChar_operatorLE(const HostQuadChar* self, const HostQuadChar* value, HostExceptionRecord* err) {
    return CompareQuadChars(self, value, err, [](uint32_t a, uint32_t b) { return a <= b; });
}

bool FM_QuadChar_operatorGT(const HostQuadChar* self, const HostQuadChar* value, HostExceptionRecord* err) {
    return CompareQuadChars(self, value, err, [](uint32_t a, uint32_t b) { return a > b; });
}

bool FM_QuadChar_operatorGE(const HostQuadChar* self, const HostQuadChar* value, HostExceptionRecord* err) {
    return CompareQuadChars(self, value, err, [](uint32_t a, uint32_t b) { return a >= b; });
}

// Returns the big-endian code, the same value that the ordering comparisons use.
uint32_t FM_QuadChar_GetMacType(const HostQuadChar* self, HostExceptionRecord* err) {
    return Query(self, err, uint32_t{0}, [](const HostQuadChar& q) { return q.Code(); });
}

void FM_QuadChar_SetMacType(HostQuadChar* self, uint32_t value, HostExceptionRecord* err) {
    // Stores the code with its high byte first, so a later GetMacType gives the same value back.
    Update(self, err, [&](HostQuadChar& q) { q.SetCode(value); });
}

// Delete takes no error record into account and reports nothing.
void FM_QuadChar_Delete(HostQuadChar* self, HostExceptionRecord*) {
    DeleteObject(self);
}

// Locale

HostLocale* FM_Locale_Constructor1(int32_t inputType, HostExceptionRecord* err) {
    // The type number is stored as given; no range check is made.
    return Guarded<HostLocale*>(err, nullptr, [&] { return NewObject<HostLocale>(HostLocale{inputType}); });
}

HostLocale* FM_Locale_Constructor2(const HostLocale* copyFrom, HostExceptionRecord* err) {
    return Guarded<HostLocale*>(err, nullptr, [&] { return NewObject<HostLocale>(Need(copyFrom)); });
}

HostLocale* FM_Locale_operatorAS(HostLocale* self, const HostLocale* rhs, HostExceptionRecord* err) {
    return Guarded<HostLocale*>(err, self, [&] {
        Need(self) = Need(rhs);
        return self;
    });
}

void FM_Locale_Delete(HostLocale* self, HostExceptionRecord*) {
    DeleteObject(self);
}

// Color

namespace {

// The two constant colours live as long as the library; Delete leaves them alone.
const HostColor kWhite{255, 255, 255, 255};
// Each FM_ entry point for Color compares against the addresses of these two objects, so they stay
// distinct, library-lifetime objects.
const HostColor kBlack{0, 0, 0, 255};

uint16_t Upsample(uint8_t component) {
    // Multiplying by 257 repeats the byte in both halves, mapping 0..255 onto 0..65535. For
    // example, 255 gives 65535, 128 gives 32896 and 1 gives 257. The product is computed in int,
    // so it cannot overflow before the cast.
    return static_cast<uint16_t>(component * 257);
}

} // namespace

HostColor* FM_Color_Constructor1(HostExceptionRecord* err) {
    // A default colour is opaque black, so it equals the Black constant.
    return Guarded<HostColor*>(err, nullptr, [] { return NewObject<HostColor>(); });
}

HostColor* FM_Color_Constructor2(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                                 HostExceptionRecord* err) {
    return Guarded<HostColor*>(err, nullptr, [&] {
        // Every component, including alpha, is taken as passed.
        return NewObject<HostColor>(HostColor{red, green, blue, alpha});
    });
}

HostColor* FM_Color_Constructor3(const HostColor* color, HostExceptionRecord* err) {
    return Guarded<HostColor*>(err, nullptr, [&] { return NewObject<HostColor>(Need(color)); });
}

void FM_Color_SetRed(HostColor* self, uint8_t r, HostExceptionRecord* err) {
    Update(self, err, [&](HostColor& c) { c.red = r; });
}

void FM_Color_SetGreen(HostColor* self, uint8_t g, HostExceptionRecord* err) {
    Update(self, err, [&](HostColor& c) { c.green = g; });
}

void FM_Color_SetBlue(HostColor* self, uint8_t b, HostExceptionRecord* err) {
    Update(self, err, [&](HostColor& c) { c.blue = b; });
}

void FM_Color_SetAlpha(HostColor* self, uint8_t a, HostExceptionRecord* err) {
    Update(self, err, [&](HostColor& c) { c.alpha = a; });
}

uint8_t FM_Color_GetRed(const HostColor* self, HostExceptionRecord* err) {
    return Query(self, err, uint8_t{0}, [](const HostColor& c) { return c.red; });
}

uint8_t FM_Color_GetGreen(const HostColor* self, HostExceptionRecord* err) {
    return Query(self, err, uint8_t{0}, [](const HostColor& c) { return c.green; });
}

uint8_t FM_Color_GetBlue(const HostColor* self, HostExceptionRecord* err) {
    return Query(self, err, uint8_t{0}, [](const HostColor& c) { return c.blue; });
}

uint8_t FM_Color_GetAlpha(const HostColor* self, HostExceptionRecord* err) {
    return Query(self, err, uint8_t{0}, [](const HostColor& c) { return c.alpha; });
}

uint16_t FM_Color_GetRedUpsample(const HostColor* self, HostExceptionRecord* err) {
    return Query(self, err, uint16_t{0}, [](const HostColor& c) { return Upsample(c.red); });
}

uint16_t FM_Color_GetGreenUpsample(const HostColor* self, HostExceptionRecord* err) {
    return Query(self, err, uint16_t{0}, [](const HostColor& c) { return Upsample(c.green); });
}

uint16_t FM_Color_GetBlueUpsample(const HostColor* self, HostExceptionRecord* err) {
    return Query(self, err, uint16_t{0}, [](const HostColor& c) { return Upsample(c.blue); });
}

uint16_t FM_Color_GetAlphaUpsample(const HostColor* self, HostExceptionRecord* err) {
    return Query(self, err, uint16_t{0}, [](const HostColor& c) { return Upsample(c.alpha); });
}

HostColor* FM_Color_operatorAS(HostColor* self, const HostColor* color, HostExceptionRecord* err) {
    return Guarded<HostColor*>(err, self, [&] {
        // The constants are recognised by address, so a copy of White can be assigned freely, but
        // White itself cannot.
        if (self == &kWhite || self == &kBlack) {
            throw InvalidArgument("the constant colours cannot change");
        }
        Need(self) = Need(color);
        return self;
    });
}

bool FM_Color_operatorEQ(const HostColor* self, const HostColor* color, HostExceptionRecord* err) {
    // The defaulted equality compares all four components, so two colours that differ only in
    // alpha are unequal.
    return Guarded(err, false, [&] { return Need(self) == Need(color); });
}

bool FM_Color_operatorNE(const HostColor* self, const HostColor* color, HostExceptionRecord* err) {
    return Guarded(err, false, [&] { return !(Need(self) == Need(color)); });
}

// The returned pointer needs no deletion, since Delete ignores it; it stays valid as long as the
// library is loaded.
const HostColor* FM_Color_White(void) {
    return &kWhite;
}

const HostColor* FM_Color_Black(void) {
    return &kBlack;
}

void FM_Color_Delete(HostColor* self, HostExceptionRecord*) {
    // Deleting a constant colour is silently ignored, so callers may pass it to Delete like any
    // other colour.
    if (self == &kWhite || self == &kBlack) {
        return;
    }
    DeleteObject(self);
}

// CharacterStyle

HostCharacterStyle* FM_CharacterStyle_Constructor1(HostExceptionRecord* err) {
    return Guarded<HostCharacterStyle*>(err, nullptr, [] { return NewObject<HostCharacterStyle>(); });
}

// A style made from its parts has all of them enabled.
HostCharacterStyle* FM_CharacterStyle_Constructor2(uint16_t font, uint16_t face, uint16_t size,
                                                   const HostColor* color, HostExceptionRecord* err) {
    // The style is built on the stack and then copied into the heap object, so a failing
    // Need(color) allocates nothing.
    return Guarded<HostCharacterStyle*>(err, nullptr, [&] {
        HostCharacterStyle style;
        style.font = font;
        style.face = face;
        style.size = size;
        style.color = Need(color);
        style.fontEnabled = true;
        // All sixteen face bits are set, not just those in face, so the whole face value takes
        // effect, including its zero bits.
        style.enabledFaces = 0xFFFF;
        style.sizeEnabled = true;
        style.colorEnabled = true;
        return NewObject<HostCharacterStyle>(style);
    });
}

HostCharacterStyle* FM_CharacterStyle_Constructor3(const HostCharacterStyle* style,
                                                   HostExceptionRecord* err) {
    return Guarded<HostCharacterStyle*>(err, nullptr,
                                        [&] { return NewObject<HostCharacterStyle>(Need(style)); });
}

void FM_CharacterStyle_EnableFont(HostCharacterStyle* self, HostExceptionRecord* err) {
    Update(self, err, [](HostCharacterStyle& s) { s.fontEnabled = true; });
}

void FM_CharacterStyle_EnableFace(HostCharacterStyle* self, uint16_t face, HostExceptionRecord* err) {
    // ORs bits into the mask and leaves bits already enabled, and the face value itself,
    // untouched.
    Update(self, err, [&](HostCharacterStyle& s) { s.enabledFaces |= face; });
}

void FM_CharacterStyle_EnableSize(HostCharacterStyle* self, HostExceptionRecord* err) {
    Update(self, err, [](HostCharacterStyle& s) { s.sizeEnabled = true; });
}

void FM_CharacterStyle_EnableColor(HostCharacterStyle* self, HostExceptionRecord* err) {
    Update(self, err, [](HostCharacterStyle& s) { s.colorEnabled = true; });
}

void FM_CharacterStyle_DisableFont(HostCharacterStyle* self, HostExceptionRecord* err) {
    Update(self, err, [](HostCharacterStyle& s) { s.fontEnabled = false; });
}

void FM_CharacterStyle_DisableFace(HostCharacterStyle* self, uint16_t face, HostExceptionRecord* err) {
    Update(self, err,
           [&](HostCharacterStyle& s) { s.enabledFaces = static_cast<uint16_t>(s.enabledFaces & ~face); });
}

void FM_CharacterStyle_DisableAllFaces(HostCharacterStyle* self, HostExceptionRecord* err) {
    Update(self, err, [](HostCharacterStyle& s) { s.enabledFaces = 0; });
}

void FM_CharacterStyle_DisableSize(HostCharacterStyle* self, HostExceptionRecord* err) {
    Update(self, err, [](HostCharacterStyle& s) { s.sizeEnabled = false; });
}

void FM_CharacterStyle_DisableColor(HostCharacterStyle* self, HostExceptionRecord* err) {
    Update(self, err, [](HostCharacterStyle& s) { s.colorEnabled = false; });
}

void FM_CharacterStyle_DisableAll(HostCharacterStyle* self, HostExceptionRecord* err) {
    // Only the enable flags are cleared; font, face, size and colour keep their values.
    Update(self, err, [](HostCharacterStyle& s) {
        s.fontEnabled = false;
        s.enabledFaces = 0;
        s.sizeEnabled = false;
        s.colorEnabled = false;
    });
}

bool FM_CharacterStyle_IsAllDisabled(const HostCharacterStyle* self, HostExceptionRecord* err) {
    return Query(self, err, false, [](const HostCharacterStyle& s) { return s.IsAllDisabled(); });
}

bool FM_CharacterStyle_IsFontEnabled(const HostCharacterStyle* self, HostExceptionRecord* err) {
    return Query(self, err, false, [](const HostCharacterStyle& s) { return s.fontEnabled; });
}

// True when every bit of face is enabled.
bool FM_CharacterStyle_IsFaceEnabled(const HostCharacterStyle* self, uint16_t face,
                                     HostExceptionRecord* err) {
    // Every bit asked for must be enabled. With only 0x0004 enabled, asking for 0x0005 gives
    // 0x0004 != 0x0005, which is false. Asking for 0 is always true.
    return Query(self, err, false,
                 [&](const HostCharacterStyle& s) { return (s.enabledFaces & face) == face; });
}

bool FM_CharacterStyle_IsAnyFaceEnabled(const HostCharacterStyle* self, HostExceptionRecord* err) {
    // True if even one face bit is enabled.
    return Query(self, err, false, [](const HostCharacterStyle& s) { return s.enabledFaces != 0; });
}

bool FM_CharacterStyle_IsSizeEnabled(const HostCharacterStyle* self, HostExceptionRecord* err) {
    return Query(self, err, false, [](const HostCharacterStyle& s) { return s.sizeEnabled; });
}

bool FM_CharacterStyle_IsColorEnabled(const HostCharacterStyle* self, HostExceptionRecord* err) {
    return Query(self, err, false, [](const HostCharacterStyle& s) { return s.colorEnabled; });
}

// Setting a part enables it; setting the face enables every face bit, so the whole face takes effect.
void FM_CharacterStyle_SetFontInformation(HostCharacterStyle* self, uint16_t font, uint16_t face,
                                          uint16_t size, HostExceptionRecord* err) {
    // The colour and its enable flag are left as they were.
    Update(self, err, [&](HostCharacterStyle& s) {
        s.font = font;
        s.face = face;
        s.size = size;
        s.fontEnabled = true;
        s.enabledFaces = 0xFFFF;
        s.sizeEnabled = true;
    });
}

void FM_CharacterStyle_GetFontInformation(const HostCharacterStyle* self, uint16_t* font, uint16_t* face,
                                          uint16_t* size, HostExceptionRecord* err) {
    // The out-parameters are written in order. If face is null, font has already been written when
    // the error is recorded.
    GuardedVoid(err, [&] {
        const HostCharacterStyle& s = Need(self);
        Need(font) = s.font;
        Need(face) = s.face;
        Need(size) = s.size;
    });
}

void FM_CharacterStyle_SetFont(HostCharacterStyle* self, uint16_t font, HostExceptionRecord* err) {
    // Only the font's enable flag is set; face, size and colour enabling are left as they were.
    Update(self, err, [&](HostCharacterStyle& s) {
        s.font = font;
        s.fontEnabled = true;
    });
}

void FM_CharacterStyle_SetFace(HostCharacterStyle* self, uint16_t face, HostExceptionRecord* err) {
    Update(self, err, [&](HostCharacterStyle& s) {
        s.face = face;
        // Setting the face enables every face bit, as SetFontInformation does.
        s.enabledFaces = 0xFFFF;
    });
}

void FM_CharacterStyle_SetSize(HostCharacterStyle* self, uint16_t size, HostExceptionRecord* err) {
    // Only the size's enable flag is set.
    Update(self, err, [&](HostCharacterStyle& s) {
        s.size = size;
        s.sizeEnabled = true;
    });
}

uint16_t FM_CharacterStyle_GetFont(const HostCharacterStyle* self, HostExceptionRecord* err) {
    return Query(self, err, uint16_t{0}, [](const HostCharacterStyle& s) { return s.font; });
}

uint16_t FM_CharacterStyle_GetFace(const HostCharacterStyle* self, HostExceptionRecord* err) {
    return Query(self, err, uint16_t{0}, [](const HostCharacterStyle& s) { return s.face; });
}

uint16_t FM_CharacterStyle_GetSize(const HostCharacterStyle* self, HostExceptionRecord* err) {
    return Query(self, err, uint16_t{0}, [](const HostCharacterStyle& s) { return s.size; });
}

void FM_CharacterStyle_SetColor(HostCharacterStyle* self, const HostColor* color, HostExceptionRecord* err) {
    Update(self, err, [&](HostCharacterStyle& s) {
        // The colour is copied into the style, so the caller's colour can be deleted afterwards.
        s.color = Need(color);
        s.colorEnabled = true;
    });
}

// The style's own colour, valid while the style lives.
const HostColor* FM_CharacterStyle_GetColor(const HostCharacterStyle* self, HostExceptionRecord* err) {
    // If self fails, the caller gets a null pointer.
    return Query(self, err, static_cast<const HostColor*>(nullptr),
                 [](const HostCharacterStyle& s) { return &s.color; });
}

HostCharacterStyle* FM_CharacterStyle_operatorAS(HostCharacterStyle* self, const HostCharacterStyle* style,
                                                 HostExceptionRecord* err) {
    return Guarded<HostCharacterStyle*>(err, self, [&] {
        // Copies every field, the enable flags included.
        Need(self) = Need(style);
        return self;
    });
}

bool FM_CharacterStyle_operatorEQ(const HostCharacterStyle* self, const HostCharacterStyle* style,
                                  HostExceptionRecord* err) {
    // The defaulted equality compares disabled parts too. Two styles with the font disabled but
    // different font numbers are unequal.
    return Guarded(err, false, [&] { return Need(self) == Need(style); });
}

bool FM_CharacterStyle_operatorNE(const HostCharacterStyle* self, const HostCharacterStyle* style,
                                  HostExceptionRecord* err) {
    return Guarded(err, false, [&] { return !(Need(self) == Need(style)); });
}

// Styles own only plain values, including their colour, so deleting a style frees everything it
// holds.
void FM_CharacterStyle_Delete(HostCharacterStyle* self, HostExceptionRecord*) {
    DeleteObject(self);
}
