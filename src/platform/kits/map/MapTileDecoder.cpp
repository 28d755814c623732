#include "platform/kits/map/MapTileDecoder.h"

#include <QSysInfo>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

// Both libraries report a fault by a longjmp out of their own code, back
// to a setjmp of ours. Each function below that calls setjmp holds plain
// data alone (pointers, numbers) and calls only the libraries, so the jump
// skips no destructor; what it needs after the jump lives in a run
// structure of plain data. Pictures are made between those functions.

namespace {

using Refusal = MapTileDecoder::Refusal;

constexpr int maximumSide = MapTileDecoder::maximumTileSide;

bool isSet(const std::atomic_bool *abandon)
{
    return abandon && abandon->load(std::memory_order_relaxed);
}

// The processor time of the calling thread: what a decode costs, however
// busy the machine is with other work.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The processor time a decode may take, from its start. Until the header
// tells the picture's size, that of the largest tile: reading up to it is
// one pass over at most maximumTileBytes.
struct Work
{
    // The clock is read at every fourth step: reading it is a system call
    // (some 2 µs on a busy machine), and a step of the costliest picture
    // (a row of blocks of an arithmetic-coded JPEG of 1,024 px) takes up
    // to some 0.7 ms, so the budget is passed by 5 ms at most.
    static constexpr int stepsBetweenLooks = 4;
    // A step's cost is not bounded by the step alone where the library
    // inflates what its bytes code (a PNG's row): there the clock is read
    // as it is fed too, once this many bytes have come since the last
    // look. A feed is at most 8 KiB (libpng's IDAT read size), and the
    // costliest bytes seen, empty deflate blocks each in codes of their
    // own that the inflater builds tables for, take some 75 ns a byte: at
    // most some 1.2 ms between two looks, a look every 16 KiB of an
    // honest picture.
    static constexpr size_t bytesBetweenLooks = 16 * 1024;

    qint64 began;
    qint64 until;
    int stepsToLook;
    size_t bytesToLook;

