#include "foundation/png_writer.h"

#include "foundation/deflate_runs.h"

#include <png.h>

#include <QImage>

#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace kivo {



namespace {

struct PngPlan {
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;        // tRNS entries, trailing opaque ones dropped
    std::vector<std::vector<png_byte>> rows;  // packed rows as the file holds them
};

PngPlan PlanIndexed(const QImage& source) {
    // Qt's 1-bit formats are read as indexed pixels; the palette keeps its order.
    const QImage img = source.format() == QImage::Format_Indexed8
                           ? source
                           : source.convertToFormat(QImage::Format_Indexed8, source.colorTable());
    PngPlan plan;
    plan.colorType = PNG_COLOR_TYPE_PALETTE;
    const int w = img.width(), h = img.height();
    // A row like the one above it (most rows of a subpicture or an overlay)
    // adds nothing new: it is looked at once and packed once.
    auto sameAsAbove = [&](int y) {
        return y > 0 && std::memcmp(img.constScanLine(y), img.constScanLine(y - 1), static_cast<size_t>(w)) == 0;
    };
    int highest = 0;
    for (int y = 0; y < h; ++y) {
        if (sameAsAbove(y)) continue;
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < w; ++x) highest = std::max<int>(highest, line[x]);
    }
    // Every pixel must name a palette entry, or readers reject the file.
    const int entries = std::max<int>(std::max<int>(img.colorCount(), highest + 1), 1);
    plan.bitDepth = entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
    const QList<QRgb> table = img.colorTable();
    for (int i = 0; i < entries; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        plan.palette.push_back({static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)),
                                static_cast<png_byte>(qBlue(c))});
        plan.alpha.push_back(static_cast<png_byte>(i < table.size() ? qAlpha(c) : 255));
    }
    while (!plan.alpha.empty() && plan.alpha.back() == 255) plan.alpha.pop_back();

    // Packed from the left, the first pixel in the high bits; the shift is
    // stepped, not divided out per pixel (subpictures are written by the thousand).
    const int perByte = 8 / plan.bitDepth;
    const int firstShift = 8 - plan.bitDepth;
    for (int y = 0; y < h; ++y) {
        if (sameAsAbove(y)) {
            plan.rows.push_back(plan.rows.back());
            continue;
        }
        std::vector<png_byte> row(static_cast<size_t>((w + perByte - 1) / perByte), 0);
        const uchar* line = img.constScanLine(y);
        png_byte* out = row.data();
        int shift = firstShift;
        unsigned packed = 0;
        for (int x = 0; x < w; ++x) {
            packed |= static_cast<unsigned>(line[x]) << shift;
            if (shift == 0) {
                *out++ = static_cast<png_byte>(packed);
                packed = 0;
                shift = firstShift;
            } else {
                shift -= plan.bitDepth;
            }
        }
        if (shift != firstShift) *out = static_cast<png_byte>(packed);
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

PngPlan PlanRgb(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    PngPlan plan;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        plan.rows.emplace_back(line, line + static_cast<size_t>(img.width()) * 3);
    }
    return plan;
}

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Everything with a destructor lives in the caller, so the error jump skips none.
bool WritePng(FILE* file, const QImage& image, PngPlan& plan) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rowPointers;
    for (auto& r : plan.rows) rowPointers.push_back(r.data());
    // Palette pictures are long plain stretches, many rows alike (subpictures,
    // overlays, by the thousand): their image data is compressed here by
    // runs and row repeats, many times faster than zlib's search finds the same.
    std::vector<uint8_t> idat;
    if (plan.colorType == PNG_COLOR_TYPE_PALETTE && !plan.rows.empty()) {
        const size_t stride = plan.rows.front().size() + 1;
        std::vector<uint8_t> filtered;
        filtered.reserve(stride * plan.rows.size());
        for (const auto& r : plan.rows) {
            filtered.push_back(0);  // filter type None
            filtered.insert(filtered.end(), r.begin(), r.end());
        }
        idat = DeflateRuns(filtered.data(), filtered.size(), stride);
    }
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()), plan.bitDepth, plan.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (plan.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, plan.palette.data(), static_cast<int>(plan.palette.size()));
        if (!plan.alpha.empty())
            png_set_tRNS(png, info, plan.alpha.data(), static_cast<int>(plan.alpha.size()), nullptr);
    }
    png_write_info(png, info);
    if (!idat.empty()) {
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), idat.data(), idat.size());
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    } else {
        png_write_image(png, rowPointers.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void SaveImageAsPNG(const QImage& image, const std::string& path) {
    const std::string failure = "Unable to write to " + path;
    if (image.isNull()) throw std::runtime_error(failure);
    const bool indexed = image.format() == QImage::Format_Indexed8 ||
                         image.format() == QImage::Format_Mono ||
                         image.format() == QImage::Format_MonoLSB;
    PngPlan plan = indexed ? PlanIndexed(image) : PlanRgb(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error(failure);
    const bool written = WritePng(file, image, plan);
    if (std::fclose(file) != 0 || !written) {
        std::remove(path.c_str());
        throw std::runtime_error(failure);
    }
}

}  // namespace kivo
