/*
 * DESCRIPTION: The PNG writer: the pixels unpacked to bytes and handed to
 * libpng's simplified writer.
 */
#include "platform/png/png_file.h"

#include <png.h>

#include <vector>

namespace pngfile {

std::string write(const std::string &path, int width, int height, const uint32_t *pixels, bool alpha)
{
    if (width <= 0 || height <= 0) return "an empty picture";
    // Both factors are widened before multiplying, so a large picture's count does not overflow
    // int.
    const size_t count = size_t(width) * size_t(height), channels = alpha ? 4 : 3;
    std::vector<png_byte> bytes(count * channels);
    for (size_t i = 0; i < count; ++i) {
        png_byte *out = &bytes[i * channels];
        // The shifts give RGBA byte order on any host: 0x80FF4020 becomes FF 40 20, then 80 with
        // alpha.
        out[0] = png_byte(pixels[i] >> 16);
        out[1] = png_byte(pixels[i] >> 8);
        out[2] = png_byte(pixels[i]);
        if (alpha) out[3] = png_byte(pixels[i] >> 24);
    }
    png_image image{};
    // libpng refuses an image whose version is not set; the other fields start zeroed.
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::string why;
    // The zero stride means rows packed without gaps, top row first, as the loop filled them.
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr))
        why = image.message[0] != '\0' ? image.message : "libpng failed";
    png_image_free(&image);
    return why;
}

} // namespace pngfile