    void start()
    {
        began = threadCpuNs();
        until = began + MapTileDecoder::workBudgetNs(maximumSide, maximumSide);
        stepsToLook = stepsBetweenLooks;
        bytesToLook = bytesBetweenLooks;
    }
    void sized(unsigned width, unsigned height)
    {
        until = began
                + MapTileDecoder::workBudgetNs(int(qMin(width, unsigned(maximumSide))),
                                               int(qMin(height, unsigned(maximumSide))));
    }
    // Called at each step.
    [[nodiscard]] bool over()
    {
        if (--stepsToLook > 0)
            return false;
        stepsToLook = stepsBetweenLooks;
        return threadCpuNs() > until;
    }
    // Called as the library is fed bytes.
    [[nodiscard]] bool overAfter(size_t bytes)
    {
        if (bytes < bytesToLook) {
            bytesToLook -= bytes;
            return false;
        }
        bytesToLook = bytesBetweenLooks;
        return threadCpuNs() > until;
    }
    [[nodiscard]] qint64 spent() const { return threadCpuNs() - began; }
};

// JPEG -------------------------------------------------------------------

// A progressive picture keeps its coefficients, 2 bytes each, for the whole
// picture: at most 6 MiB for 1,024 × 1,024 pixels in colour. The library
// refuses to need more than this.
constexpr long jpegWorkingBytes = 32L << 20;

struct JpegRun
{
    // First: the library's pointer to it is a pointer to the run.
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf escape;
    const std::atomic_bool *abandon;
    Refusal refusal; // why the library was stopped, Unreadable when it stopped itself
    Work work;
    bool ranOut;                // the library asked for more bytes than there are
    bool endMadeUp;             // the bytes ended before the end marker: one was made up
    unsigned scannedComponents; // a bit for each component a scan has carried
};
static_assert(std::is_standard_layout_v<JpegRun> && std::is_trivially_destructible_v<JpegRun>);

JpegRun *jpegRunOf(j_common_ptr common)
{
    return reinterpret_cast<JpegRun *>(common);
}

// The library's error exit: back to the setjmp of the step under way.
[[noreturn]] void jpegFail(j_common_ptr common)
{
    std::longjmp(jpegRunOf(common)->escape, 1);
}

// Warnings (stray bytes between segments, a scan's data cut by a marker)
// are counted, as the library's own handler does, and never printed. Past
// a made-up end marker, a scan that needs more data than came, or a
// restart marker in its place, means the picture was cut short: the
// library would draw the rest grey.
void jpegMessage(j_common_ptr common, int level)
{
    if (level >= 0)
        return;
    ++common->err->num_warnings;
    const int code = common->err->msg_code;
    if (jpegRunOf(common)->endMadeUp && (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC))
        common->err->error_exit(common);
}

void jpegOutput(j_common_ptr) {}

// Called by the library before each step of its reading: each row of
// blocks of a scan, each run of markers up to the next scan, each row of
// pixels made. input_scan_number is the library's own count of the scans
// it has begun, so the cap holds however the bytes between them read; the
// processor time is the work itself, however the bytes code it.
void jpegProgress(j_common_ptr common)
{
    JpegRun *run = jpegRunOf(common);
    if (isSet(run->abandon))
        run->refusal = Refusal::Abandoned;
    else if (run->info.input_scan_number > MapTileDecoder::maximumJpegScans)
        run->refusal = Refusal::TooManyScans;
    else if (run->work.over())
        run->refusal = Refusal::TooMuchWork;
    else {
        for (int i = 0; i < run->info.comps_in_scan; ++i)
            run->scannedComponents |= 1u << run->info.cur_comp_info[i]->component_index;
        return;
    }
    common->err->error_exit(common);
}

// The bytes ended. As the library's own sources do, an end marker is made
// up, once, so that a picture whose every row came is drawn without its
// own; one that needed more than came is found cut short (jpegMessage,
// jpegWhole). An arithmetic-coded scan reads zeros past a marker by the
// standard's own rule, so there a cut picture cannot be told from a whole
// one: such a picture without its end is taken for cut short.
boolean jpegOutOfBytes(j_decompress_ptr info)
{
    JpegRun *run = jpegRunOf(reinterpret_cast<j_common_ptr>(info));
    run->ranOut = true;
    if (run->endMadeUp || info->arith_code)
        ERREXIT(info, JERR_INPUT_EOF);
    static const JOCTET end[] = {0xFF, JPEG_EOI};
    info->src->next_input_byte = end;
    info->src->bytes_in_buffer = sizeof end;
    run->endMadeUp = true;
    return TRUE;
}

// Whether a picture read to a made-up end had every component in a scan
// and, if progressive, every coefficient of each to its last bit: a
// progressive picture cut between two scans reads as whole, only coarser.
bool jpegWhole(const JpegRun *run)
{
    const jpeg_decompress_struct &info = run->info;
    if (run->scannedComponents != (1u << info.num_components) - 1)
        return false;
    if (info.progressive_mode) {
        for (int component = 0; component < info.num_components; ++component) {
            for (int k = 0; k < DCTSIZE2; ++k) {
                if (info.coef_bits[component][k] != 0)
                    return false;
            }
        }
    }
    return true;
}

// Up to the first scan's header. False when the library refused the bytes.
bool readJpegHeader(JpegRun *run, const unsigned char *bytes, unsigned long size)
{
    if (setjmp(run->escape))
        return false;
    jpeg_create_decompress(&run->info);
    run->info.mem->max_memory_to_use = jpegWorkingBytes;
    run->progress.progress_monitor = jpegProgress;
    run->info.progress = &run->progress;
    jpeg_mem_src(&run->info, bytes, size);
    run->info.src->fill_input_buffer = jpegOutOfBytes;
    jpeg_read_header(&run->info, TRUE);
    return true;
}

// Every scan, then every row into bits, a picture of the header's size.
// False when the library refused the bytes or was stopped.
bool readJpegPixels(JpegRun *run, unsigned char *bits, qsizetype bytesPerLine)
{
    if (setjmp(run->escape))
        return false;
    // A picture of several scans is read whole here, scan by scan.
    jpeg_start_decompress(&run->info);
    if (run->info.output_width != run->info.image_width || run->info.output_height != run->info.image_height
        || run->info.output_components != 4)
        return false;
    while (run->info.output_scanline < run->info.output_height) {
        JSAMPROW row = bits + qsizetype(run->info.output_scanline) * bytesPerLine;
        jpeg_read_scanlines(&run->info, &row, 1);
    }
    return !run->endMadeUp || jpegWhole(run);
}

MapTileDecoder::Result decodeJpeg(QByteArrayView bytes, const std::atomic_bool *abandon)
{
    MapTileDecoder::Result result;
    // Plain data of some kilobytes: on the heap, not the worker's stack.
    auto *run = new JpegRun{};
    run->work.start();
    run->abandon = abandon;
    run->refusal = Refusal::Unreadable;
    run->info.err = jpeg_std_error(&run->errors);
    run->errors.error_exit = jpegFail;
    run->errors.emit_message = jpegMessage;
    run->errors.output_message = jpegOutput;

    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    bool read = readJpegHeader(run, data, static_cast<unsigned long>(bytes.size()));
    if (read) {
        const J_COLOR_SPACE space = run->info.jpeg_color_space;
        if (run->info.image_width > JDIMENSION(maximumSide) || run->info.image_height > JDIMENSION(maximumSide)) {
            run->refusal = Refusal::TooLarge;
            read = false;
        } else if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB) {
            read = false; // CMYK and the like: no map tile
        } else {
            run->work.sized(run->info.image_width, run->info.image_height);
        }
    }
    if (read) {
        // RGB32's bytes, the unused one set to 0xFF by the library.
        run->info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        QImage image(int(run->info.image_width), int(run->info.image_height), QImage::Format_RGB32);
        read = !image.isNull() && readJpegPixels(run, image.bits(), image.bytesPerLine());
        if (read) {
            result.image = std::move(image);
            run->refusal = Refusal::None;
        }
    }
    // The library gave up on its own once it had run out of bytes: what it
    // lacked was the rest of the picture, not a picture read otherwise.
    if (!read && run->refusal == Refusal::Unreadable && run->ranOut)
        run->refusal = Refusal::CutShort;
    result.refusal = run->refusal;
    result.scans = run->info.input_scan_number;
    if (run->endMadeUp)
        result.bytesRead = bytes.size();
    else if (run->info.src)
        result.bytesRead = bytes.size() - qint64(run->info.src->bytes_in_buffer);
    jpeg_destroy_decompress(&run->info);
    result.workNs = run->work.spent();
    delete run;
    return result;
}

