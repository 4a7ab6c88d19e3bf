#include "video_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kivo::quenc {

namespace {

constexpr int SequenceHeader = 0xB3;
constexpr int SequenceEnd = 0xB7;
constexpr int GroupHeader = 0xB8;
constexpr int PictureHeader = 0x00;

bool IsSlice(int code) { return code >= 0x01 && code <= 0xAF; }

}  // namespace

bool ScanPictureEnds(const std::string& path, std::vector<std::uint64_t>& ends, std::string& error) {
    ends.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<char> buf(1 << 20);
    std::uint64_t offset = 0;  // of buf[0] in the file
    // The two bytes before buf[0], and whether a prefix (00 00 01) ended
    // just before it: start codes may straddle two reads.
    unsigned char before[2] = {0xFF, 0xFF};
    bool codeNext = false;
    bool inSlices = false;
    auto startCode = [&](int code, std::uint64_t prefixAt) {
        if (IsSlice(code)) {
            inSlices = true;
        } else if (inSlices &&
                   (code == SequenceHeader || code == GroupHeader || code == PictureHeader || code == SequenceEnd)) {
            ends.push_back(prefixAt);
            inSlices = false;
        }
    };
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
        if (got == 0) break;
        const auto* data = reinterpret_cast<const unsigned char*>(buf.data());
        auto at = [&](std::ptrdiff_t i) { return i >= 0 ? data[i] : before[2 + i]; };
        if (codeNext) startCode(data[0], offset - 3);
        codeNext = false;
        // A stream is mostly picture data: the prefix's 01 byte is looked for
        // with memchr rather than byte by byte, which is what makes reading
        // back a stream of gigabytes cheap.
        const unsigned char* p = data;
        const unsigned char* const end = data + got;
        while ((p = static_cast<const unsigned char*>(std::memchr(p, 0x01, static_cast<size_t>(end - p))))) {
            const std::ptrdiff_t i = p - data;
            if (at(i - 1) == 0 && at(i - 2) == 0) {
                if (i + 1 < static_cast<std::ptrdiff_t>(got)) startCode(data[i + 1], offset + static_cast<std::uint64_t>(i) - 2);
                else codeNext = true;
            }
            ++p;
        }
        before[0] = got >= 2 ? data[got - 2] : before[1];
        before[1] = data[got - 1];
        offset += got;
    }
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (inSlices) ends.push_back(offset);
    return true;
}

std::vector<std::uint64_t> PictureSizes(const std::vector<std::uint64_t>& ends) {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(ends.size());
    std::uint64_t begin = 0;
    for (const std::uint64_t end : ends) {
        sizes.push_back(end - begin);
        begin = end;
    }
    return sizes;
}

long long FirstUnderflow(const std::vector<std::uint64_t>& sizes, const BufferModel& model) {
    double fill = model.initial;
    for (size_t i = 0; i < sizes.size(); ++i) {
        fill -= 8.0 * static_cast<double>(sizes[i]);
        if (fill < 0) return static_cast<long long>(i);
        fill = std::min(model.size, fill + model.bitsPerPicture);
    }
    return -1;
}

std::vector<std::uint64_t> StuffingFor(const std::vector<std::uint64_t>& sizes, const BufferModel& model,
                                       std::uint64_t targetBytes) {
    std::vector<std::uint64_t> room(sizes.size(), 0);
    std::uint64_t total = 0, allRoom = 0;
    double fill = model.initial;
    for (size_t i = 0; i < sizes.size(); ++i) {
        total += sizes[i];
        fill = std::max(0.0, fill - 8.0 * static_cast<double>(sizes[i])) + model.bitsPerPicture;
        if (fill > model.size) {
            room[i] = static_cast<std::uint64_t>((fill - model.size) / 8);
            allRoom += room[i];
            fill = model.size;
        }
    }
    std::vector<std::uint64_t> stuffing(sizes.size(), 0);
    if (total >= targetBytes || allRoom == 0) return stuffing;
    const double share = std::min(1.0, static_cast<double>(targetBytes - total) / static_cast<double>(allRoom));
    for (size_t i = 0; i < sizes.size(); ++i)
        stuffing[i] = static_cast<std::uint64_t>(std::floor(static_cast<double>(room[i]) * share));
    return stuffing;
}

bool WriteStuffing(const std::string& path, const std::vector<std::uint64_t>& ends,
                   const std::vector<std::uint64_t>& stuffing, std::string& error) {
    std::filesystem::path padded(path);
    padded.replace_extension(".PADDED");
    {
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(padded, std::ios::binary | std::ios::trunc);
        if (!in || !out) {
            error = "cannot write " + padded.string();
            return false;
        }
        std::vector<char> buf(1 << 20);
        const std::vector<char> zeros(1 << 16, 0);
        std::uint64_t at = 0;
        auto copy = [&](std::uint64_t to) {
            while (at < to) {
                const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(buf.size(), to - at));
                if (!in.read(buf.data(), n) || !out.write(buf.data(), n)) return false;
                at += static_cast<std::uint64_t>(n);
            }
            return true;
        };
        bool ok = true;
        for (size_t i = 0; ok && i < ends.size(); ++i) {
            ok = copy(ends[i]);
            for (std::uint64_t left = i < stuffing.size() ? stuffing[i] : 0; ok && left > 0;) {
                const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(zeros.size(), left));
                ok = static_cast<bool>(out.write(zeros.data(), n));
                left -= static_cast<std::uint64_t>(n);
            }
        }
        // What follows the last picture (the stream's end code).
        std::error_code sizeError;
        const std::uint64_t size = std::filesystem::file_size(path, sizeError);
        ok = ok && !sizeError && copy(size);
        out.close();
        if (!ok || !out) {
            std::error_code ec;
            std::filesystem::remove(padded, ec);
            error = "cannot write " + padded.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(padded, path, ec);
    if (ec) {
        std::filesystem::remove(padded, ec);
        error = "cannot replace " + path;
        return false;
    }
    return true;
}

}  // namespace kivo::quenc
