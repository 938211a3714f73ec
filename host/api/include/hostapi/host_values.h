// C++ wrappers of the host's small value classes: QuadChar, Locale, Color, CharacterStyle and FixPt.
// For each class X: ConstXRef views a const object, XRef a mutable one, and X owns its object
// (made by a Constructor, deleted in the destructor, move-only). Views never delete.
#pragma once

#include "base/fourcc.h"
#include "hostapi/host_base.h"

#include <cstdint>
#include <string>

namespace host {

// QuadChar: a four-character code, first character in the high byte of its 32-bit form.

class ConstQuadCharRef : public detail::Handle<HostQuadChar> {
public:
    // The view only points at the host object and never deletes it, so the object must stay alive
    // for as long as any call is made through this view or its copies.
    explicit ConstQuadCharRef(const HostQuadChar* p) : Handle(p) {}

    // Uses the const access operation, so it works on a const view. The index goes to the host
    // unchanged, and the host alone handles any range rule (At documents 0..3).
    uint8_t operator[](int32_t i) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_QuadChar_operatorCAR(p_, i, e); });
    }
    // Gives the same 32-bit form that SetUInt32 writes and QuadChar(uint32_t) starts from.
    // ToString turns this value into text with vell::FourCC, so each ToString costs one host call.
    uint32_t AsUInt32() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_QuadChar_GetMacType(p_, e); });
    }
    // The four characters as a string.
    std::string ToString() const { return vell::FourCC(AsUInt32()).Text(); }
    // Each comparison is a host operation of its own and none is built from another; IsNotEqual,
    // for example, does not negate IsEqual. The ordering is therefore whatever the host's
    // operations define.
    bool IsEqual(ConstQuadCharRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_QuadChar_operatorEQ(p_, other.get(), e); });
    }
    bool IsNotEqual(ConstQuadCharRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_QuadChar_operatorNE(p_, other.get(), e); });
    }
    bool IsLess(ConstQuadCharRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_QuadChar_operatorLT(p_, other.get(), e); });
    }
    bool IsLessOrEqual(ConstQuadCharRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_QuadChar_operatorLE(p_, other.get(), e); });
    }
    bool IsGreater(ConstQuadCharRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_QuadChar_operatorGT(p_, other.get(), e); });
    }
    bool IsGreaterOrEqual(ConstQuadCharRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_QuadChar_operatorGE(p_, other.get(), e); });
    }
};

// Adds the operations that change the object. Because it derives from the const view, a
// QuadCharRef can be passed wherever a ConstQuadCharRef is expected, such as the argument of a
// comparison or of Assign.
class QuadCharRef : public ConstQuadCharRef {
public:
    explicit QuadCharRef(HostQuadChar* p) : ConstQuadCharRef(p) {}
    // Hides the base's accessor so that it hands out the mutable host pointer the changing calls
    // need. The methods are const because they change the host object, not the view.
    HostQuadChar* get() const { return p_; }

    // The byte at i (0..3), through the mutable access operation.
    uint8_t At(int32_t i) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_QuadChar_operatorAR(p_, i, e); });
    }
    // Replaces all four characters in a single host call.
    void SetUInt32(uint32_t code) const {
        detail::Call([&](HostExceptionRecord* e) { FM_QuadChar_SetMacType(p_, code, e); });
    }
    // The host operation's answer is returned from the lambda, but Assign drops it, so the caller
    // gets nothing back.
    void Assign(ConstQuadCharRef other) const {
        detail::Call([&](HostExceptionRecord* e) { return FM_QuadChar_operatorAS(p_, other.get(), e); });
    }
};

