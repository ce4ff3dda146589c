/*
 * Tests the UiLib render engine by drawing image descriptions, plain colours, text and whole
 * controls into a zeroed 32-bit DIB and reading pixels back. The test images are BMPs built in
 * memory and packed into a stored zip. SetUpTestSuite installs that zip as the resource package
 * once for the suite, so every draw naming states.bmp or sub/frame.bmp depends on it. Each test
 * gets a fresh CPaintManagerUI through the fixture and one or more Canvas objects to draw on.
 * CPaintManagerUI::Shutdown runs once after the last test.
 */
#include "UiLib/UiLib.h"
#include "UiLib/ImageLoader.h"
#include "GdiProbe.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace UiLib;

namespace {

// ARGB with alpha in the top byte; all are opaque, so their premultiplied and straight forms are
// identical.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// 32-bit BMP (stb keeps its alpha) from top-down ARGB pixels.
std::vector<uint8_t> Bmp(int w, int h, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> out;
    // Little-endian writer, as BMP headers require.
    auto put16 = [&](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)); put16(uint16_t(v >> 16)); };
    // Four bytes per pixel, and 32-bit rows need no padding; 24x72 gives 6912 bytes.
    const uint32_t dataSize = uint32_t(w * h * 4);
    // File header: the BM signature, total size, reserved, and pixel offset 54, which is the
    // 14-byte file header plus the 40-byte info header.
    put16(0x4D42); put32(54 + dataSize); put32(0); put32(54);
    // Info header: size 40, width, positive height (bottom-up rows), one plane, 32 bits per pixel,
    // compression 0, then the image size.
    put32(40); put32(uint32_t(w)); put32(uint32_t(h)); put16(1); put16(32); put32(0); put32(dataSize);
    // Resolution fields, then zero palette counts.
    put32(2835); put32(2835); put32(0); put32(0);
    // put32 of an ARGB value emits B, G, R, A, which is the byte order a 32-bit BMP pixel uses.
    for (int y = h - 1; y >= 0; --y) // bottom-up rows
        for (int x = 0; x < w; ++x) put32(argb[size_t(y * w + x)]);
    return out;
}

// A stored-only zip.
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
    std::vector<uint8_t> out, central;
    auto put16 = [](std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
    auto put32 = [&](std::vector<uint8_t>& v, uint32_t x) { put16(v, uint16_t(x)); put16(v, uint16_t(x >> 16)); };
    for (const auto& m : members) {
        // CRC of the uncompressed bytes; the member is stored, so this is also the CRC of what is
        // written.
        uint32_t crc = uint32_t(crc32(0, m.second.data(), uInt(m.second.size())));
        // The local header's offset is kept for the central directory entry, which must point back
        // at it.
        uint32_t offset = uint32_t(out.size()), size = uint32_t(m.second.size());
        // Local header: signature, version needed 10, flags 0, method 0 (stored), zero time and
        // date.
        put32(out, 0x04034b50); put16(out, 10); put16(out, 0); put16(out, 0); put32(out, 0);
        // Compressed and uncompressed sizes are equal because nothing is compressed; no extra
        // field.
        put32(out, crc); put32(out, size); put32(out, size); put16(out, uint16_t(m.first.size())); put16(out, 0);
        out.insert(out.end(), m.first.begin(), m.first.end());
        out.insert(out.end(), m.second.begin(), m.second.end());
        // Central entry: signature, version made by, version needed, flags, method.
        put32(central, 0x02014b50); put16(central, 10); put16(central, 10); put16(central, 0); put16(central, 0);
        put32(central, 0); put32(central, crc); put32(central, size); put32(central, size);
        // Name length, then zero extra, comment, disk-start and internal-attribute fields.
        put16(central, uint16_t(m.first.size())); put16(central, 0); put16(central, 0); put16(central, 0);
        put16(central, 0); put32(central, 0); put32(central, offset);
        central.insert(central.end(), m.first.begin(), m.first.end());
    }
    // The directory starts right after the last member's data.
    uint32_t cdOffset = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // End record: signature, both disk numbers 0, entry count on this disk and in total, then
    // directory size, its offset and an empty comment.
    put32(out, 0x06054b50); put16(out, 0); put16(out, 0); put16(out, uint16_t(members.size()));
    put16(out, uint16_t(members.size())); put32(out, uint32_t(central.size())); put32(out, cdOffset); put16(out, 0);
    return out;
}

