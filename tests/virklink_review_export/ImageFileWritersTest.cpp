// Still images read back by independent readers: tiffinfo and libtiff for TIFF, OpenCV for JPEG
// and BMP.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <regex>

#include "ExportTestTools.h"
#include "virklink/review/export/ImageFileWriters.h"

namespace {

using namespace exporttest;

// libtiff's view of one page: its pixels, packed (RGB or grey).
std::vector<uint8_t> ReadTiffPage(const std::string& path, int page, int& samples) {
    // A file that does not open, or a page index past the last one, returns no pixels, which then
    // fails the comparison.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return {};
    std::vector<uint8_t> pixels;
    // Pages are numbered from 0 in file order.
    if (TIFFSetDirectory(tiff, static_cast<tdir_t>(page)) == 1) {
        uint32_t width = 0, height = 0;
        uint16_t spp = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
        // The caller's sample count is set only when the page exists.
        samples = spp;
        std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
        for (uint32_t y = 0; y < height; ++y) {
            TIFFReadScanline(tiff, row.data(), y, 0);
            // Only width * samples bytes of each scanline are kept, so the result is packed the
            // same way as RgbOrGrey's output.
            pixels.insert(pixels.end(), row.begin(), row.begin() + width * spp);
        }
    }
    TIFFClose(tiff);
    return pixels;
}

// Packed RGB (as TIFF stores it) or grey bytes of a BGR888 image.
std::vector<uint8_t> RgbOrGrey(const QImage& image, bool grey) {
    std::vector<uint8_t> bytes = PackedBytes(image, grey);
    if (!grey)
        for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
            std::swap(bytes[i], bytes[i + 2]);
    return bytes;
}

// OpenCV's image as packed BGR or grey bytes.
std::vector<uint8_t> MatBytes(const cv::Mat& mat) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < mat.rows; ++y)
        bytes.insert(bytes.end(), mat.ptr<uint8_t>(y), mat.ptr<uint8_t>(y) + mat.cols * mat.channels());
    return bytes;
}

TEST(ImageFileWriters, TiffPagesAndMultiPageFilesReadBackExactly) {
    TempFolder folder;
    const QImage colour = LoadPhoto("coffee.png", 333, 201);
    const QImage grey = LoadPhoto("camera.png", 333, 201);
    // At 24 bits a colour photo is written with three samples per pixel; at 8 bits a grey one is
    // written with one sample.
    for (int bitCount : {24, 8}) {
        SCOPED_TRACE(bitCount);
        const QImage& photo = bitCount == 8 ? grey : colour;
        const std::string single = folder.File("single" + std::to_string(bitCount) + ".tif");
        std::string error;
        ASSERT_TRUE(review::WriteTiffImage(single, photo, bitCount, false, error)) << error;
        const std::string info = RunCommand("tiffinfo '" + single + "'");
        EXPECT_NE(info.find("Image Width: 333 Image Length: 201"), std::string::npos) << info;
        EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
        EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(bitCount / 8)), std::string::npos) << info;
        int samples = 0;
        EXPECT_TRUE(ReadTiffPage(single, 0, samples) == RgbOrGrey(photo, bitCount == 8));
        EXPECT_EQ(samples, bitCount / 8);

        // Pages appended one after the other, as a multi-page export writes them.
        const std::string multi = folder.File("multi" + std::to_string(bitCount) + ".tif");
        // The append flag adds each call as a new page; MovingFrame makes the three pages differ,
        // so a page written twice or out of order fails the per-page comparison.
        for (int page = 0; page < 3; ++page)
            ASSERT_TRUE(review::WriteTiffImage(multi, MovingFrame(photo, page), bitCount, true, error))
                << error;
        const std::string pages = RunCommand("tiffinfo '" + multi + "'");
        const std::regex directory("TIFF Directory at offset");
        // tiffinfo prints one such line per directory, so the count is the page count.
        EXPECT_EQ(std::distance(std::sregex_iterator(pages.begin(), pages.end(), directory),
                                std::sregex_iterator()),
                  3);
        for (int page = 0; page < 3; ++page)
            EXPECT_TRUE(ReadTiffPage(multi, page, samples) ==
                        RgbOrGrey(MovingFrame(photo, page), bitCount == 8))
                << "page " << page;
    }
}

