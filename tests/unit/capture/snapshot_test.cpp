// Tests of read_capture_snapshot: text first with its rich forms, images in
// the order PNG, DIBV5, DIB, and the read limits.
#include "capture/snapshot.h"

#include <gtest/gtest.h>

#include "clipboard/clipboard_access.h"
#include "platform/fake/fake_platform.h"

namespace pelta::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::FormatBytes;

// Feeds a fake clipboard and checks what one read of it returns: whether text or an image wins,
// which rich forms come with the text, and what the size limits refuse. Take replaces the fake's
// contents, opens the clipboard and reads it, so a test can take several snapshots in turn.
// Formats known by name get their id from the same fake through Id. The oversized-image test does
// these steps itself, because it adds its entry after the contents are set and before the
// clipboard is opened.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

class SnapshotTest : public ::testing::Test {
 protected:
  platform::FormatId Id(std::string_view name) { return fakes_->clipboard.Format(name); }
  CaptureSnapshot Take(std::vector<FormatBytes> formats, bool keep_formatting = true,
                       bool save_images = true) {
    fakes_->clipboard.SetContents(0, std::move(formats));
    auto session = open_clipboard_with_retry(fakes_->clipboard, fakes_->clock, 1);
    // An ASSERT can't stand here: it returns without a value, and this function must return a
    // snapshot.
    EXPECT_TRUE(session);
    return read_capture_snapshot(fakes_->clipboard, keep_formatting, save_images);
  }
  std::unique_ptr<platform::FakePlatform> fakes_ = platform::CreateFakePlatform();
};

TEST_F(SnapshotTest, TextWithItsRichForms) {
  // The zero is pushed on its own because a literal turned into a string_view ends at its first
  // zero byte. The 'z' after it shows whether the read stops there.
  Bytes html = bytes("Version:0.9\r\n<b>x</b>");
  html.push_back(0);
  html.push_back('z');
  // Cut at its first zero as the HTML is, this would shrink to the single byte 1.
  const Bytes web = {1, 0, 2, 0};
  auto snap = Take({{platform::kFormatUnicodeText, platform::FakeUtf16Text("x")},
                    {Id(kFormatHtml), html},
                    {Id(kFormatRtf), bytes("{\\rtf1 x}")},
                    {Id(kFormatWebCustom), web}});
  ASSERT_EQ(snap.kind, CaptureSnapshot::Kind::kText);
  EXPECT_TRUE(snap.text == u"x");
  EXPECT_EQ(snap.forms.html, bytes("Version:0.9\r\n<b>x</b>")) << "cut before the zero byte";
  EXPECT_EQ(snap.forms.rtf, bytes("{\\rtf1 x}"));
  EXPECT_EQ(snap.forms.web, web) << "web data is kept byte for byte";
}

TEST_F(SnapshotTest, RichFormsLeftOutWhenOffEmptyOrTooLarge) {
  auto off = Take({{platform::kFormatUnicodeText, platform::FakeUtf16Text("x")},
                   {Id(kFormatHtml), bytes("<b>x</b>")}},
                  /*keep_formatting=*/false);
  EXPECT_EQ(off.forms, RichForms{});

  Bytes nine_mb(9 * 1024 * 1024, 'h');
  // One form fails by its size and one by its content, and the third is still kept: a form left
  // out doesn't cost the others.
  auto mixed = Take({{platform::kFormatUnicodeText, platform::FakeUtf16Text("x")},
                     {Id(kFormatHtml), nine_mb},
                     {Id(kFormatRtf), Bytes{0, 'r'}},
                     {Id(kFormatWebCustom), bytes("w")}});
  EXPECT_EQ(mixed.forms.html, std::nullopt) << "over 8 MiB";
  EXPECT_EQ(mixed.forms.rtf, std::nullopt) << "empty before its first zero";
  EXPECT_EQ(mixed.forms.web, bytes("w"));

  Bytes exactly(kMaxRichFormBytes, 'h');
  auto limit = Take(
      {{platform::kFormatUnicodeText, platform::FakeUtf16Text("x")}, {Id(kFormatHtml), exactly}});
  EXPECT_TRUE(limit.forms.html.has_value()) << "8 MiB exactly is kept";
}

