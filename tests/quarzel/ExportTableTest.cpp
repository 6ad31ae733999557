// The library's export table: every documented entry point resolves by name from
// the shared object as a dynamic loader sees it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

// Loads the library from the configured path and looks each name up on that handle. RTLD_NOW makes
// the load fail at once if any symbol cannot be resolved, and RTLD_LOCAL keeps the library's
// symbols out of the global scope.
TEST(ExportTable, EveryEntryPointResolvesByName) {
    static const char* const kNames[] = {
        // records and transforms
        "QRZL_NewImage",
        "QRZL_FreeImage",
        "QRZL_NewHSVImage",
        "QRZL_FreeHSVImage",
        "QRZL_NewMatrix",
        "QRZL_FreeMatrix",
        "QRZL_NewComplex",
        "QRZL_FreeComplex",
        "QRZL_ImageToComplex",
        "QRZL_ComplexToImage",
        "QRZL_FFT2D",
        "QRZL_ViewFFT",
        "QRZL_Convolve2D",
        "QRZL_Convolve1D",
        "QRZL_RGBToHSV",
        "QRZL_HSVToRGB",
        // spatial filters and edge detection
        "QRZL_Gaussian",
        "QRZL_AverageMask",
        "QRZL_MedianMask",
        "QRZL_HighPass",
        "QRZL_WeightedSharpener",
        "QRZL_LowPassVarFilter",
        "QRZL_MedianFilter",
        "QRZL_SobelPrewittEdge",
        "QRZL_EdgeDetect",
        "QRZL_CannyEdgeDetect",
        "QRZL_CannyEdgeDetect2",
        "QRZL_HysteresisThresh",
        "QRZL_CFE_EdgeDet",
        "QRZL_CFE_EdgeDetWithFilter",
        // frequency domain
        "QRZL_ShowImageFrequencies",
        "QRZL_ShowImageFromFrequencies",
        "QRZL_Butterworth",
        "QRZL_GaussianFreq",
        "QRZL_Wiener",
        // colour and tone
        "QRZL_Greyscale",
        "QRZL_GrayScaleHue",
        "QRZL_Sepia",
        "QRZL_Solar",
        "QRZL_InvertColour",
        "QRZL_ExtractColour",
        "QRZL_ExtractYIQ",
        "QRZL_Brightness",
        "QRZL_Contrast",
        "QRZL_WorkOutColours",
        "QRZL_HistUpdate",
        "QRZL_Histogram",
        "QRZL_HistoRamp",
        "QRZL_Threshold",
        "QRZL_BinaryImg",
        "QRZL_RGBBitmapToHSV",
        // rotation, drawing and overlays
        "QRZL_Rotate",
        "QRZL_RotateAngle",
        "QRZL_ShowGrid",
        "QRZL_ShowCalLine",
        "QRZL_Overlay",
        "QRZL_Overlay_Mk2",
        "QRZL_OverlayEarImage",
    };
    // Pins the length of the list, so adding or dropping a name also means changing this count.
    static_assert(std::size(kNames) == 58, "58 distinct export names");

    void* library = dlopen(QUARZEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    // If loading fails, the test stops here and prints the loader's own error text.
    ASSERT_NE(library, nullptr) << dlerror();
    std::string missing;
    // Gathers every name that does not resolve rather than stopping at the first, so a single
    // failure lists them all.
    for (const char* name : kNames) {
        if (dlsym(library, name) == nullptr)
            missing += std::string(" ") + name;
    }
    EXPECT_TRUE(missing.empty()) << "missing exports:" << missing;
    dlclose(library);
}
