/*
 * Tests host::Data and host::DataVect end to end through the wrappers of hostapi/host.h, against
 * the conversion rules that data.h lays down. Most cases build their data with TextData, which
 * stores a text and then converts it to a native type, so each check runs through SetAsText,
 * ConvertTo and a GetAs... answer. An error code set by an FM_ operation reaches the tests as a
 * host::HostError thrown by the wrapper. The last test calls FM_ functions directly to see the
 * code left in the HostExceptionRecord.
 */
#include "hostapi/host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The status that SetAsText answers is not checked here; tests that need it call SetAsText
// directly.
host::Data TextData(std::string_view utf8, int32_t nativeType = kNativeText) {
    host::Data data;
    data.SetAsText(utf8, host::Locale(kLocaleCurrent), nativeType);
    return data;
}

TEST(Data, NumberOfATextReadsItsDigitsPointAndSign) {
    struct Case {
        const char* text;
        const char* number;
    };
    // The minus sign counts when it comes before the first digit, even if not next to it ("a-b 4"
    // is -4), and is skipped after one ("4-2" is 42). Only the first point counts ("1.2.3" is
    // 1.23), and commas are skipped.
    for (const auto& c :
         {Case{"abc12.5x", "12.5"}, Case{"no digits", "0"}, Case{"", "0"}, Case{"-3 apples", "-3"},
          Case{"a-b 4", "-4"}, Case{"4-2", "42"}, Case{"1.2.3", "1.23"}, Case{".5", "0.5"}, Case{"007", "7"},
          Case{"12,500.75 EUR", "12500.75"}}) {
        host::Data data = TextData(c.text);
        // Converting to a number and reading it back as text also checks the shortest form ("007"
        // gives "7"). The unconverted data stays a text.
        EXPECT_EQ(TextData(c.text, kNativeNumber).GetAsText().ToUTF8(), c.number) << c.text;
        EXPECT_EQ(data.GetNativeType(), kNativeText);
        EXPECT_EQ(data.GetAsText().ToUTF8(), c.text);
    }
    EXPECT_EQ(TextData("abc12.5x").GetAsNumber().AsDouble(), 12.5);
    EXPECT_TRUE(TextData("x1").GetAsBoolean());
    // A text whose digits make zero is false.
    EXPECT_FALSE(TextData("0.000").GetAsBoolean());
    EXPECT_FALSE(TextData("yes").GetAsBoolean());
}

TEST(Data, TextOfANumberIsItsShortestDecimalForm) {
    host::Data data;
    // The trailing zero of 2.50 is not part of the shortest form.
    data.SetAsNumber(host::FixPt::FromDouble(2.50));
    EXPECT_EQ(data.GetNativeType(), kNativeNumber);
    EXPECT_EQ(data.GetAsText().ToUTF8(), "2.5");
    data.SetAsNumber(host::FixPt(-40));
    EXPECT_EQ(data.GetAsText().ToUTF8(), "-40");
    data.SetAsNumber(host::FixPt(3), kNativeBoolean);
    EXPECT_EQ(data.GetNativeType(), kNativeBoolean);
    EXPECT_EQ(data.GetAsText().ToUTF8(), "1");
    EXPECT_TRUE(data.GetAsBoolean());
}