// A canvas: zeroed premultiplied DIB with a DC.
struct Canvas {
    // Members are built in declaration order (dib, dc, sel), so sel receives a live DC and bitmap;
    // reordering the fields would break this.
    Canvas(int w, int h) : dib(w, h), dc(nullptr), sel(dc.Get(), dib.Get()) {}
    // GdiFlush makes batched GDI drawing reach the bits before they are read; row y is read at y *
    // width.
    uint32_t At(int x, int y) {
        ::GdiFlush();
        return dib.Bits()[size_t(y * dib.Width() + x)];
    }
    DibSection dib;
    MemoryDC dc;
    SelectGuard sel;
};

class RenderTest : public ::testing::Test {
protected:
    // Runs once for the suite before any test, so every test sees the same package.
    static void SetUpTestSuite() {
        // Three 24x24 states stacked: red, green, blue.
        std::vector<uint32_t> states(24 * 72);
        // Rows 0-23 are red, 24-47 green and 48-71 blue; each state is 24 rows high.
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 24; ++x) states[size_t(y * 24 + x)] = y < 24 ? kRed : y < 48 ? kGreen : kBlue;
        // 8x8 frame: 2-pixel red border, white centre.
        std::vector<uint32_t> frame(64);
        // Columns and rows 0-1 and 6-7 are red; the 4x4 centre is white.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                frame[size_t(y * 8 + x)] = (x < 2 || y < 2 || x >= 6 || y >= 6) ? kRed : kWhite;
        // The same strip for 200 %, twice the size, in white, blue and red.
        std::vector<uint32_t> states2x(48 * 144);
        // Different colours from the 100 % strip let a test tell which rendering was drawn: the
        // 100 % cut 0,24,24,48 doubles to rows 48-96 here, which are blue.
        for (int y = 0; y < 144; ++y)
            for (int x = 0; x < 48; ++x) states2x[size_t(y * 48 + x)] = y < 48 ? kWhite : y < 96 ? kBlue : kRed;
        CPaintManagerUI::SetResourceZip(Zip({{"states.bmp", Bmp(24, 72, states)},
                                             {"states@200.bmp", Bmp(48, 144, states2x)},
                                             {"sub/frame.bmp", Bmp(8, 8, frame)}}));
    }
    static void TearDownTestSuite() { CPaintManagerUI::Shutdown(); }

    // The same rectangle is passed for both rectangle arguments.
    bool Draw(Canvas& c, const RECT& item, const wchar_t* desc) {
        return CRenderEngine::DrawImageString(c.dc.Get(), &pm, item, item, desc);
    }

    // A new manager for each test, so SetDpi in one test does not carry into another.
    CPaintManagerUI pm;
};

// Each 24x24 cut must fill the canvas to its corners with one colour, showing no bleed from
// neighbouring states.
TEST_F(RenderTest, SourceCutsOneStateOutOfAStrip) {
    struct Case { const wchar_t* desc; uint32_t color; };
    // The third case uses double quotes, so both quoting styles must parse.
    const Case cases[] = {
        {L"file='states.bmp' source='0,0,24,24'", kRed},
        {L"file='states.bmp' source='0,24,24,48'", kGreen},
        {L"file=\"states.bmp\" source=\"0,48,24,72\"", kBlue},
    };
    for (const Case& c : cases) {
        Canvas canvas(24, 24);
        ASSERT_TRUE(Draw(canvas, RECT{0, 0, 24, 24}, c.desc)) << c.desc;
        for (POINT p : {POINT{0, 0}, POINT{23, 0}, POINT{0, 23}, POINT{23, 23}, POINT{12, 12}})
            EXPECT_EQ(canvas.At(p.x, p.y), c.color) << c.desc << " at " << p.x << "," << p.y;
    }
}

TEST_F(RenderTest, DestPlacesThePieceInsideTheControl) {
    Canvas canvas(40, 40);
    // Dest is relative to the item: 0,0,16,16 inside an item at 10,10 covers pixels 10-25.
    ASSERT_TRUE(Draw(canvas, RECT{10, 10, 40, 40}, L"file='states.bmp' source='0,48,24,72' dest='0,0,16,16'"));
    EXPECT_EQ(canvas.At(10, 10), kBlue);
    EXPECT_EQ(canvas.At(25, 25), kBlue);  // 16 x 16 at the control's corner: stretched cut
    EXPECT_EQ(canvas.At(26, 26), 0u);
    EXPECT_EQ(canvas.At(9, 9), 0u);
}

