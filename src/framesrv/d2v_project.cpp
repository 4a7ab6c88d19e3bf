/*
 * Indexes the MPEG-1 or MPEG-2 video of a file into groups of per-picture flags and converts such
 * an index to and from project text. IndexMpegFile reads packets through libavformat and passes
 * each to ScanPictures, whose findings it gathers into a D2vProject. D2vText writes a project as
 * blocks divided by blank lines, and ParseD2v relies on that order when reading it back. Both
 * IndexMpegFile and ParseD2v fill a local project and hand it over only on success, so after a
 * failure the caller's project is unchanged and `error` holds the reason.
 */
#include "framesrv/d2v_project.h"

#include "framesrv/source_probe.h"
#include "platform/text_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <charconv>
#include <cstdio>
#include <map>
#include <sstream>

namespace kivo::framesrv {

namespace {

// The number at the end is only written: ParseD2v accepts a first line that begins with the name,
// whatever follows it.
const char* const kFirstLine = "DGIndexProjectFile16";

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string f;
    while (in >> f) fields.push_back(f);
    return fields;
}

// Succeeds only when the whole text is the number: "12x", " 12", "+12" and an empty text all fail,
// and so does a value too large for T.
template <typename T>
bool ToNumber(const std::string& text, T& value, int base = 10) {
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

std::string Hex2(unsigned v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFFu);
    return buf;
}

Rational RateOfCode(int code) {
    // Indexed directly by the frame rate code of the sequence header, so entry 0 is only a filler.
    // Code 4 gives 30000/1001; codes outside 1 to 8 give 25/1.
    static const Rational rates[] = {{25, 1}, {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                                     {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
    return code >= 1 && code <= 8 ? rates[code] : Rational{25, 1};
}

const char* AspectOfCode(int code) {
    switch (code) {
        case 1: return "1:1";
        case 3: return "16:9";
        case 4: return "2.21:1";
        // Code 2 and every code not listed here count as 4:3.
        default: return "4:3";
    }
}

// What the start codes of one coded picture's bytes say.
struct PictureScan {
    bool groupStart = false;
    bool sequence = false;
    int width = 0, height = 0, aspectCode = 0, rateCode = 0;
    bool mpeg2 = false;
    bool progressiveSequence = false;
    int pictures = 0;  // frame pictures, or field pairs, begun in these bytes
    // One entry for each picture counted in `pictures`, in stream order; both grow together in
    // ScanPictures.
    std::vector<std::uint8_t> flags;
};

// Walks the start codes of a packet. A field picture pair counts as one
// picture; `pendingField` carries an unpaired first field across packets.
void ScanPictures(const std::uint8_t* data, size_t size, PictureScan& scan, bool& pendingField) {
    // `type` and `havePicture` hold a picture header that is not counted yet. An MPEG-2 picture is
    // counted at its coding extension, which supplies the remaining flags; without one, the next
    // picture header or the end of the packet counts it.
    int type = 0;
    bool havePicture = false;
    auto flush = [&](std::uint8_t flags, int structure) {
        // Structure 3 is a whole frame, any other value a single field. The first field of a pair
        // is counted with its flags and the second adds nothing, so two field pictures make one
        // entry. A whole frame clears a first field left without its partner.
        if (structure != 3) {  // a field picture: the second of a pair completes the frame
            if (pendingField) {
                pendingField = false;
                return;
            }
            pendingField = true;
        } else {
            pendingField = false;
        }
        scan.flags.push_back(flags);
        ++scan.pictures;
    };
    // The loop looks for the prefix 00 00 01 at each byte. `p` points behind the code byte and
    // `left` counts the bytes there, so every branch must check `left` before it reads from `p`.
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const std::uint8_t code = data[i + 3];
        const std::uint8_t* p = data + i + 4;
        const size_t left = size - (i + 4);
        if (code == 0xB3 && left >= 4) {
            scan.sequence = true;
            // Width and height are 12 bits each and share the middle byte: 2D 02 40 gives 0x2D0 =
            // 720 and 0x240 = 576.
            scan.width = (p[0] << 4) | (p[1] >> 4);
            scan.height = ((p[1] & 0x0F) << 8) | p[2];
            scan.aspectCode = p[3] >> 4;
            scan.rateCode = p[3] & 0x0F;
        } else if (code == 0xB8) {
            scan.groupStart = true;
        } else if (code == 0xB5 && left >= 1) {
            // The upper four bits tell the extensions apart: 1 is the sequence extension, found
            // only in MPEG-2, and 8 is the picture coding extension. The latter counts only after
            // a picture header, which supplies the type.
            const int id = p[0] >> 4;
            if (id == 1 && left >= 2) {
                scan.mpeg2 = true;
                scan.progressiveSequence = (p[1] & 0x08) != 0;
            } else if (id == 8 && left >= 5 && havePicture) {
                std::uint8_t flags = static_cast<std::uint8_t>(type & kPictureTypeMask);
                if (p[3] & 0x80) flags |= kPictureTopFirst;
                if (p[3] & 0x02) flags |= kPictureRepeatField;
                if (p[4] & 0x80) flags |= kPictureProgressive;
                flush(flags, p[2] & 0x03);
                havePicture = false;
            }
        } else if (code == 0x00 && left >= 2) {
            // A second picture header while one is still waiting means that the first had no
            // extension, so it is counted now as a progressive whole frame.
            if (havePicture) flush(static_cast<std::uint8_t>((type & kPictureTypeMask) | kPictureProgressive), 3);
            // The type follows the ten bits of the temporal reference, so it sits in bits 3 to 5
            // of the second byte: 0x10 there gives 2, a P picture.
            type = (p[1] >> 3) & 0x07;
            if (type > 3) type = 3;  // D pictures of MPEG-1 count as intra-coded data
            havePicture = true;
        }
    }
    // MPEG-1 has no picture extension: the picture header alone is the picture.
    if (havePicture) flush(static_cast<std::uint8_t>((type & kPictureTypeMask) | kPictureProgressive), 3);
}

}  // namespace

std::uint64_t D2vProject::DeliveredFrames() const {
    // With field operation 0 the repeated fields are played, and two of them make one more frame:
    // 4 pictures with 2 repeated fields deliver 5 frames. An odd field left over is dropped.
    if (fieldOperation == 0) return pictures + repeatedFields / 2;
    return pictures;
}

Rational D2vProject::DeliveredRate() const {
    // Forcing film undoes the pulldown: the coded film frames play at 4/5 of
    // the NTSC rate.
    if (fieldOperation == 1 && repeatedFields > 0 && frameRate == Rational{30000, 1001}) return {24000, 1001};
    return frameRate;
}

std::string D2vText(const D2vProject& p) {
    std::string t;
    auto line = [&](const std::string& s) { t += s + "\r\n"; };
    line(kFirstLine);
    line(std::to_string(p.files.size()));
    for (const auto& f : p.files) line(f);
    // This blank line ends the file names, and the one after the settings ends those. ParseD2v
    // finds the blocks by them, so no line may be empty within a block.
    line("");
    line("Stream_Type=" + std::to_string(p.streamType));
    line("MPEG_Type=" + std::to_string(p.mpegType));
    line("Picture_Size=" + std::to_string(p.width) + "x" + std::to_string(p.height));
    line("Aspect_Ratio=" + p.aspectRatio);
    line("Frame_Rate=" + p.frameRate.Text());
    line("Field_Operation=" + std::to_string(p.fieldOperation));
    line("Field_Order=" + p.fieldOrder);
    line("Pictures=" + std::to_string(p.pictures));
    line("Repeated_Fields=" + std::to_string(p.repeatedFields));
    line("");
    for (const D2vGroup& g : p.groups) {
        // A group line holds the file index, the number of its first picture, the picture count,
        // the byte position and then one hexadecimal flag byte for each picture.
        std::string s = std::to_string(g.file) + " " + std::to_string(g.firstPicture) + " " +
                        std::to_string(g.pictures.size()) + " " + std::to_string(g.position);
        for (std::uint8_t f : g.pictures) s += " " + Hex2(f);
        line(s);
    }
    // The picture count of 0 marks this as the end line. The "-" stands where the flags would be,
    // because ParseD2v rejects a data line with fewer than five fields.
    line("0 " + std::to_string(p.pictures) + " 0 " + std::to_string(p.endPosition) + " -");
    if (p.finished) {
        line("");
        char film[32];
        // Repeated fields as a share of the pictures: 12 in 24 pictures print as "50.00%". A
        // project without pictures gives 0 instead of dividing by zero.
        const double percent =
            p.pictures ? static_cast<double>(p.repeatedFields) * 100.0 / static_cast<double>(p.pictures) : 0.0;
        std::snprintf(film, sizeof film, "%.2f%%", percent);
        line(std::string("FINISHED  ") + film + " FILM");
    }
    return t;
}

bool ParseD2v(const std::string& text, D2vProject& project, std::string& error) {
    const std::vector<std::string> lines = SplitLines(text);
    D2vProject p;
    size_t i = 0;
    if (lines.empty() || lines[0].rfind("DGIndexProjectFile", 0) != 0) {
        error = "not an index project file";
        return false;
    }
    size_t count = 0;
    if (lines.size() < 2 || !ToNumber(lines[1], count) || count == 0 || lines.size() < 2 + count) {
        error = "the project file names no source file";
        return false;
    }
    for (i = 2; i < 2 + count; ++i) p.files.push_back(lines[i]);
    if (i < lines.size() && lines[i].empty()) ++i;
    std::map<std::string, std::string> settings;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const size_t eq = lines[i].find('=');
        if (eq == std::string::npos) {
            error = "unreadable setting \"" + lines[i] + "\"";
            return false;
        }
        // A key given twice keeps its last value, and keys that nothing below looks up are
        // ignored.
        settings[lines[i].substr(0, eq)] = lines[i].substr(eq + 1);
    }
    // A missing key is no error and leaves the project's default in place; only a value that is
    // present but unreadable fails.
    auto number = [&](const char* key, auto& value) {
        const auto it = settings.find(key);
        if (it != settings.end() && !ToNumber(it->second, value)) {
            error = std::string("unreadable setting ") + key;
            return false;
        }
        return true;
    };
    if (!number("Stream_Type", p.streamType) || !number("MPEG_Type", p.mpegType) ||
        !number("Field_Operation", p.fieldOperation) || !number("Pictures", p.pictures) ||
        !number("Repeated_Fields", p.repeatedFields))
        return false;
    if (auto it = settings.find("Picture_Size"); it != settings.end()) {
        const size_t x = it->second.find('x');
        if (x == std::string::npos || !ToNumber(it->second.substr(0, x), p.width) ||
            !ToNumber(it->second.substr(x + 1), p.height)) {
            error = "unreadable setting Picture_Size";
            return false;
        }
    }
    if (auto it = settings.find("Frame_Rate"); it != settings.end()) {
        const size_t slash = it->second.find('/');
        if (slash == std::string::npos || !ToNumber(it->second.substr(0, slash), p.frameRate.num) ||
            !ToNumber(it->second.substr(slash + 1), p.frameRate.den) || p.frameRate.num <= 0 || p.frameRate.den <= 0) {
            error = "unreadable setting Frame_Rate";
            return false;
        }
    }
    if (auto it = settings.find("Aspect_Ratio"); it != settings.end()) p.aspectRatio = it->second;
    if (auto it = settings.find("Field_Order"); it != settings.end()) p.fieldOrder = it->second;
    for (; i < lines.size() && lines[i].empty(); ++i) {
    }
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        D2vGroup g;
        size_t pictures = 0;
        if (f.size() < 5 || !ToNumber(f[0], g.file) || !ToNumber(f[1], g.firstPicture) || !ToNumber(f[2], pictures) ||
            !ToNumber(f[3], g.position)) {
            error = "unreadable data line \"" + lines[i] + "\"";
            return false;
        }
        // The end line adds no group; only its position is kept, as the end of the indexed data.
        if (pictures == 0) {  // the end line
            p.endPosition = g.position;
            continue;
        }
        // The flags start at the fifth field and are read as hexadecimal, the way Hex2 writes
        // them.
        for (size_t k = 4; k < f.size(); ++k) {
            unsigned flags = 0;
            if (!ToNumber(f[k], flags, 16)) {
                error = "unreadable data line \"" + lines[i] + "\"";
                return false;
            }
            g.pictures.push_back(static_cast<std::uint8_t>(flags));
        }
        p.groups.push_back(std::move(g));
    }
    // The closing line is looked for only behind the blank line that ends the data. D2vText writes
    // it for finished projects alone, so an index without it is refused below.
    for (; i < lines.size(); ++i)
        if (lines[i].find("FINISHED") != std::string::npos) p.finished = true;
    if (!p.finished) {
        error = "the project file is unfinished (the indexer was stopped)";
        return false;
    }
    project = std::move(p);
    return true;
}

