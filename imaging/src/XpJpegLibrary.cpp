/*
 * Connects libjpeg's C callbacks to XpAbstractFile streams and turns library errors into a false
 * return. The constructors of JpegDecoder and JpegEncoder fill in the callback tables, Create
 * builds the library structure and attaches them, and the caller's steps then go through Run to
 * xpJpegRun. While a step runs, the library calls back for input or output, and the callbacks find
 * their state by casting the manager pointer kept in info. A fatal error leaves through jumpOut
 * and lands in xpJpegRun. Failed writes take another path: they are stored in the destination, and
 * encoding goes on.
 */
#include "XpJpegLibrary.h"

#include <algorithm>
#include <new>

#include "base/XpAbstractFile.h"

namespace {

// --- Errors --------------------------------------------------------------------

[[noreturn]] void jumpOut(j_common_ptr info)
{
    // The cast works because the library's manager is the first member of XpJpegErrorManager. The
    // library expects error_exit not to return, and the 1 makes setjmp in xpJpegRun take its
    // failure branch.
    std::longjmp(reinterpret_cast<XpJpegErrorManager*>(info->err)->jump, 1);
}

void dropMessage(j_common_ptr) {}

void setUpErrors(XpJpegErrorManager& error)
{
    // Fills in every handler, so the two replacements must come after it.
    jpeg_std_error(&error.library);
    error.library.error_exit = jumpOut;
    error.library.output_message = dropMessage;
}

// Ends decoding of a progressive file with too many scans.
void limitScans(j_common_ptr info)
{
    // The library calls this as its progress monitor during long passes. Scan 500 still passes and
    // scan 501 ends the step through error_exit.
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > XP_JPEG_MAX_SCANS)
        info->err->error_exit(info);
}

// --- Source manager --------------------------------------------------------------

XpJpegSource& sourceOf(j_decompress_ptr info)
{
    return *reinterpret_cast<XpJpegSource*>(info->src);
}

void initSource(j_decompress_ptr) {}

// Whether the decode has received less than a quarter of the frame: the
// first scan is still being read and has not reached a quarter of the rows.
// A later scan only refines a picture that is already whole.
bool beforeAQuarter(j_decompress_ptr info)
{
    // With 100 iMCU rows, row 24 gives 96 < 100 and counts as early, while row 25 gives 100 and
    // does not. The 64-bit product cannot overflow.
    return info->input_scan_number == 1 && uint64_t(info->input_iMCU_row) * 4 < info->total_iMCU_rows;
}

// Refills the buffer, or leaves by longjmp when data ends too early. It returns only with at least
// one byte available, so the library never has to suspend.
boolean fillInput(j_decompress_ptr info)
{
    XpJpegSource& source = sourceOf(info);
    const uint64_t want = source.left < XP_JPEG_BLOCK_BYTES ? source.left : XP_JPEG_BLOCK_BYTES;
    uint64_t count = 0;
    try {
        // A short read at the end of the data still delivers what it got.
        if (want > 0)
            source.stream->Read(source.buffer, want, &count);
    } catch (...) {
        // An exception must not unwind through the library's C frames, so it is handled as the end
        // of the data.
        count = 0;
    }
    if (count == 0 || count > want) {
        // End of the data (or a read error). Long before the frame is
        // complete the decode stops; else the image is finished here.
        if (beforeAQuarter(info)) {
            source.endedEarly = true;
            info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
        }
        // These two bytes do not come from the stream, so the remaining limit stays as it is. A
        // further call at the end supplies the marker again.
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        count = 2;
    } else {
        source.left -= count;
    }
    source.library.next_input_byte = source.buffer;
    source.library.bytes_in_buffer = static_cast<size_t>(count);
    return TRUE;
}