// The package's rendering for the window's scale is drawn, cut where the
// 100 % cut falls in it; without one for that scale the nearest larger one is
// taken, and without any the 100 % image is stretched. Dest is scaled too.
TEST_F(RenderTest, ImagesOfTheWindowsScaleAreCutInTheirOwnPixels) {
    // The draw size is 8 * dpi / 96: 96→8, 120→10, 168→14, 192→16, 288→24.
    struct Case { int dpi; uint32_t color; int size; };
    // Green means the 100 % strip was cut; blue means states@200 was cut at rows 48-96. So 120 dpi
    // is expected to use 100 % and 168 dpi and above @200, with 288 stretching it.
    const Case cases[] = {{96, kGreen, 8}, {120, kGreen, 10}, {168, kBlue, 14}, {192, kBlue, 16}, {288, kBlue, 24}};
    for (const Case& c : cases) {
        pm.SetDpi(c.dpi);
        Canvas canvas(30, 30);
        ASSERT_TRUE(Draw(canvas, RECT{0, 0, 30, 30}, L"file='states.bmp' source='0,24,24,48' dest='0,0,8,8'"));
        EXPECT_EQ(canvas.At(0, 0), c.color) << c.dpi;
        EXPECT_EQ(canvas.At(c.size - 1, c.size - 1), c.color) << c.dpi;
        // The pixel just past the scaled dest must stay untouched.
        EXPECT_EQ(canvas.At(c.size, c.size), 0u) << c.dpi;
    }
}

TEST_F(RenderTest, EnlargedImagesAreFilteredNotBlocky) {
    // Rows 20..28 of the strip: four red rows over four green ones, stretched tenfold.
    Canvas c(24, 80);
    // The 8 source rows become 80, so each source row spans 10 output rows.
    ASSERT_TRUE(Draw(c, RECT{0, 0, 24, 80}, L"file='states.bmp' source='0,20,24,28'"));
    EXPECT_EQ(c.At(5, 0), kRed);
    EXPECT_EQ(c.At(5, 79), kGreen);
    int blended = 0;
    for (int y = 0; y < 80; ++y) {
        uint32_t px = c.At(5, y);
        blended += px != kRed && px != kGreen;
        EXPECT_EQ(px >> 24, 0xFFu) << y;
        // A blue byte of zero means no blue row below the source was sampled.
        EXPECT_EQ(px & 0xFF, 0u) << y; // red and green only: no colour from outside the source
    }
    // At least six rows must hold mixed values between red and green.
    EXPECT_GE(blended, 6); // a soft step, not a hard one
}

TEST_F(RenderTest, CornersStayUnstretched) {
    Canvas canvas(40, 20);
    // The 8x8 frame is stretched to 40x20; only the middle stretches.
    ASSERT_TRUE(Draw(canvas, RECT{0, 0, 40, 20}, L"file='sub/frame.bmp' corner='2,2,2,2'"));
    // The border stays 2 pixels wide however far the image is stretched.
    EXPECT_EQ(canvas.At(0, 0), kRed);
    EXPECT_EQ(canvas.At(1, 10), kRed);
    // Rows 18-19 and columns 38-39 form the far border, so (37,17) is the last interior pixel.
    EXPECT_EQ(canvas.At(38, 19), kRed);
    EXPECT_EQ(canvas.At(2, 2), kWhite);
    EXPECT_EQ(canvas.At(37, 17), kWhite);
    EXPECT_EQ(canvas.At(20, 10), kWhite);

    Canvas hole(40, 20);
    // With hole set, the middle part is skipped and the borders are still drawn.
    ASSERT_TRUE(Draw(hole, RECT{0, 0, 40, 20}, L"file='sub/frame.bmp' corner='2,2,2,2' hole='true'"));
    EXPECT_EQ(hole.At(20, 10), 0u);
    EXPECT_EQ(hole.At(0, 10), kRed);
}

TEST_F(RenderTest, MissingImagesDrawNothing) {
    Canvas canvas(8, 8);
    // A bare description is taken as a file name; missing files make the draw return false and
    // leave the canvas zero.
    EXPECT_FALSE(Draw(canvas, RECT{0, 0, 8, 8}, L"nothere.png"));
    EXPECT_FALSE(Draw(canvas, RECT{0, 0, 8, 8}, L"C:\\nowhere\\icon.png"));
    EXPECT_EQ(canvas.At(4, 4), 0u);
}