bool IndexMpegFile(const std::string& path, int fieldOperation, D2vProject& project,
                   const std::function<void(int percent)>& progress, std::string& error) {
    AVFormatContext* format = nullptr;
    int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        error = path + ": " + LibavErrorText(rc);
        return false;
    }
    // Closes the input on every return from here on. It is set up only after a successful open,
    // since avformat_open_input frees the context itself when it fails.
    struct Closer {
        AVFormatContext*& f;
        ~Closer() { avformat_close_input(&f); }
    } closer{format};
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) {
        error = path + ": " + LibavErrorText(rc);
        return false;
    }
    int stream = -1;
    // The first MPEG-1 or MPEG-2 stream is indexed, and packets of all other streams are skipped.
    for (unsigned s = 0; s < format->nb_streams; ++s) {
        const AVCodecID id = format->streams[s]->codecpar->codec_id;
        if (id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO) {
            stream = static_cast<int>(s);
            break;
        }
    }
    if (stream < 0) {
        error = path + ": no MPEG-1 or MPEG-2 video stream";
        return false;
    }
    const std::string name = format->iformat->name;
    D2vProject p;
    p.files = {path};
    // 2 stands for a transport stream, 0 for a bare video stream and 1 for any other container.
    p.streamType = name == "mpegts" ? 2 : name == "mpegvideo" ? 0 : 1;
    p.fieldOperation = fieldOperation;
    p.mpegType = 1;  // until a sequence extension says MPEG-2
    const int64_t fileSize = format->pb ? avio_size(format->pb) : -1;

    // One packet is reused for the whole file and freed after the loop. The loop has no return
    // inside it; one added there would have to free the packet first.
    AVPacket* packet = av_packet_alloc();
    // Kept outside the loop because the two fields of a frame may arrive in separate packets.
    bool pendingField = false;
    bool haveSequence = false, haveFirstPicture = false;
    int lastPercent = -1;
    int64_t bytesSeen = 0;
    while ((rc = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index == stream) {
            PictureScan scan;
            ScanPictures(packet->data, static_cast<size_t>(packet->size), scan, pendingField);
            // The first sequence header settles size, aspect ratio and frame rate; later ones
            // change nothing.
            if (scan.sequence && !haveSequence) {
                haveSequence = true;
                p.width = scan.width;
                p.height = scan.height;
                p.aspectRatio = AspectOfCode(scan.aspectCode);
                p.frameRate = RateOfCode(scan.rateCode);
            }
            if (scan.mpeg2) p.mpegType = 2;
            if (scan.progressiveSequence) p.fieldOrder = "PROGRESSIVE";
            // When libavformat gives no byte position, the count of video bytes read so far takes
            // its place.
            const std::uint64_t position =
                packet->pos >= 0 ? static_cast<std::uint64_t>(packet->pos) : static_cast<std::uint64_t>(bytesSeen);
            // A group header opens a new group, and so does the first picture even without one.
            // Flags therefore always find a group in p.groups.back() below.
            if (scan.pictures > 0 && (scan.groupStart || p.groups.empty())) {
                D2vGroup g;
                g.position = position;
                g.firstPicture = p.pictures;
                p.groups.push_back(g);
            }
            for (std::uint8_t flags : scan.flags) {
                if (!haveFirstPicture) {
                    haveFirstPicture = true;
                    // The first picture decides the field order, unless a progressive sequence
                    // extension has already done so. Such an extension further on still replaces
                    // TFF or BFF.
                    if (p.fieldOrder != "PROGRESSIVE") p.fieldOrder = (flags & kPictureTopFirst) ? "TFF" : "BFF";
                }
                if (flags & kPictureRepeatField) ++p.repeatedFields;
                p.groups.back().pictures.push_back(flags);
                ++p.pictures;
            }
            bytesSeen += packet->size;
        }
        av_packet_unref(packet);
        if (progress && fileSize > 0 && format->pb) {
            // Based on how far the file has been read, not on the packet's own position. The
            // callback runs only when the whole percentage changes.
            const int percent = static_cast<int>(avio_tell(format->pb) * 100 / fileSize);
            if (percent != lastPercent && percent <= 100) {
                lastPercent = percent;
                progress(percent);
            }
        }
    }
    av_packet_free(&packet);
    // Reading stops on any negative code, but only the end of the file counts as success; a read
    // error discards the index built so far.
    if (rc != AVERROR_EOF) {
        error = path + ": " + LibavErrorText(rc);
        return false;
    }
    if (p.pictures == 0) {
        error = path + ": no picture could be indexed";
        return false;
    }
    // MPEG-1 pictures never carry the top-field-first flag, so the first one would have left BFF
    // here.
    if (p.mpegType == 1) p.fieldOrder = "PROGRESSIVE";
    p.endPosition = fileSize > 0 ? static_cast<std::uint64_t>(fileSize) : static_cast<std::uint64_t>(bytesSeen);
    p.finished = true;
    // The last packet may have reported less than 100, or nothing at all if the file size is
    // unknown, so completion is reported here once.
    if (progress && lastPercent != 100) progress(100);
    project = std::move(p);
    return true;
}

}  // namespace kivo::framesrv
