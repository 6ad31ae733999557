/* The library used from plain C through its one public header: bitmap life cycle, a
 * filter, the status and last-error reporting. Exits non-zero on the first failure. */
#include "quarzel/Quarzel.h"

#include <stdio.h>

/* On failure, prints the file, the line and the condition's text, then returns 1 from main; the
   do/while(0) makes the macro act as one statement. */
#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition);                                  \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (0)

int main(void) {
    QRZL_Bitmap* bitmap = QRZL_BitmapCreate(5, 4);
    CHECK(bitmap != NULL);
    /* Sets columns 3 and 4 of every row to 50, which makes a step between columns 2 and 3. */
    for (int32_t y = 0; y < 4; ++y) {
        uint8_t* row = QRZL_BitmapScanLine(bitmap, y);
        for (int32_t x = 3; x < 5; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 50;
    }
    CHECK(QRZL_SobelPrewittEdge(bitmap, 1) == QRZL_OK);
    CHECK(QRZL_BitmapScanLine(bitmap, 1)[3 * 2] == 200); /* beside the step: 4 * 50 */
    CHECK(QRZL_BitmapScanLine(bitmap, 0)[3 * 2] == 0);   /* border */

    /* A status that is not an error: the filter does not apply with this argument. */
    CHECK(QRZL_HighPass(bitmap, 7) == QRZL_NOT_APPLIED);
    rgbvalue out;
    /* An out-of-range hue must fail, set the last error and leave a non-empty message. */
    CHECK(QRZL_HSVToRGB(&out, -1.0, 0.0, 2.0) == QRZL_E_RANGE);
    CHECK(QRZL_LastError() == QRZL_E_RANGE);
    CHECK(QRZL_LastErrorMessage()[0] != '\0');

    imagerec* image = QRZL_BitmapToImage(bitmap);
    /* dims[0] is the row count and dims[1] the column count, and colour planes are indexed by row
       first. */
    CHECK(image != NULL && image->dims[0] == 4 && image->dims[1] == 5);
    CHECK(image->red[1][2] == 200);
    QRZL_FreeImage(image);
    QRZL_BitmapFree(bitmap);
    return 0;
}