// Files named by absolute path (the application icon) load from disk; icons
// go through GDI+ since stb has no icon decoder.
TEST_F(RenderTest, LoadsImageFilesFromDiskIncludingIcons) {
    wchar_t tempDir[MAX_PATH];
    ::GetTempPathW(MAX_PATH, tempDir);
    // Creates or overwrites the file and writes the bytes in one call.
    auto write = [](const std::wstring& path, const std::vector<uint8_t>& bytes) {
        HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        ::CloseHandle(f);
    };

    std::vector<uint32_t> green(16 * 16, kGreen);
    const std::wstring bmpPath = std::wstring(tempDir) + L"uilib_icon_test.bmp";
    write(bmpPath, Bmp(16, 16, green));

    // One 16x16 32-bit entry: directory, BITMAPINFOHEADER of double height,
    // BGRA rows bottom-up, then an all-zero AND mask.
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    auto put32 = [&](uint32_t v) { for (int k = 0; k < 4; ++k) ico.push_back(uint8_t(v >> (8 * k))); };
    // 40-byte header plus 1024 bytes of pixels plus a 64-byte mask (16 one-bit rows padded to 4
    // bytes each), 1128 in all.
    const uint32_t bodySize = 40 + 16 * 16 * 4 + 16 * 4;
    put32(bodySize);
    // Image data starts at 22: the 6-byte header plus the 16-byte directory entry.
    put32(22);
    // The height is doubled to cover the colour and mask halves; 0x00200001 writes planes 1 and
    // bit count 32 in one call.
    put32(40); put32(16); put32(32); put32(0x00200001); put32(0); put32(16 * 16 * 4);
    put32(0); put32(0); put32(0); put32(0);
    // A single colour, so bottom-up row order cannot change the result.
    for (int i = 0; i < 16 * 16; ++i) put32(kBlue);
    for (int i = 0; i < 16 * 4; ++i) ico.push_back(0);
    const std::wstring icoPath = std::wstring(tempDir) + L"uilib_icon_test.ico";
    write(icoPath, ico);

    struct Case { std::wstring path; uint32_t color; };
    for (const Case& c : {Case{bmpPath, kGreen}, Case{icoPath, kBlue}}) {
        const ImageData* image = pm.GetImage(c.path);
        // Narrowing the wide path is enough for a readable message when the temp path is ASCII.
        ASSERT_NE(image, nullptr) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(image->width, 16);
        EXPECT_EQ(image->height, 16);
        Canvas canvas(16, 16);
        // The absolute path itself serves as the image description.
        ASSERT_TRUE(Draw(canvas, RECT{0, 0, 16, 16}, c.path.c_str()));
        EXPECT_EQ(canvas.At(8, 8), c.color);
    }
    ::DeleteFileW(bmpPath.c_str());
    ::DeleteFileW(icoPath.c_str());
}

TEST_F(RenderTest, ColoursKeepTheirAlpha) {
    Canvas canvas(4, 4);
    CRenderEngine::DrawColor(canvas.dc.Get(), RECT{0, 0, 2, 4}, 0xFF09A3DC);
    // 0x80 alpha over pure red premultiplies to red 0xFF*0x80/0xFF = 0x80; the checks allow ±1 for
    // rounding.
    CRenderEngine::DrawColor(canvas.dc.Get(), RECT{2, 0, 4, 4}, 0x80FF0000);
    EXPECT_EQ(canvas.At(0, 0), 0xFF09A3DCu);
    uint32_t half = canvas.At(3, 3); // premultiplied half-transparent red
    EXPECT_NEAR(int(half >> 24), 0x80, 1);
    EXPECT_NEAR(int((half >> 16) & 0xFF), 0x80, 1);
    EXPECT_EQ(half & 0xFFFF, 0u);
}

TEST_F(RenderTest, TextIsDrawnWithAlphaInItsColour) {
    Canvas canvas(120, 20);
    CRenderEngine::DrawText(canvas.dc.Get(), &pm, RECT{0, 0, 120, 20}, L"Install", 0xFFFF0000, -1,
                            DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    int covered = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x) {
            uint32_t p = canvas.At(x, y);
            if (!p) continue;
            ++covered;
            // In premultiplied pure red, the red channel equals alpha at every pixel, including
            // antialiased edges.
            EXPECT_EQ(p & 0xFFFF, 0u) << "only red in premultiplied red text";
            EXPECT_EQ((p >> 16) & 0xFF, p >> 24);
        }
    EXPECT_GT(covered, 20);
    // "Install" is short enough to end before the last column.
    EXPECT_EQ(canvas.At(119, 0), 0u); // right of the text stays clear
}

