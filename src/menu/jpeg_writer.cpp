/*
 * Encodes a QImage as a JPEG file through libjpeg and reports failure as a C++ exception.
 * SaveImageAsJPEG owns the converted image, the row buffer and the file, and WriteJpeg runs the
 * compressor over them. A libjpeg error jumps back into WriteJpeg, which returns false, so the
 * caller can close the file before it throws.
 */
#include "menu/jpeg_writer.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace kivo {

namespace {

struct JpegFailure {
    // Has to stay the first member: libjpeg hands back only a pointer to the manager, and
    // JpegErrorExit casts that to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the program; this one returns to the writer.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    std::longjmp(failure->jump, 1);
}

void JpegSilent(j_common_ptr, int) {}

// Everything with a destructor lives in the caller, so the error jump skips none.
bool WriteJpeg(FILE* file, const QImage& rgb, std::vector<JSAMPLE>& row) {
    jpeg_compress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegErrorExit;
    failure.manager.emit_message = JpegSilent;
    // Set before the compressor is created, since creation can fail too; the zeroed info lets
    // jpeg_destroy_compress run even then.
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads the colour space set above and overwrites quality and DCT method, so those two follow
    // it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&info, TRUE);
    // RGB888 scan lines are padded to four bytes, so only the pixels are copied: a width of 5
    // takes 15 of 16 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
    while (info.next_scanline < info.image_height) {
        const uchar* line = rgb.constScanLine(static_cast<int>(info.next_scanline));
        std::copy(line, line + rowBytes, row.begin());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

void SaveImageAsJPEG(const QImage& image, const std::string& path) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(rgb.width()) * 3);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("Unable to write to " + path);
    const bool written = !rgb.isNull() && WriteJpeg(file, rgb, row);
    // Closed after a failed write as well; buffered bytes may reach the disk only here, so a
    // failed close counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) throw std::runtime_error("Unable to write to " + path);
}

}  // namespace kivo