TEST(ImageFileWriters, BmpAndJpegReadBackWithOpenCv) {
    TempFolder folder;
    const QImage colour = LoadPhoto("coffee.png", 597, 399); // odd width: padded bitmap rows
    // The grey image's 383-byte rows are not a multiple of 4 either, so both bit counts exercise
    // row padding.
    const QImage grey = LoadPhoto("coins.png", 383, 303);
    for (int bitCount : {24, 8}) {
        SCOPED_TRACE(bitCount);
        const QImage& photo = bitCount == 8 ? grey : colour;
        const std::vector<uint8_t> expected = PackedBytes(photo, bitCount == 8);
        std::string error;

        // The same file names are reused for both bit counts, so each pass overwrites the file
        // written by the previous one.
        const std::string bmp = folder.File("image.bmp");
        ASSERT_TRUE(review::WriteBmpImage(bmp, photo, bitCount, error)) << error;
        const cv::Mat bmpRead = cv::imread(bmp, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(bmpRead.empty());
        EXPECT_EQ(bmpRead.cols, photo.width());
        EXPECT_EQ(bmpRead.rows, photo.height());
        // IMREAD_UNCHANGED keeps an 8-bit file at one channel instead of expanding it to three.
        EXPECT_EQ(bmpRead.channels(), bitCount / 8);
        EXPECT_TRUE(MatBytes(bmpRead) == expected);

        const std::string jpeg = folder.File("image.JPG");
        ASSERT_TRUE(review::WriteJpegImage(jpeg, photo, bitCount, error)) << error;
        const cv::Mat jpegRead = cv::imread(jpeg, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(jpegRead.empty());
        EXPECT_EQ(jpegRead.cols, photo.width());
        EXPECT_EQ(jpegRead.rows, photo.height());
        EXPECT_EQ(jpegRead.channels(), bitCount / 8);
        const std::vector<uint8_t> decoded = MatBytes(jpegRead);
        // The sizes must match before the byte loop, which indexes both vectors by the decoded
        // length.
        ASSERT_EQ(decoded.size(), expected.size());
        double difference = 0;
        for (std::size_t i = 0; i < decoded.size(); ++i)
            difference += std::abs(int(decoded[i]) - int(expected[i]));
        // The limit applies to the mean over all bytes, so a few larger errors are tolerated as
        // long as the average stays under 1.5.
        EXPECT_LT(difference / static_cast<double>(decoded.size()), 1.5) << "quality 100 is near lossless";
    }
}

TEST(ImageFileWriters, UnwritableFolderGivesTheSystemReasonAndPath) {
    const QImage photo = LoadPhoto("camera.png", 16, 16);
    // The folder does not exist, so every writer must fail when it opens the file.
    const std::string path = "/nonexistent-folder/image";
    std::string error;
    EXPECT_FALSE(review::WriteBmpImage(path + ".bmp", photo, 8, error));
    // Only the BMP error is checked for the system's text; the JPEG and TIFF errors are checked
    // for the path alone.
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_NE(error.find(path + ".bmp"), std::string::npos) << error;
    // error is not cleared between calls; each check looks for a path that the previous message
    // could not contain.
    EXPECT_FALSE(review::WriteJpegImage(path + ".JPG", photo, 24, error));
    EXPECT_NE(error.find(path + ".JPG"), std::string::npos) << error;
    EXPECT_FALSE(review::WriteTiffImage(path + ".tif", photo, 24, false, error));
    EXPECT_NE(error.find(path + ".tif"), std::string::npos) << error;
}

} // namespace