// Owns its host object through detail::Owned, which is given FM_QuadChar_Delete as the deleter.
// The QuadCharRef operations are called on it directly, as SetUInt32 is in the uint32_t
// constructor.
class QuadChar : public detail::Owned<QuadCharRef, HostQuadChar, FM_QuadChar_Delete> {
public:
    // The lambda captures nothing because this constructor passes only the exception record.
    QuadChar()
        : Owned(detail::CallForObject([](HostExceptionRecord* e) { return FM_QuadChar_Constructor1(e); })) {}
    // The characters go to the host in the order c0..c3. The literal constructor below forwards
    // the first four chars of its five-char array, so the terminating NUL is never passed on.
    QuadChar(char c0, char c1, char c2, char c3)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_QuadChar_Constructor2(c0, c1, c2, c3, e); })) {}
    // From a four-character literal: QuadChar("JPEG").
    explicit QuadChar(const char (&code)[5]) : QuadChar(code[0], code[1], code[2], code[3]) {}
    // Makes two host calls: the default constructor creates the object, then SetUInt32 writes the
    // code. The delegated constructor has already finished, so if SetUInt32 throws, the destructor
    // still runs and the host object is deleted.
    explicit QuadChar(uint32_t code) : QuadChar() { SetUInt32(code); }
    // Takes the FourCC's 32-bit value and goes through the uint32_t constructor, so it also costs
    // two host calls.
    explicit QuadChar(vell::FourCC code) : QuadChar(code.value()) {}
    // Explicit so that a view never turns into a new owned copy by accident; CopyOf gives that
    // copy a name at the call site.
    explicit QuadChar(ConstQuadCharRef other)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_QuadChar_Constructor3(other.get(), e); })) {}

    // A new four-character code holding a copy of other (the owners themselves are move-only).
    static QuadChar CopyOf(ConstQuadCharRef other) { return QuadChar(other); }
};

// Locale: a locale type (HostLocaleType).

class ConstLocaleRef : public detail::Handle<HostLocale> {
public:
    // Offers no reading operations; a locale is only created, copied from another or assigned.
    explicit ConstLocaleRef(const HostLocale* p) : Handle(p) {}
};

class LocaleRef : public ConstLocaleRef {
public:
    explicit LocaleRef(HostLocale* p) : ConstLocaleRef(p) {}
    HostLocale* get() const { return p_; }

    // As with QuadChar, the host operation's answer is dropped.
    void Assign(ConstLocaleRef other) const {
        detail::Call([&](HostExceptionRecord* e) { return FM_Locale_operatorAS(p_, other.get(), e); });
    }
};

class Locale : public detail::Owned<LocaleRef, HostLocale, FM_Locale_Delete> {
public:
    // The type goes to the host unchanged. Explicit, so a plain int does not convert into a Locale
    // without being asked to.
    explicit Locale(int32_t type = kLocaleSystem)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_Locale_Constructor1(type, e); })) {}
    explicit Locale(ConstLocaleRef other)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_Locale_Constructor2(other.get(), e); })) {}

    // A new locale holding a copy of other (the owners themselves are move-only).
    static Locale CopyOf(ConstLocaleRef other) { return Locale(other); }
};

// Color: RGBA with 8-bit components; the upsampled forms are 16-bit (value × 257).

class ConstColorRef : public detail::Handle<HostColor> {
public:
    // Each component getter is a separate host call, so reading all four components costs four
    // calls.
    explicit ConstColorRef(const HostColor* p) : Handle(p) {}

    uint8_t GetRed() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_GetRed(p_, e); });
    }
    uint8_t GetGreen() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_GetGreen(p_, e); });
    }
    uint8_t GetBlue() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_GetBlue(p_, e); });
    }
    uint8_t GetAlpha() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_GetAlpha(p_, e); });
    }
    // By the header's rule, 255 gives 65535 and 128 gives 32896, so the full 8-bit range stretches
    // onto the full 16-bit range.
    uint16_t GetRedUpsample() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_GetRedUpsample(p_, e); });
    }
    uint16_t GetGreenUpsample() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_GetGreenUpsample(p_, e); });
    }
    uint16_t GetBlueUpsample() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_GetBlueUpsample(p_, e); });
    }
    uint16_t GetAlphaUpsample() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_GetAlphaUpsample(p_, e); });
    }
    // Colours offer only equality and inequality, each its own host operation, with no ordering.
    bool IsEqual(ConstColorRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_operatorEQ(p_, other.get(), e); });
    }
    bool IsNotEqual(ConstColorRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Color_operatorNE(p_, other.get(), e); });
    }
};

class ColorRef : public ConstColorRef {
public:
    explicit ColorRef(HostColor* p) : ConstColorRef(p) {}
    HostColor* get() const { return p_; }

