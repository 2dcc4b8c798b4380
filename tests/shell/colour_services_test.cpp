// Colour services through a fake host callback, the image-mode tables and 16-bit rectangles.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "shell/colour_services.h"
#include "shell/rect16.h"

namespace {

using Colour = std::array<int16_t, 4>;

// The fake host: records what it was handed and answers with a scripted result, writing its
// components and result space only on success, as a host does.
struct FakeColourHost {
  // A copy of the last record handed to the fake host, so tests can check what ConvertColour or
  // PickColour filled in.
  ColourServicesInfo seen{};
  int calls = 0;
  // The result the fake host returns; any value other than 0 makes it leave the record's
  // components and result space untouched.
  int16_t answer = 0;
  Colour components{};
  int16_t resultSpace = 0;
};
FakeColourHost host;

// Stands in for the host's colour callback and counts every call, which lets tests prove that an
// argument check returned before the host was reached.
int16_t HostColourServices(ColourServicesInfo* info) {
  ++host.calls;
  host.seen = *info;
  if (host.answer == 0) {
    for (int i = 0; i < 4; ++i) info->components[i] = host.components[size_t(i)];
    info->resultSpace = host.resultSpace;
  }
  return host.answer;
}

class ColourServices : public ::testing::Test {
 protected:
  // host is a single global shared by every test, so it is reset here to keep one test's scripted
  // answer from leaking into the next.
  void SetUp() override { host = FakeColourHost{}; }
};

TEST_F(ColourServices, InitialisedRecordAsksToConvertFromRgbToTheHostsChoice) {
  ColourServicesInfo info;
  // Filling the record with 0x5A first shows that InitColourServicesInfo writes every field
  // checked below, rather than relying on zeroed memory.
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_EQ(InitColourServicesInfo(&info), 0);
  EXPECT_EQ(info.infoSize, 56);
  EXPECT_EQ(info.selector, 1);
  EXPECT_EQ(info.sourceSpace, 0);
  EXPECT_EQ(info.resultSpace, -1);
  EXPECT_EQ(info.sourceInfo, nullptr);
  EXPECT_EQ(info.resultInfo, nullptr);
  EXPECT_EQ(info.extra, nullptr);
  EXPECT_EQ(info.prompt, nullptr);
  for (int16_t c : info.components) EXPECT_EQ(c, 0);
  EXPECT_EQ(InitColourServicesInfo(nullptr), -1715);
}

TEST_F(ColourServices, ColourHelpersSetCopyAndRescale) {
  Colour c{};
  ASSERT_EQ(SetColour(c.data(), 1, -2, 3, 32767), 0);
  EXPECT_EQ(c, (Colour{1, -2, 3, 32767}));
  Colour d{};
  ASSERT_EQ(CopyColour(d.data(), c.data()), 0);
  EXPECT_EQ(d, c);

  struct Case {
    Colour source, to8, to16;
  };
  // The expected values follow from an unsigned shift by 8 bits, keeping 16 bits. For example,
  // 0x0100 goes down to 1 and 0xFFFF down to 255. Going up, 0x00FF becomes 0xFF00, read as -256,
  // and 0x0100 becomes 0x10000, which keeps only 0.
  const Case cases[] = {
      {{0, 0x00FF, 0x0100, -1}, {0, 0, 1, 255}, {0, -256, 0, -256}},  // -1 is 0xFFFF
      {{255, 128, 1, 0x7FFF}, {0, 0, 0, 127}, {-256, -32768, 256, -256}},
  };
  for (const Case& k : cases) {
    Colour out{};
    ASSERT_EQ(Colour16To8(out.data(), k.source.data()), 0);
    EXPECT_EQ(out, k.to8);
    ASSERT_EQ(Colour8To16(out.data(), k.source.data()), 0);
    EXPECT_EQ(out, k.to16);
  }
  Colour some{};
  EXPECT_EQ(SetColour(nullptr, 0, 0, 0, 0), -1715);
  EXPECT_EQ(CopyColour(nullptr, some.data()), -1715);
  EXPECT_EQ(CopyColour(some.data(), nullptr), -1715);
  EXPECT_EQ(Colour16To8(nullptr, some.data()), -1715);
  EXPECT_EQ(Colour8To16(some.data(), nullptr), -1715);
}

TEST_F(ColourServices, ConvertHandsTheColourOverAndTakesTheAnswerOnlyOnSuccess) {
  host.components = {9, 8, 7, 6};
  Colour c{1, 2, 3, 4};
  // ConvertColour must copy c into the record's components, ask with selector 1 from space 0 to
  // space 3, and then take the host's components back into c.
  ASSERT_EQ(ConvertColour(HostColourServices, 0, 3, c.data()), 0);
  EXPECT_EQ(host.seen.selector, 1);
  EXPECT_EQ(host.seen.sourceSpace, 0);
  EXPECT_EQ(host.seen.resultSpace, 3);
  EXPECT_EQ(host.seen.infoSize, 56);
  EXPECT_EQ((Colour{host.seen.components[0], host.seen.components[1], host.seen.components[2],
                    host.seen.components[3]}),
            (Colour{1, 2, 3, 4}));
  EXPECT_EQ(c, (Colour{9, 8, 7, 6}));

  // A failing host answer is passed through unchanged, and the caller's colour stays as it was.
  host.answer = -128;
  Colour kept{1, 2, 3, 4};
  EXPECT_EQ(ConvertColour(HostColourServices, 1, 0, kept.data()), -128);
  EXPECT_EQ(kept, (Colour{1, 2, 3, 4}));
}

// The order of checks is fixed: a null callback gives -30900 even when the colour is also null,
// and only a present callback with a missing colour or space gives -1715.
TEST_F(ColourServices, MissingCallbackIsReportedBeforeAMissingColour) {
  Colour c{};
  int16_t space = 0;
  EXPECT_EQ(ConvertColour(nullptr, 0, 1, nullptr), -30900);
  EXPECT_EQ(ConvertColour(HostColourServices, 0, 1, nullptr), -1715);
  EXPECT_EQ(PickColour(nullptr, nullptr, nullptr, nullptr), -30900);
  EXPECT_EQ(PickColour(HostColourServices, nullptr, &space, nullptr), -1715);
  EXPECT_EQ(PickColour(HostColourServices, nullptr, nullptr, c.data()), -1715);
  // Zero calls confirms that every rejection above happened before the host was invoked.
  EXPECT_EQ(host.calls, 0);
  EXPECT_FALSE(ColourServicesAvailable(nullptr));
  EXPECT_TRUE(ColourServicesAvailable(HostColourServices));
}

TEST_F(ColourServices, PickShowsThePromptAndTakesTheChosenColourAndSpace) {
  // The first byte, 11, is the length of "Pick a tone", making this a length-prefixed prompt.
  const char prompt[] = "\x0bPick a tone";
  host.components = {100, 50, 25, 0};
  host.resultSpace = 3;
  Colour c{1, 2, 3, 4};
  int16_t space = 1;
  ASSERT_EQ(PickColour(HostColourServices, prompt, &space, c.data()), 0);
  EXPECT_EQ(host.seen.selector, 0);
  EXPECT_EQ(host.seen.sourceSpace, 1);
  EXPECT_EQ(host.seen.resultSpace, -1);
  // Compares pointers, so PickColour must hand the host the caller's prompt itself, not a copy.
  EXPECT_EQ(host.seen.prompt, prompt);
  EXPECT_EQ(c, (Colour{100, 50, 25, 0}));
  EXPECT_EQ(space, 3);

  // A cancelled picker leaves both alone.
  host.answer = -128;
  Colour kept{1, 2, 3, 4};
  int16_t keptSpace = 2;
  EXPECT_EQ(PickColour(HostColourServices, nullptr, &keptSpace, kept.data()), -128);
  EXPECT_EQ(kept, (Colour{1, 2, 3, 4}));
  EXPECT_EQ(keptSpace, 2);
}

// Modes 7, 14 and 18 and any value outside 0..18 fall back to the default of 5 planes. Modes 0, 2,
// 7, 14 and 18 and all out-of-table values report space -1.
TEST(ImageModes, PlanesAndColourSpacesFollowTheModeTable) {
  struct Case {
    int16_t mode, planes, space;  // planes with a default of 5
  };
  const Case cases[] = {
      {0, 1, -1},  {1, 1, 4},  {2, 3, -1},  {3, 3, 0},  {4, 4, 2},  {5, 3, 5},
      {6, 3, 1},   {7, 5, -1}, {8, 1, 4},   {9, 3, 3},  {10, 1, 4}, {11, 3, 0},
      {12, 3, 3},  {13, 4, 2}, {14, 5, -1}, {15, 1, 4}, {16, 3, 0}, {17, 1, 4},
      {18, 5, -1}, {-1, 5, -1}, {-32768, 5, -1}, {32767, 5, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanesForImageMode(c.mode, 5), c.planes) << "mode " << c.mode;
    EXPECT_EQ(ColourSpaceForImageMode(c.mode), c.space) << "mode " << c.mode;
  }
}

// SetRect16 takes left, top, right, bottom, while the expected rectangles below are listed as top,
// left, bottom, right.
TEST(Rect16, SetOffsetAndInsetWrapInSixteenBitsAndRefuseNull) {
  HostRect16 r{};
  ASSERT_TRUE(SetRect16(&r, 10, 20, 30, 40));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);