TEST(Data, DatesAndTimesConvertToTextsAndNumbers) {
    host::Data date = TextData("2024-02-29", kNativeDate);
    EXPECT_EQ(date.GetNativeType(), kNativeDate);
    EXPECT_EQ(date.GetAsText().ToUTF8(), "2/29/2024");
    // The day number counts day 1 as the first day of the epoch, as in DateTimeFromNumber.
    EXPECT_EQ(date.GetAsNumber().AsLong(), 738945);
    EXPECT_EQ(date.GetAsDate().GetDay(), 29);

    host::Data time = TextData("13:05:30.5", kNativeTime);
    EXPECT_EQ(time.GetAsText().ToUTF8(), "13:05:30.5");
    // 13 * 3600 + 5 * 60 + 30.5 = 47130.5 seconds since midnight.
    EXPECT_EQ(time.GetAsNumber().AsDouble(), 47130.5);
    EXPECT_EQ(time.GetAsTime().GetMinute(), 5);

    host::Data stamp = TextData("2/29/2024 1:02:03", kNativeTimeStamp);
    EXPECT_EQ(stamp.GetAsText().ToUTF8(), "2/29/2024 1:02:03");
    EXPECT_EQ(stamp.GetAsDate().GetDaysSinceEpoch(), 738945);
    EXPECT_EQ(stamp.GetAsDate().GetHour(), 0); // the date alone
    EXPECT_EQ(stamp.GetAsTime().GetHour(), 1);

    host::Data number;
    number.SetAsNumber(host::FixPt(738946));
    // One day after 2/29/2024 is in March.
    EXPECT_EQ(number.GetAsDate().GetMonth(), 3);

    host::Data dateTime;
    // kDateTimeTime keeps only the timestamp's time of day, so the text has no date.
    dateTime.SetDateTime(stamp.GetAsTimeStamp(), kDateTimeTime, kNativeTime);
    EXPECT_EQ(dateTime.GetAsText().ToUTF8(), "1:02:03");
    // 9 is no date-time type; error 2 becomes a HostError.
    EXPECT_THROW(dateTime.SetDateTime(stamp.GetAsTimeStamp(), 9, kNativeTime), host::HostError);
}

TEST(Data, ATextThatIsNoDateStaysATextWithAnError) {
    host::Data data;
    EXPECT_EQ(data.SetAsText("next week", host::Locale(), kNativeDate), kHostStatusInvalid);
    EXPECT_EQ(data.GetNativeType(), kNativeText);
    EXPECT_EQ(data.GetAsText().ToUTF8(), "next week");
    // An unreadable text read as a date answers the default, day 1.
    EXPECT_EQ(data.GetAsDate().GetDaysSinceEpoch(), 1);
    // 99 is refused before anything changes, so the data keeps its text.
    EXPECT_THROW(data.SetAsText("x", host::Locale(), 99), host::HostError);
    EXPECT_EQ(data.GetAsText().ToUTF8(), "next week");
}

TEST(Data, ContainersGiveTheirFileNameOrReferenceText) {
    host::BinaryData embedded;
    // A stream that is not a file name leaves the text empty, yet the data is not empty.
    embedded.Add(host::QuadChar("JPEG"), std::vector<uint8_t>{1, 2, 3});
    host::Data data;
    data.SetBinaryData(embedded);
    EXPECT_EQ(data.GetNativeType(), kNativeBinary);
    EXPECT_EQ(data.GetAsText().ToUTF8(), "");
    EXPECT_FALSE(data.IsEmpty());

    // Adds a second stream, the file name, which becomes the text.
    embedded.AddFNAMData(host::Text("photo.jpg"));
    data.SetBinaryData(embedded);
    EXPECT_EQ(data.GetAsText().ToUTF8(), "photo.jpg");
    EXPECT_EQ(data.GetBinaryData().GetCount(), 2);

    const std::string reference = "size:0,0\rfile:a.txt\rfilemac:/Linux/home/a.txt";
    // Converting a text to kNativeBinary makes a container without streams whose text is the
    // reference.
    host::Data byReference = TextData(reference, kNativeBinary);
    EXPECT_EQ(byReference.GetNativeType(), kNativeBinary);
    EXPECT_EQ(byReference.GetBinaryData().GetCount(), 0);
    EXPECT_EQ(byReference.GetAsText().ToUTF8(), reference);
    EXPECT_FALSE(byReference.IsEmpty());
}

TEST(Data, ClearEmptiesAndSetsTheNativeType) {
    host::Data data;
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_FALSE(data.IsValid());
    EXPECT_FALSE(data.IsFindRequest());
    data.SetAsText("x", host::Locale());
    EXPECT_TRUE(data.IsValid());
    data.Clear(kNativeBinary);
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_EQ(data.GetNativeType(), kNativeBinary);
    EXPECT_EQ(data.GetBinaryData().GetCount(), 0);
    // An unknown type throws and leaves the native type as it was.
    EXPECT_THROW(data.Clear(42), host::HostError);
    EXPECT_EQ(data.GetNativeType(), kNativeBinary);

    data.SetAsNumber(host::FixPt(5));
    data.ConvertData(kNativeText);
    EXPECT_EQ(data.GetNativeType(), kNativeText);
    EXPECT_EQ(data.GetAsText().ToUTF8(), "5");
}