// Skips inside the buffer when it can, otherwise by seeking, otherwise by reading and discarding.
// With 100 bytes buffered and 1000 to skip, 900 lie beyond the buffer: the stream moves by 900 and
// the buffer is refilled from there.
void skipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    XpJpegSource& source = sourceOf(info);
    jpeg_source_mgr& library = source.library;
    if (static_cast<unsigned long>(count) > library.bytes_in_buffer) {
        // Past the buffer: move the stream instead of reading what is skipped.
        const int64_t beyond = static_cast<int64_t>(count - static_cast<long>(library.bytes_in_buffer));
        library.bytes_in_buffer = 0;
        bool moved = false;
        try {
            // The limit is checked before the seek, so a skip never takes the stream past the
            // bytes this source may use.
            moved = uint64_t(beyond) <= source.left && source.stream->Seek(beyond, XP_SEEK_CURRENT) == XP_OK;
        } catch (...) {
        }
        if (moved) {
            source.left -= uint64_t(beyond);
            fillInput(info);
            return;
        }
        // The buffered part is already spent, so only the distance beyond it remains. Blocks are
        // read and dropped until the target lies within the current one.
        count = static_cast<long>(beyond);
        while (static_cast<unsigned long>(count) > library.bytes_in_buffer) {
            count -= static_cast<long>(library.bytes_in_buffer);
            fillInput(info);
        }
    }
    library.next_input_byte += count;
    library.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

// --- Destination manager ---------------------------------------------------------

XpJpegDestination& destinationOf(j_compress_ptr info)
{
    return *reinterpret_cast<XpJpegDestination*>(info->dest);
}

// Writes the bytes unless an earlier write failed already.
void writeOut(XpJpegDestination& destination, size_t count)
{
    // After the first failure later blocks are dropped, which keeps the original code and leaves
    // no gap followed by more data in the stream.
    if (destination.pending != XP_OK || count == 0)
        return;
    try {
        destination.pending = destination.stream->Write(destination.buffer, count, nullptr);
    } catch (...) {
        destination.pending = XP_E_OUT_OF_MEMORY;
    }
}

void initDestination(j_compress_ptr info)
{
    XpJpegDestination& destination = destinationOf(info);
    destination.library.next_output_byte = destination.buffer;
    destination.library.free_in_buffer = XP_JPEG_BLOCK_BYTES;
}

boolean emptyOutput(j_compress_ptr info)
{
    XpJpegDestination& destination = destinationOf(info);
    // The library calls this when the buffer is full and expects all of it to be written, whatever
    // free_in_buffer says at that moment.
    writeOut(destination, XP_JPEG_BLOCK_BYTES);
    destination.library.next_output_byte = destination.buffer;
    destination.library.free_in_buffer = XP_JPEG_BLOCK_BYTES;
    // TRUE even after a failed write: FALSE would ask the library to suspend. The failure is
    // reported by PendingError instead, so a successful step alone does not prove the output was
    // written.
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    XpJpegDestination& destination = destinationOf(info);
    // Writes the last, partly filled block: with 65000 bytes free, 536 go out.
    writeOut(destination, XP_JPEG_BLOCK_BYTES - destination.library.free_in_buffer);
}

} // namespace

bool xpJpegRun(XpJpegErrorManager& error, void (*step)(void* context), void* context)
{
    // The jump target is valid only while this call is active, so the library must not raise an
    // error outside a run. A nested run on the same error manager would overwrite the outer
    // target.
    if (setjmp(error.jump) != 0)
        return false;
    step(context);
    return true;
}

// --- Decoder ---------------------------------------------------------------------------

JpegDecoder::JpegDecoder(XpAbstractFile& stream, uint64_t limit)
    : m_buffer(new (std::nothrow) JOCTET[XP_JPEG_BLOCK_BYTES])
{
    setUpErrors(error);
    // Must be set before Create, since creating the decompressor can already report an error.
    info.err = &error.library;
    m_source.stream = &stream;
    m_source.buffer = m_buffer.get();
    m_source.left = limit;
    m_source.library.init_source = initSource;
    m_source.library.fill_input_buffer = fillInput;
    m_source.library.skip_input_data = skipInput;
    m_source.library.resync_to_restart = jpeg_resync_to_restart;
    m_source.library.term_source = termSource;
    m_progress.progress_monitor = limitScans;
}