// PNG --------------------------------------------------------------------

// Only the palette and its transparency are read into memory, each under
// 1 KiB; no other chunk is taken in, nor may be longer than this.
constexpr png_alloc_size_t pngChunkBytes = 256 * 1024;

struct PngRun
{
    png_structp png;
    png_infop info;
    const unsigned char *bytes;
    size_t size;
    size_t at;
    const std::atomic_bool *abandon;
    bool alpha;
    bool interlaced;
    png_uint_32 height; // once the rows are read
    bool rowsDone;
    Refusal stopped; // why the reading was left (stopped, or out of bytes), None when libpng left it
    Work work;
};
static_assert(std::is_standard_layout_v<PngRun> && std::is_trivially_destructible_v<PngRun>);

[[noreturn]] void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, size_t length)
{
    auto *run = static_cast<PngRun *>(png_get_io_ptr(png));
    // After the last row libpng goes on inflating what follows the rows in
    // their stream, to see it end: it could be a gigabyte of zeros from a
    // megabyte. Every pixel has come by then (libpng's own count says so),
    // so nothing more is read.
    if (run->height > 0
        && (run->interlaced ? png_get_current_pass_number(png) >= 7 : png_get_current_row_number(png) >= run->height)) {
        run->rowsDone = true;
        png_error(png, "rows done");
    }
    if (length > run->size - run->at) {
        run->stopped = Refusal::CutShort;
        png_error(png, "cut short");
    }
    // libpng feeds the inflater as it needs bytes for a row: one row may
    // take in the whole file (empty deflate blocks code no pixel), so the
    // work is looked at here as well as between rows.
    if (isSet(run->abandon))
        run->stopped = Refusal::Abandoned;
    else if (run->work.overAfter(length))
        run->stopped = Refusal::TooMuchWork;
    if (run->stopped != Refusal::None)
        png_error(png, "stopped");
    std::memcpy(out, run->bytes + run->at, length);
    run->at += length;
}

// Up to the first row, and what the rows become: ARGB32's bytes, or
// RGB32's with the unused one 0xFF. The number of passes the rows come in;
// 0 when libpng refused the bytes.
int readPngHeader(PngRun *run)
{
    if (setjmp(png_jmpbuf(run->png)))
        return 0;
    png_set_read_fn(run->png, run, pngRead);
    png_set_user_limits(run->png, maximumSide, maximumSide);
    png_set_chunk_malloc_max(run->png, pngChunkBytes);
    png_set_chunk_cache_max(run->png, 16);
    // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND is skipped unread:
    // text, compressed or not, profiles, and whatever libpng does not know.
    png_set_keep_unknown_chunks(run->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(run->png, run->info);

    run->alpha = (png_get_color_type(run->png, run->info) & PNG_COLOR_MASK_ALPHA)
                 || png_get_valid(run->png, run->info, PNG_INFO_tRNS);
    run->interlaced = png_get_interlace_type(run->png, run->info) != PNG_INTERLACE_NONE;
    png_set_expand(run->png); // palette, fewer than 8 bits, transparency
    png_set_scale_16(run->png);
    png_set_gray_to_rgb(run->png);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(run->png);
        if (!run->alpha)
            png_set_filler(run->png, 0xFF, PNG_FILLER_AFTER);
    } else {
        if (run->alpha)
            png_set_swap_alpha(run->png);
        else
            png_set_filler(run->png, 0xFF, PNG_FILLER_BEFORE);
    }
    const int passes = png_set_interlace_handling(run->png);
    png_read_update_info(run->png, run->info);
    return passes;
}