    // Each setter takes a uint8_t, so every value the type can hold is passed to the host without
    // a check on this side.
    void SetRed(uint8_t v) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Color_SetRed(p_, v, e); });
    }
    void SetGreen(uint8_t v) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Color_SetGreen(p_, v, e); });
    }
    void SetBlue(uint8_t v) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Color_SetBlue(p_, v, e); });
    }
    void SetAlpha(uint8_t v) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Color_SetAlpha(p_, v, e); });
    }
    void Assign(ConstColorRef other) const {
        detail::Call([&](HostExceptionRecord* e) { return FM_Color_operatorAS(p_, other.get(), e); });
    }
};

class Color : public detail::Owned<ColorRef, HostColor, FM_Color_Delete> {
public:
    Color() : Owned(detail::CallForObject([](HostExceptionRecord* e) { return FM_Color_Constructor1(e); })) {}
    // Alpha defaults to 255, the largest 8-bit value, so a three-argument colour gets the top
    // alpha.
    Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_Color_Constructor2(red, green, blue, alpha, e); })) {}
    explicit Color(ConstColorRef other)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_Color_Constructor3(other.get(), e); })) {}

    // A new colour holding a copy of other (the owners themselves are move-only).
    static Color CopyOf(ConstColorRef other) { return Color(other); }

    // The host's constant colours (never deleted).
    static ConstColorRef White() { return ConstColorRef(detail::Require(FM_Color_White())); }
    // Both constants come back as const views, so they cannot be changed through this API. Use
    // Color::CopyOf to get a colour that can be changed.
    static ConstColorRef Black() { return ConstColorRef(detail::Require(FM_Color_Black())); }
};

// CharacterStyle: font, face bits, size and colour, each taking effect where enabled.

class ConstCharacterStyleRef : public detail::Handle<HostCharacterStyle> {
public:
    explicit ConstCharacterStyleRef(const HostCharacterStyle* p) : Handle(p) {}

    // GetFont, GetFace and GetSize each cost a host call; GetFontInformation reads all three in
    // one call.
    uint16_t GetFont() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_CharacterStyle_GetFont(p_, e); });
    }
    uint16_t GetFace() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_CharacterStyle_GetFace(p_, e); });
    }
    uint16_t GetSize() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_CharacterStyle_GetSize(p_, e); });
    }
    // The host writes the three results through the addresses of the caller's variables.
    void GetFontInformation(uint16_t& font, uint16_t& face, uint16_t& size) const {
        detail::Call([&](HostExceptionRecord* e) {
            FM_CharacterStyle_GetFontInformation(p_, &font, &face, &size, e);
        });
    }
    // The style's own colour, valid while the style lives.
    ConstColorRef GetColor() const {
        // The pointer the host returns is wrapped in a view, not an Owned, so the style keeps
        // ownership of its colour. That is why the result must not outlive the style.
        return ConstColorRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_CharacterStyle_GetColor(p_, e); }));
    }
    // IsAllDisabled is its own host query, separate from the per-part checks below.
    bool IsAllDisabled() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_CharacterStyle_IsAllDisabled(p_, e); });
    }
    bool IsFontEnabled() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_CharacterStyle_IsFontEnabled(p_, e); });
    }
    // Asks about the face value given. IsAnyFaceEnabled asks about the faces as a whole without
    // taking a value.
    bool IsFaceEnabled(uint16_t face) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_CharacterStyle_IsFaceEnabled(p_, face, e); });
    }
    bool IsAnyFaceEnabled() const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_CharacterStyle_IsAnyFaceEnabled(p_, e); });
    }
    bool IsSizeEnabled() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_CharacterStyle_IsSizeEnabled(p_, e); });
    }
    bool IsColorEnabled() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_CharacterStyle_IsColorEnabled(p_, e); });
    }
    bool IsEqual(ConstCharacterStyleRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_CharacterStyle_operatorEQ(p_, other.get(), e); });
    }
    bool IsNotEqual(ConstCharacterStyleRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_CharacterStyle_operatorNE(p_, other.get(), e); });
    }
};

class CharacterStyleRef : public ConstCharacterStyleRef {
public:
    explicit CharacterStyleRef(HostCharacterStyle* p) : ConstCharacterStyleRef(p) {}
    HostCharacterStyle* get() const { return p_; }