JpegDecoder::~JpegDecoder()
{
    // Also works when Create never ran: info starts zeroed, and the library skips its cleanup
    // without a memory manager.
    jpeg_destroy_decompress(&info);
}

bool JpegDecoder::Create()
{
    const bool created = Run([](JpegDecoder& decoder) { jpeg_create_decompress(&decoder.info); });
    if (created) {
        // Attached only now because jpeg_create_decompress clears the structure apart from its
        // error manager and client data.
        info.src = &m_source.library;
        info.progress = &m_progress;
    }
    return created;
}

bool JpegDecoder::DataLeft(uint64_t& bytes) const
{
    // With a limit of 1000 left, a stream of 5000 bytes at position 4500 and 100 bytes buffered,
    // the result is 500 + 100 = 600. If the stream cannot tell its size or position, a finite
    // limit stands in for it.
    uint64_t inStream = m_source.left;
    const int64_t size = m_source.stream->GetSize();
    const int64_t here = m_source.stream->Tell();
    if (size >= 0 && here >= 0)
        inStream = std::min<uint64_t>(inStream, size > here ? uint64_t(size - here) : 0);
    else if (inStream == UINT64_MAX)
        return false;
    bytes = inStream + m_source.library.bytes_in_buffer;
    return true;
}

bool JpegDecoder::Run(void (*step)(JpegDecoder& decoder))
{
    // Carries the typed step through the void pointer. It lives in this frame, outside the step,
    // and has no destructor for longjmp to bypass.
    struct Call {
        void (*step)(JpegDecoder&);
        JpegDecoder* decoder;
    } call{step, this};
    return xpJpegRun(
        error, [](void* context) {
            auto* c = static_cast<Call*>(context);
            c->step(*c->decoder);
        },
        &call);
}

// --- Encoder ---------------------------------------------------------------------------

JpegEncoder::JpegEncoder(XpAbstractFile& stream) : m_buffer(new (std::nothrow) JOCTET[XP_JPEG_BLOCK_BYTES])
{
    setUpErrors(error);
    info.err = &error.library;
    m_destination.stream = &stream;
    m_destination.buffer = m_buffer.get();
    m_destination.library.init_destination = initDestination;
    m_destination.library.empty_output_buffer = emptyOutput;
    m_destination.library.term_destination = termDestination;
}

JpegEncoder::~JpegEncoder()
{
    jpeg_destroy_compress(&info);
}

bool JpegEncoder::Create()
{
    const bool created = Run([](JpegEncoder& encoder) { jpeg_create_compress(&encoder.info); });
    if (created)
        info.dest = &m_destination.library;
    return created;
}

bool JpegEncoder::Run(void (*step)(JpegEncoder& encoder))
{
    struct Call {
        void (*step)(JpegEncoder&);
        JpegEncoder* encoder;
    } call{step, this};
    return xpJpegRun(
        error, [](void* context) {
            auto* c = static_cast<Call*>(context);
            c->step(*c->encoder);
        },
        &call);
}

void xpJpegSetUpCompressor(JpegEncoder& encoder, int32_t width, int32_t height, J_COLOR_SPACE inputSpace,
                           int32_t quality)
{
    jpeg_compress_struct& info = encoder.info;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.in_color_space = inputSpace;
    // Every input space other than JCS_RGB is taken as four samples per pixel.
    info.input_components = inputSpace == JCS_RGB ? 3 : 4;
    // Needs the input colour space set above and resets the settings made below, so the order
    // matters. A later jpeg_set_colorspace would likewise overwrite the marker flags and sampling
    // factors.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.write_JFIF_header = FALSE;
    info.write_Adobe_marker = FALSE;
    info.dct_method = JDCT_ISLOW;
    // Components 1 and 2 get half the horizontal resolution of component 0 and the full vertical
    // one: a 100 x 50 image stores them as 50 x 50.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
}