// Every row of every pass into bits; no more of the bytes is read than
// those rows need. False when libpng refused the bytes or abandon was set.
bool readPngRows(PngRun *run, unsigned char *bits, qsizetype bytesPerLine, int passes, int height)
{
    if (setjmp(png_jmpbuf(run->png)))
        return run->rowsDone;
    run->height = png_uint_32(height);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            if (isSet(run->abandon))
                run->stopped = Refusal::Abandoned;
            else if (run->work.over())
                run->stopped = Refusal::TooMuchWork;
            if (run->stopped != Refusal::None)
                return false;
            png_read_row(run->png, bits + qsizetype(y) * bytesPerLine, nullptr);
        }
    }
    return true;
}

MapTileDecoder::Result decodePng(QByteArrayView bytes, const std::atomic_bool *abandon)
{
    MapTileDecoder::Result result;
    PngRun run{};
    run.stopped = Refusal::None;
    run.abandon = abandon;
    run.work.start();
    run.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
    run.size = size_t(bytes.size());
    run.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &run, pngFail, pngWarn);
    if (run.png)
        run.info = png_create_info_struct(run.png);
    if (!run.png || !run.info) {
        png_destroy_read_struct(&run.png, nullptr, nullptr);
        return result;
    }
    const int passes = readPngHeader(&run);
    if (passes > 0) {
        const png_uint_32 width = png_get_image_width(run.png, run.info);
        const png_uint_32 height = png_get_image_height(run.png, run.info);
        // Within the user limits, and 4 bytes a pixel as asked.
        if (width <= png_uint_32(maximumSide) && height <= png_uint_32(maximumSide)
            && png_get_rowbytes(run.png, run.info) == size_t(width) * 4) {
            run.work.sized(width, height);
            QImage image(int(width), int(height), run.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            if (!image.isNull() && readPngRows(&run, image.bits(), image.bytesPerLine(), passes, int(height))) {
                result.image = run.alpha ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                         : std::move(image);
                result.refusal = Refusal::None;
            }
        }
    }
    if (run.stopped != Refusal::None)
        result.refusal = run.stopped;
    result.bytesRead = qint64(run.at);
    png_destroy_read_struct(&run.png, &run.info, nullptr);
    result.workNs = run.work.spent();
    return result;
}

} // namespace

QByteArray MapTileDecoder::tileFormat(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return QByteArrayLiteral("png");
    if (bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3)))
        return QByteArrayLiteral("jpeg");
    return {};
}

qint64 MapTileDecoder::workBudgetNs(int width, int height)
{
    // The heaviest honest tiles took at most (the decoding thread's own
    // time, the slowest of ten, at a load average of 38 on 8 cores):
    // JPEGs of noise in 64 scans 5 ms at 256 px, 14 ms at 512 px, 53 ms at
    // 1,024 px; PNGs of 1,024 px 49 ms (16-bit, interlaced). So the budget
    // is 7 to 11 times the slowest of each size. An arithmetic-coded JPEG
    // of 1,024 px whose every coefficient is 4,097, in 64 scans, takes
    // 2.2 s left alone; 0.55 s at 256 px.
    constexpr qint64 fixedNs = 40'000'000;
    constexpr qint64 perPixelNs = 300;
    return fixedNs + perPixelNs * qint64(qMax(width, 0)) * qint64(qMax(height, 0));
}

MapTileDecoder::Result MapTileDecoder::decode(QByteArrayView bytes, const std::atomic_bool *abandon)
{
    Result refused;
    const QByteArray format = tileFormat(bytes);
    if (format.isEmpty())
        refused.refusal = Refusal::NotPngOrJpeg;
    else if (bytes.size() > maximumTileBytes)
        refused.refusal = Refusal::TooManyBytes;
    else
        return format == "png" ? decodePng(bytes, abandon) : decodeJpeg(bytes, abandon);
    return refused;
}