TEST_F(SnapshotTest, TextWinsOverImagesWhateverSaveImagesSays) {
  for (bool save_images : {true, false}) {
    // The image is offered first, so text can't win merely by its place in the list.
    auto snap = Take({{Id(kFormatPng), bytes("png")},
                      {platform::kFormatUnicodeText, platform::FakeUtf16Text("t")}},
                     true, save_images);
    EXPECT_EQ(snap.kind, CaptureSnapshot::Kind::kText);
  }
}

TEST_F(SnapshotTest, TooLargeTextReadsNoRichForm) {
  // The size is reported in UTF-16 units, not bytes: 2,400,002 / 2 = 1,200,001. No unit is zero,
  // so none could end the text early.
  auto snap = Take(
      {{platform::kFormatUnicodeText, Bytes(2'400'002, 0x41)}, {Id(kFormatHtml), bytes("<b>")}});
  EXPECT_EQ(snap.kind, CaptureSnapshot::Kind::kTextTooLarge);
  EXPECT_EQ(snap.units, 1'200'001u);
}

TEST_F(SnapshotTest, ImageFormatsInOrder) {
  struct Case {
    std::vector<FormatBytes> formats;
    bool save_images;
    CaptureSnapshot::Kind kind;
    rich::ClipboardImageKind image_kind;
    Bytes data;
  };
  // The DIB stands first in the offers, yet the first row expects the PNG: the reader's order
  // decides. An empty PNG is passed over and the DIB used instead.
  const Case cases[] = {
      {{{platform::kFormatDib, bytes("dib")}, {Id(kFormatPng), bytes("png")}},
       true,
       CaptureSnapshot::Kind::kImage,
       rich::ClipboardImageKind::kPng,
       bytes("png")},
      // The Linux backends serve no CF_DIBV5: an offer of one is not read.
      {{{platform::kFormatDib, bytes("dib")}, {platform::kFormatDibV5, bytes("v5")}},
       true,
       CaptureSnapshot::Kind::kImage,
       rich::ClipboardImageKind::kDib,
       bytes("dib")},
      {{{platform::kFormatDib, bytes("dib")}, {Id(kFormatPng), Bytes{}}},
       true,
       CaptureSnapshot::Kind::kImage,
       rich::ClipboardImageKind::kDib,
       bytes("dib")},
      {{{platform::kFormatDib, bytes("dib")}},
       false,
       CaptureSnapshot::Kind::kNothing,
       rich::ClipboardImageKind::kPng,
       {}},
      {{}, true, CaptureSnapshot::Kind::kNothing, rich::ClipboardImageKind::kPng, {}},
  };
  for (const Case& c : cases) {
    auto snap = Take(c.formats, true, c.save_images);
    EXPECT_EQ(snap.kind, c.kind);
    if (c.kind == CaptureSnapshot::Kind::kImage) {
      EXPECT_EQ(snap.image_kind, c.image_kind);
      EXPECT_EQ(snap.bytes, c.data);
    }
  }
}

TEST_F(SnapshotTest, AnImageOverTheReadLimitEndsTheSearch) {
  fakes_->clipboard.SetContents(0, {{platform::kFormatDib, bytes("dib")}});
  fakes_->clipboard.AddOversized(Id(kFormatPng), kMaxImageReadBytes + 1);
  auto session = open_clipboard_with_retry(fakes_->clipboard, fakes_->clock, 1);
  ASSERT_TRUE(session);
  // The small DIB is there as well, yet the answer is "too large": unlike an empty PNG, an
  // oversized one doesn't fall through to the next format.
  EXPECT_EQ(read_capture_snapshot(fakes_->clipboard, true, true).kind,
            CaptureSnapshot::Kind::kImageTooLarge);
}

}  // namespace
}  // namespace pelta::capture