TEST(Data, AnswersAreOwnedByTheDataAndKeepTheirAddress) {
    host::Data data = TextData("first");
    host::ConstTextRef text = data.GetAsText();
    EXPECT_EQ(text.ToUTF8(), "first");
    data.SetAsText("second", data.GetLocale());
    EXPECT_EQ(data.GetAsText().get(), text.get());
    // The old reference reads "second" only because the GetAsText call before it rewrote the
    // shared view.
    EXPECT_EQ(text.ToUTF8(), "second");
    // Date and time answers are separate objects.
    EXPECT_NE(data.GetAsDate().get(), data.GetAsTime().get());
}

TEST(Data, FontTable) {
    host::Data data;
    EXPECT_EQ(data.GetFontID(host::Text("courier"), 0, nullptr), 2);
    EXPECT_EQ(data.GetFontID(host::Text("Comic"), 0, nullptr), 0xFFFF);
    host::Text name;
    int32_t script = -1;
    EXPECT_TRUE(data.GetFontInfo(1, name, nullptr, script));
    EXPECT_EQ(name.ToUTF8(), "Times");
    EXPECT_EQ(script, 0);
    // Id 3 is past the three names of the table.
    EXPECT_FALSE(data.GetFontInfo(3, name, nullptr, script));
}

TEST(DataVect, HoldsCopiesAndConvertsThroughItsElements) {
    host::DataVect parms;
    EXPECT_TRUE(parms.IsEmpty());
    host::Data data = TextData("abc12.5x");
    parms.PushBack(data);
    // The list's element still reads "abc12.5x" below.
    data.SetAsText("changed", host::Locale()); // the list holds a copy
    host::Data number;
    number.SetAsNumber(host::FixPt(0));
    parms.PushBack(number);

    EXPECT_EQ(parms.Size(), 2u);
    EXPECT_EQ(parms.AtAsText(0).ToUTF8(), "abc12.5x");
    EXPECT_EQ(parms.AtAsNumber(0).AsDouble(), 12.5);
    EXPECT_TRUE(parms.AtAsBoolean(0));
    EXPECT_FALSE(parms.AtAsBoolean(1));
    EXPECT_EQ(parms.At(1).GetNativeType(), kNativeNumber);
    // An element that is not a container answers no streams.
    EXPECT_EQ(parms.AtAsBinaryData(0).GetCount(), 0);
    EXPECT_EQ(parms.At(0).get(), parms.At(0).get());
}

TEST(DataVect, PositionsOutOfRangeAreErrors) {
    host::DataVect parms;
    parms.PushBack(TextData("only"));
    EXPECT_THROW(parms.At(1), host::HostError);
    EXPECT_THROW(parms.AtAsText(7), host::HostError);
    EXPECT_THROW(parms.AtAsDate(1), host::HostError);

    HostExceptionRecord err{1, 0};
    // Position 1 is past the only element: false, with error code 2.
    EXPECT_FALSE(FM_DataVect_AtAsBoolean(parms.get(), 1, &err));
    EXPECT_EQ(err.code, kHostErrorGeneral);
    err = {1, 0};
    // An index this large is out of range too and answers null.
    EXPECT_EQ(FM_DataVect_AtAsNumber(parms.get(), 0xFFFFFFFF, &err), nullptr);
    EXPECT_EQ(err.code, kHostErrorGeneral);
}

TEST(DataVect, PoppedElementsStayValidUntilTheListIsCleared) {
    host::DataVect parms;
    parms.PushBack(TextData("a"));
    parms.PushBack(TextData("b"));
    host::DataRef last = parms.PopBack();
    EXPECT_EQ(parms.Size(), 1u);
    EXPECT_EQ(last.GetAsText().ToUTF8(), "b");
    parms.PopBack();
    EXPECT_THROW(parms.PopBack(), host::HostError);
    // The popped element stays readable after a second PopBack and a failed third one.
    EXPECT_EQ(last.GetAsText().ToUTF8(), "b");
    parms.Clear();
    EXPECT_TRUE(parms.IsEmpty());
}

} // namespace