TEST_F(RenderTest, ProgressFillsOnlyItsShare) {
    CProgressUI bar;
    bar.SetManager(&pm, nullptr);
    bar.SetAttribute(L"foreimage", L"file='states.bmp' source='0,24,24,48'");
    // The test expects 25 of the 100 columns, 0-24, to be green and column 25 to stay clear.
    bar.SetAttribute(L"value", L"25");
    bar.SetPos(RECT{0, 0, 100, 10});
    Canvas canvas(100, 10);
    bar.DoPaint(canvas.dc.Get(), RECT{0, 0, 100, 10});
    EXPECT_EQ(canvas.At(0, 5), kGreen);
    EXPECT_EQ(canvas.At(24, 5), kGreen);
    EXPECT_EQ(canvas.At(25, 5), 0u);
    // The control is detached before it goes out of scope.
    bar.SetManager(nullptr, nullptr);
}

TEST_F(RenderTest, RoundedLabelClipsItsCorners) {
    CLabelUI label;
    label.SetManager(&pm, nullptr);
    label.SetAttribute(L"bkimage", L"file='states.bmp' source='0,0,24,24'");
    label.SetAttribute(L"borderround", L"30,30");
    label.SetPos(RECT{0, 0, 120, 120});
    Canvas canvas(120, 120);
    label.DoPaint(canvas.dc.Get(), RECT{0, 0, 120, 120});
    // Both outer corners lie outside the 30,30 rounding and stay transparent.
    EXPECT_EQ(canvas.At(0, 0), 0u);
    EXPECT_EQ(canvas.At(119, 119), 0u);
    EXPECT_EQ(canvas.At(60, 60), kRed);
    EXPECT_EQ(canvas.At(60, 0), kRed);
    // The outline is antialiased: the diagonal through the corner crosses partly covered pixels.
    int partial = 0;
    // The diagonal from the corner crosses the arc within the first 15 pixels.
    for (int i = 0; i < 15; ++i) {
        uint32_t alpha = canvas.At(i, i) >> 24;
        partial += alpha > 0 && alpha < 255;
    }
    EXPECT_GE(partial, 1);
    label.SetManager(nullptr, nullptr);
}

TEST_F(RenderTest, RepeatedPaintsKeepNoGdiObjects) {
    CLabelUI label;
    label.SetManager(&pm, nullptr);
    label.SetAttribute(L"bkcolor", L"#80FFFFFF");
    label.SetAttribute(L"bkimage", L"file='states.bmp' source='0,24,24,48'");
    label.SetAttribute(L"borderround", L"4,4");
    label.SetAttribute(L"text", L"abc");
    label.SetAttribute(L"textcolor", L"#FF0000FF");
    label.SetPos(RECT{0, 0, 40, 20});
    Canvas canvas(40, 20);
    label.DoPaint(canvas.dc.Get(), RECT{0, 0, 40, 20}); // images and fonts are cached from here on
    // Counted after the first paint, so objects cached on first use are not counted as leaks.
    const int before = LiveGdiObjects();
    for (int i = 0; i < 500; ++i) label.DoPaint(canvas.dc.Get(), RECT{0, 0, 40, 20});
    // 500 paints must add fewer than 50 objects.
    EXPECT_LT(LiveGdiObjects(), before + 50) << "GDI objects left behind by painting";

    Canvas fresh(40, 20);
    label.DoPaint(fresh.dc.Get(), RECT{0, 0, 40, 20});
    // The opaque green image covers the half-white background colour.
    EXPECT_EQ(fresh.At(20, 1), kGreen);
    bool text = false;
    for (int x = 0; x < 40 && !text; ++x)
        for (int y = 0; y < 20 && !text; ++y) text = (fresh.At(x, y) & 0xFF) > 0x80 && (fresh.At(x, y) & 0xFF00) < 0x8000;
    EXPECT_TRUE(text) << "no text drawn after many paints";
    label.SetManager(nullptr, nullptr);
}

} // namespace