    // Enable and Disable switch whether a part takes effect. The part's value is written by the
    // Set calls further down.
    void EnableFont() const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_EnableFont(p_, e); });
    }
    void EnableFace(uint16_t face) const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_EnableFace(p_, face, e); });
    }
    void EnableSize() const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_EnableSize(p_, e); });
    }
    void EnableColor() const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_EnableColor(p_, e); });
    }
    void DisableFont() const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_DisableFont(p_, e); });
    }
    void DisableFace(uint16_t face) const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_DisableFace(p_, face, e); });
    }
    // DisableAllFaces covers every face, where DisableFace covers only the one given. DisableAll
    // turns off every part of the style.
    void DisableAllFaces() const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_DisableAllFaces(p_, e); });
    }
    void DisableSize() const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_DisableSize(p_, e); });
    }
    void DisableColor() const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_DisableColor(p_, e); });
    }
    void DisableAll() const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_DisableAll(p_, e); });
    }
    // Writes font, face and size in one host call, the counterpart of GetFontInformation.
    void SetFontInformation(uint16_t font, uint16_t face, uint16_t size) const {
        detail::Call(
            [&](HostExceptionRecord* e) { FM_CharacterStyle_SetFontInformation(p_, font, face, size, e); });
    }
    void SetFont(uint16_t font) const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_SetFont(p_, font, e); });
    }
    void SetFace(uint16_t face) const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_SetFace(p_, face, e); });
    }
    void SetSize(uint16_t size) const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_SetSize(p_, size, e); });
    }
    // Takes a const view, so a ColorRef or one of the host's constants from Color::White or
    // Color::Black can be passed.
    void SetColor(ConstColorRef color) const {
        detail::Call([&](HostExceptionRecord* e) { FM_CharacterStyle_SetColor(p_, color.get(), e); });
    }
    void Assign(ConstCharacterStyleRef other) const {
        detail::Call(
            [&](HostExceptionRecord* e) { return FM_CharacterStyle_operatorAS(p_, other.get(), e); });
    }
};

class CharacterStyle : public detail::Owned<CharacterStyleRef, HostCharacterStyle, FM_CharacterStyle_Delete> {
public:
    CharacterStyle()
        : Owned(detail::CallForObject(
              [](HostExceptionRecord* e) { return FM_CharacterStyle_Constructor1(e); })) {}
    // Hands all four parts to the host in one constructor call; only the colour's pointer is
    // passed.
    CharacterStyle(uint16_t font, uint16_t face, uint16_t size, ConstColorRef color)
        : Owned(detail::CallForObject([&](HostExceptionRecord* e) {
              return FM_CharacterStyle_Constructor2(font, face, size, color.get(), e);
          })) {}
    explicit CharacterStyle(ConstCharacterStyleRef other)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_CharacterStyle_Constructor3(other.get(), e); })) {}

    // A new character style holding a copy of other (the owners themselves are move-only).
    static CharacterStyle CopyOf(ConstCharacterStyleRef other) { return CharacterStyle(other); }
};

// FixPt: the host's decimal number with its division precision.

class FixPtRef;

class ConstFixPtRef : public detail::Handle<HostFixPt> {
public:
    explicit ConstFixPtRef(const HostFixPt* p) : Handle(p) {}

    // Reports the division precision the number carries.
    int32_t GetPrecision() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_GetPrecision(p_, e); });
    }
    // Truncated toward zero, saturated to int32.
    int32_t AsLong() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_AsLong(p_, e); });
    }
    double AsDouble() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_AsFloat(p_, e); });
    }
    // Each conversion is a separate host call; the host decides how a value maps to true or false.
    bool AsBool() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_AsBool(p_, e); });
    }
    // As with QuadChar, each comparison is its own host operation.
    bool IsEqual(ConstFixPtRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_operatorEQ(p_, other.get(), e); });
    }
    bool IsNotEqual(ConstFixPtRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_operatorNE(p_, other.get(), e); });
    }
    bool IsLess(ConstFixPtRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_operatorLT(p_, other.get(), e); });
    }
    bool IsLessOrEqual(ConstFixPtRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_operatorLE(p_, other.get(), e); });
    }
    bool IsGreater(ConstFixPtRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_operatorGT(p_, other.get(), e); });
    }
    bool IsGreaterOrEqual(ConstFixPtRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_FixPt_operatorGE(p_, other.get(), e); });
    }
    // result := this op arg
    inline void Add(ConstFixPtRef arg, FixPtRef result) const;
    // These are declared here but defined after FixPtRef, because at this point FixPtRef is only
    // forward-declared. A by-value parameter needs a complete type where the function is defined.
    inline void Subtract(ConstFixPtRef arg, FixPtRef result) const;
    inline void Multiply(ConstFixPtRef arg, FixPtRef result) const;
    // Answers the host's status: kHostStatusInvalid for a division by zero.
    inline int16_t Divide(ConstFixPtRef arg, FixPtRef result) const;
};

