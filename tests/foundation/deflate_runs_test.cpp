// The run and row-repeat compressor of palette pictures: whatever the bytes,
// zlib gives them back exactly.
#include "foundation/deflate_runs.h"
#include "foundation/png_writer.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QImage>
#include <iterator>
#include <random>
#include <string>

namespace {

using kivo::DeflateRuns;

std::vector<uint8_t> Inflated(const std::vector<uint8_t>& stream, size_t size) {
    std::vector<uint8_t> out(size + 16);
    uLongf length = static_cast<uLongf>(out.size());
    const int rc = uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(rc, Z_OK);
    out.resize(rc == Z_OK ? length : 0);
    return out;
}

TEST(DeflateRuns, EveryKindOfDataComesBackExactly) {
    std::mt19937 random(7);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        size_t period;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", {}, 0});
    cases.push_back({"one byte", {42}, 0});
    std::vector<uint8_t> noise(100000);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    cases.push_back({"noise: literals of both code lengths", noise, 361});
    // Runs of every length deflate has a code for, and longer ones.
    std::vector<uint8_t> runs;
    for (size_t n = 1; n <= 600; ++n) runs.insert(runs.end(), n, static_cast<uint8_t>(n));
    cases.push_back({"runs of every length", runs, 0});
    // Rows alike but for a few bytes, at distances across the distance codes.
    for (size_t period : {2u, 5u, 361u, 1000u, 20000u, 32768u, 40000u}) {
        std::vector<uint8_t> rows(period * 12);
        for (size_t i = 0; i < period; ++i) rows[i] = static_cast<uint8_t>(random() % 4);
        for (size_t i = period; i < rows.size(); ++i) rows[i] = rows[i - period];
        for (int k = 0; k < 10; ++k) rows[random() % rows.size()] ^= 0x5A;
        cases.push_back({"rows", rows, period});
    }
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = DeflateRuns(c.data.data(), c.data.size(), c.period);
        EXPECT_EQ(Inflated(stream, c.data.size()), c.data) << c.what << " period " << c.period;
    }
    // Long plain stretches shrink to almost nothing.
    const std::vector<uint8_t> plain(361 * 576, 0x99);
    EXPECT_LT(DeflateRuns(plain.data(), plain.size(), 361).size(), plain.size() / 64);
}

// Inflates the whole stream: it must end exactly at its last byte, with the
// data's Adler-32, and give back `size` bytes.
std::vector<uint8_t> InflatedWhole(const std::vector<uint8_t>& stream, size_t size, std::string& problem) {
    std::vector<uint8_t> out(size + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return problem = "inflateInit", out;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END) problem = std::string("inflate: ") + (z.msg ? z.msg : std::to_string(rc));
    else if (z.avail_in != 0) problem = "bytes after the stream's end";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

TEST(DeflateRuns, StructuredRandomDataComesBackExactly) {
    // Runs, repeats one row back (within the 32 KB window and beyond it),
    // repeats at other distances and noise, mixed at random, across the
    // 258-byte match limit and the 32 KB window.
    std::mt19937 random(2024);
    auto below = [&](size_t n) { return n ? static_cast<size_t>(random()) % n : 0; };
    for (int round = 0; round < 300; ++round) {
        const size_t size = round % 10 == 0 ? below(200000) : below(3000);
        const size_t periods[] = {0, 1, 2, 5, 8, 259, 1 + below(300), 1 + below(40000), 32768, 32769};
        const size_t period = periods[below(std::size(periods))];
        std::vector<uint8_t> data(size);
        for (size_t at = 0; at < size;) {
            const size_t n = std::min(size - at, below(5) == 0 ? below(70000) : below(600));
            const size_t kind = below(4);
            const auto value = static_cast<uint8_t>(random());
            for (size_t k = at; k < at + n; ++k) {
                if (kind == 0) data[k] = value;
                else if (kind == 1 && period && k >= period) data[k] = data[k - period];
                else if (kind == 2 && k >= 300) data[k] = data[k - 1 - (value % 300)];
                else data[k] = static_cast<uint8_t>(random() % (1 + value % 4));
            }
            at += n;
        }
        std::string problem;
        const std::vector<uint8_t> back =
            InflatedWhole(DeflateRuns(data.data(), data.size(), period), data.size(), problem);
        ASSERT_EQ(problem, "") << "round " << round << ", " << size << " bytes, period " << period;
        ASSERT_EQ(back, data) << "round " << round << ", " << size << " bytes, period " << period;
    }
}

TEST(DeflateRuns, PalettePicturesReadBackPixelForPixel) {
    kivo::test::TempDir dir;
    std::mt19937 random(11);
    // Rows longer than the 32 KB window and than 64 KB too.
    for (const QSize size : {QSize(720, 576), QSize(1, 1), QSize(33, 7), QSize(9000, 3), QSize(70000, 2)}) {
        for (int colours : {2, 16, 256}) {
            QImage image(size, QImage::Format_Indexed8);
            image.setColorCount(colours);
            for (int i = 0; i < colours; ++i) image.setColor(i, qRgb(i, 255 - i, (i * 7) % 256));
            image.fill(0);
            // Noise in a band, the rest plain: both kinds of row.
            for (int y = size.height() / 3; y < size.height() * 2 / 3 + 1; ++y)
                for (int x = 0; x < size.width(); ++x)
                    image.setPixel(x, y, static_cast<uint>(random() % static_cast<unsigned>(colours)));
            const std::string file = dir.file("p.png");
            kivo::SaveImageAsPNG(image, file);
            const QImage back(QString::fromStdString(file));
            ASSERT_EQ(back.size(), size);
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32))
                << size.width() << "x" << size.height() << ", " << colours << " colours";
        }
    }
}

}  // namespace