  struct Case {
    bool inset;
    int16_t dh, dv;
    HostRect16 expected;  // top, left, bottom, right
  };
  // Offsetting by (5, -7) moves left 10 to 15 and top 20 to 13. In the wrapping case, left 10 +
  // 32767 = 32777, which wraps in 16 bits to -32759.
  const Case cases[] = {
      {false, 5, -7, {13, 15, 33, 35}},
      {true, 2, 3, {23, 12, 37, 28}},
      {true, -4, -1, {19, 6, 41, 34}},  // a negative inset enlarges
      {false, 32767, 0, {20, -32759, 40, -32739}},  // wraps
  };
  for (const Case& c : cases) {
    HostRect16 t{};
    SetRect16(&t, 10, 20, 30, 40);
    ASSERT_TRUE(c.inset ? InsetRect16(&t, c.dh, c.dv) : OffsetRect16(&t, c.dh, c.dv));
    EXPECT_EQ(t.top, c.expected.top);
    EXPECT_EQ(t.left, c.expected.left);
    EXPECT_EQ(t.bottom, c.expected.bottom);
    EXPECT_EQ(t.right, c.expected.right);
  }
  EXPECT_FALSE(SetRect16(nullptr, 0, 0, 1, 1));
  EXPECT_FALSE(OffsetRect16(nullptr, 1, 1));
  EXPECT_FALSE(InsetRect16(nullptr, 1, 1));
}

// The rectangle spans left 10 to right 30 and top 20 to bottom 40; HostPoint16 takes v (vertical)
// first and h second.
TEST(Rect16, PointInsideCountsLeftAndTopEdgesButNotRightAndBottom) {
  HostRect16 r{};
  SetRect16(&r, 10, 20, 30, 40);
  struct Case {
    int16_t v, h;
    bool inside;
  };
  const Case cases[] = {
      {20, 10, true},  {25, 15, true},  {39, 29, true},  {40, 15, false},
      {25, 30, false}, {19, 15, false}, {25, 9, false},  {-25, -15, false},
  };
  // (20, 10) lies on the top-left corner and is inside, while v = 40 or h = 30 touch the bottom or
  // right edge and are outside.
  for (const Case& c : cases)
    EXPECT_EQ(PointInRect16(HostPoint16{c.v, c.h}, &r), c.inside) << c.v << "," << c.h;
  EXPECT_FALSE(PointInRect16(HostPoint16{25, 15}, nullptr));
}

}  // namespace