// Adds the operations that change the number. A FixPtRef is also what the arithmetic calls take as
// their result.
class FixPtRef : public ConstFixPtRef {
public:
    explicit FixPtRef(HostFixPt* p) : ConstFixPtRef(p) {}
    HostFixPt* get() const { return p_; }

    // The Assign overloads replace the value from an int, a double or another number.
    void AssignInt(int32_t value) const {
        detail::Call([&](HostExceptionRecord* e) { FM_FixPt_AssignInt(p_, value, e); });
    }
    void AssignDouble(double value) const {
        detail::Call([&](HostExceptionRecord* e) { FM_FixPt_AssignDouble(p_, value, e); });
    }
    void Assign(ConstFixPtRef other) const {
        detail::Call([&](HostExceptionRecord* e) { FM_FixPt_AssignFixPt(p_, other.get(), e); });
    }
    // Increment and Decrement take an int32_t step n.
    void Increment(int32_t n) const {
        detail::Call([&](HostExceptionRecord* e) { FM_FixPt_Increment(p_, n, e); });
    }
    void Decrement(int32_t n) const {
        detail::Call([&](HostExceptionRecord* e) { FM_FixPt_Decrement(p_, n, e); });
    }
    void Negate() const {
        detail::Call([&](HostExceptionRecord* e) { FM_FixPt_Negate(p_, e); });
    }
    // Changes only the precision, not the value.
    void SetPrecision(int32_t precision) const {
        detail::Call([&](HostExceptionRecord* e) { FM_FixPt_SetPrecision(p_, precision, e); });
    }
};

// this and arg are only read. The sum is written through result.get(), which is why result must be
// a mutable view.
inline void ConstFixPtRef::Add(ConstFixPtRef arg, FixPtRef result) const {
    detail::Call([&](HostExceptionRecord* e) { FM_FixPt_Add(p_, arg.get(), result.get(), e); });
}

inline void ConstFixPtRef::Subtract(ConstFixPtRef arg, FixPtRef result) const {
    detail::Call([&](HostExceptionRecord* e) { FM_FixPt_Subtract(p_, arg.get(), result.get(), e); });
}

inline void ConstFixPtRef::Multiply(ConstFixPtRef arg, FixPtRef result) const {
    detail::Call([&](HostExceptionRecord* e) { FM_FixPt_Multiply(p_, arg.get(), result.get(), e); });
}

// Unlike the other three operations, this one returns the host's answer, so a division by zero
// shows up as a status rather than being dropped.
inline int16_t ConstFixPtRef::Divide(ConstFixPtRef arg, FixPtRef result) const {
    return detail::Call(
        [&](HostExceptionRecord* e) { return FM_FixPt_Divide(p_, arg.get(), result.get(), e); });
}

// Owns a host number through detail::Owned, with FM_FixPt_Delete as its deleter.
class FixPt : public detail::Owned<FixPtRef, HostFixPt, FM_FixPt_Delete> {
public:
    // Used both by the default constructor and by FromDouble.
    static constexpr int32_t kDefaultPrecision = 16;

    // Explicit, so an int does not silently become a FixPt; FixPt() makes 0 at precision 16.
    explicit FixPt(int32_t value = 0, int32_t precision = kDefaultPrecision)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_FixPt_Constructor1(value, precision, e); })) {}
    // A number with the precision of example.
    FixPt(int32_t value, ConstFixPtRef example)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_FixPt_Constructor2(value, example.get(), e); })) {}

    // The shortest decimal form of the double.
    static FixPt FromDouble(double value, int32_t precision = kDefaultPrecision) {
        // The precision is set first with a value of 0; AssignDouble then writes the value.
        // Returning the named local moves it out, since owners are move-only.
        FixPt number(0, precision);
        number.AssignDouble(value);
        return number;
    }
};

} // namespace host
