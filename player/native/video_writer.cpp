/*
 * Turns bottom-up BGR frames into YUV 4:2:0 video and muxes the packets into a file descriptor it
 * created itself. Open builds the chain of container, encoder, picture and scaler; SetPicture
 * converts a frame into the one shared picture; AppendFrame stamps that picture and sends it, and
 * Drain moves the packets that come out into the container. Calls must run Open, SetPicture and
 * AppendFrame as often as needed, then Finish. Success, failure and destruction all end in Close,
 * which frees the chain and decides whether the file stays.
 */
#include "player/native/video_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace slide::native {

namespace {

// A row of the container table. The extension is lower case with its dot, since it is compared
// with the lowered path.
struct Container {
    const char* extension;
    const char* muxer;
    std::vector<VideoCodec> codecs;  // in the order of preference
};

// Built on the first call and kept until the program ends, so the reference stays valid. The names
// are string literals, so a VideoCodec copied out of the table stays usable too.
const std::vector<Container>& Containers() {
    static const std::vector<Container> containers = {
        {".mp4", "mp4", {{"libx264", "H.264"}, {"libvpx-vp9", "VP9"}, {"libaom-av1", "AV1"}, {"mpeg4", "MPEG-4 Part 2"}}},
        {".mkv", "matroska", {{"libx264", "H.264"}, {"libvpx-vp9", "VP9"}, {"libaom-av1", "AV1"}, {"mpeg4", "MPEG-4 Part 2"}}},
        {".webm", "webm", {{"libvpx-vp9", "VP9"}, {"libvpx", "VP8"}, {"libaom-av1", "AV1"}}},
    };
    return containers;
}

// The cast matters: tolower is undefined for a negative char, which the bytes of a UTF-8 path can
// be.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The file is ours alone: libavformat writes through these callbacks to the descriptor we
// created, never reopening the path.
int WriteToFile(void* opaque, uint8_t* data, int size) {
    // The opaque pointer is the address of the writer's fd_, so the writer must stay where it is
    // in memory while the file is open.
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        // A write may take only part of the data: if 40000 of 65536 bytes go out, the next round
        // sends the remaining 25536 from offset 40000.
        const ssize_t n = write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure as well, since repeating it could loop forever.
        if (n <= 0) return AVERROR(errno ? errno : EIO);
        done += static_cast<int>(n);
    }
    return size;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // libavformat asks for the file's size this way and does not expect the position to move, so
    // it is put back after the look at the end.
    if (whence == AVSEEK_SIZE) {
        const off_t here = lseek(fd, 0, SEEK_CUR);
        const off_t end = lseek(fd, 0, SEEK_END);
        lseek(fd, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is a flag of libavformat's own mixed into whence; lseek would reject it.
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Encoder settings for a video to keep and share: visually lossless where the encoder has a
// constant-quality mode, at a speed that keeps up with the render.
void SetQuality(AVCodecContext* context, const std::string& encoder) {
    // The encoder's private options exist once the context is allocated for that encoder and take
    // effect in avcodec_open2, so this runs between the two. Results of av_opt_set are not
    // checked: an option that is refused leaves the encoder's default.
    void* options = context->priv_data;
    if (encoder == "libx264") {
        av_opt_set(options, "preset", "fast", 0);
        av_opt_set(options, "crf", "18", 0);
    } else if (encoder == "libvpx-vp9" || encoder == "libvpx") {
        // For VP9 a bit rate of 0 makes crf a pure constant-quality target. VP8 works towards a
        // bit rate with crf as its quality limit, so it gets 8 Mbit/s.
        context->bit_rate = encoder == "libvpx" ? 8000000 : 0;
        av_opt_set(options, "crf", encoder == "libvpx" ? "8" : "24", 0);
        av_opt_set(options, "deadline", "good", 0);
        av_opt_set(options, "cpu-used", "5", 0);
        av_opt_set(options, "row-mt", "1", 0);
    } else if (encoder == "libaom-av1") {
        av_opt_set(options, "crf", "28", 0);
        av_opt_set(options, "cpu-used", "8", 0);
        av_opt_set(options, "row-mt", "1", 0);
    } else {
        // A fixed quantiser of 2, expressed in the lambda units that global_quality is measured
        // in.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * 2;
    }
}

}  // namespace

// The first matching extension settles the container, and its codecs are then tried in table
// order. The muxer is filled in even when no encoder is found, so callers must go by `found`.
VideoCodecChoice ChooseVideoCodec(const std::string& path, const std::function<bool(const char*)>& hasEncoder) {
    VideoCodecChoice choice;
    const std::string lower = Lower(path);
    for (const Container& container : Containers()) {
        const std::string extension = container.extension;
        // The name must be longer than the extension: "a.MP4" matches after lowering, while a bare
        // ".mp4" does not. The length test also keeps the subtraction from wrapping around.
        if (lower.size() <= extension.size() || lower.compare(lower.size() - extension.size(), extension.size(), extension) != 0) {
            continue;
        }
        choice.muxer = container.muxer;
        std::string tried;
        for (const VideoCodec& codec : container.codecs) {
            if (hasEncoder(codec.encoder)) {
                choice.found = true;
                choice.codec = codec;
                return choice;
            }
            // Collects text such as "H.264 (libx264), VP9 (libvpx-vp9)" for the message below.
            tried += std::string(tried.empty() ? "" : ", ") + codec.name + " (" + codec.encoder + ")";
        }
        choice.problem = "the installed libavcodec has no encoder for a " + extension.substr(1) +
                         " video; tried " + tried;
        return choice;
    }
    choice.problem = "the video's name must end in .mp4, .mkv or .webm: " + path;
    return choice;
}

bool HasVideoEncoder(const char* encoder) { return avcodec_find_encoder_by_name(encoder) != nullptr; }

// The FFmpeg objects, kept out of the header. All pointers start null so that Close can run after
// a failure at any stage of Open.
struct VideoWriter::Codec {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    AVFrame* picture = nullptr;  // the current picture in the encoder's pixel format
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int32_t width = 0, height = 0;  // the frames'
    // True from the written header until the trailer is out; Finish relies on it to know that
    // there is a video to end.
    bool headerWritten = false;
};

VideoWriter::VideoWriter() : codec_(std::make_unique<Codec>()) {}

// After a successful Finish fd_ is -1, so this call has nothing left to free and does not delete
// the finished video.
VideoWriter::~VideoWriter() { Close(true); }


// Failures before the file is created just return; later ones go through `fail`, which also
// deletes the file. fps must be positive, as it becomes the denominator of the time base.
bool VideoWriter::Open(const std::string& path, const VideoCodecChoice& choice, int32_t width, int32_t height,
                       int32_t fps, std::string& error) {
    Codec& c = *codec_;
    av_log_set_level(AV_LOG_QUIET);  // what goes wrong is said in `error`, once
    const AVCodec* encoder = choice.found ? avcodec_find_encoder_by_name(choice.codec.encoder) : nullptr;
    if (!choice.found || encoder == nullptr) {
        error = choice.problem.empty() ? std::string("no encoder ") + choice.codec.encoder : choice.problem;
        return false;
    }
    // O_EXCL guarantees that the file is new, which is what entitles Close to delete it by name
    // later.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = path + (errno == EEXIST ? ": exists already; it is not replaced" : ": cannot be created: " + std::string(std::strerror(errno)));
        return false;
    }
    path_ = path;
    // Builds the message and then tears everything down. Only negative codes are FFmpeg errors
    // with a text; 0 adds none.
    auto fail = [&](const std::string& what, int code) {
        error = path + ": " + what + (code < 0 ? ": " + AvError(code) : "");
        Close(true);
        return false;
    };

    int code = avformat_alloc_output_context2(&c.format, nullptr, choice.muxer.c_str(), nullptr);
    if (code < 0 || c.format == nullptr) return fail("no " + choice.muxer + " container", code);
    constexpr int kIoBytes = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
    // The buffer belongs to the I/O context once this succeeds. If it fails, Close cannot reach
    // the buffer, so it is freed here. The 1 opens the context for writing, hence no read
    // callback.
    c.io = buffer ? avio_alloc_context(buffer, kIoBytes, 1, &fd_, nullptr, WriteToFile, SeekInFile) : nullptr;
    if (c.io == nullptr) {
        av_free(buffer);
        return fail("out of memory", 0);
    }
    c.format->pb = c.io;
    c.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    c.stream = avformat_new_stream(c.format, nullptr);
    c.context = avcodec_alloc_context3(encoder);
    c.picture = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.stream || !c.context || !c.picture || !c.packet) return fail("out of memory", 0);
    c.width = width;
    c.height = height;
    // Rounds up to even: 1023 becomes 1024, and 1024 stays.
    videoWidth_ = (width + 1) & ~1;
    videoHeight_ = (height + 1) & ~1;
    c.context->width = videoWidth_;
    c.context->height = videoHeight_;
    // With a tick of one frame, a picture's time stamp is simply its number: at 25 fps, frame 50
    // is shown at 2 s.
    c.context->time_base = AVRational{1, fps};
    c.context->framerate = AVRational{fps, 1};
    c.context->pix_fmt = AV_PIX_FMT_YUV420P;
    c.context->color_range = AVCOL_RANGE_MPEG;
    c.context->colorspace = AVCOL_SPC_SMPTE170M;  // what the scaler's RGB to YUV conversion uses
    c.context->thread_count = 0;
    // Such containers keep the codec's parameters once in their own header instead of in the
    // stream. The encoder must know this before it is opened.
    if (c.format->oformat->flags & AVFMT_GLOBALHEADER) c.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    SetQuality(c.context, choice.codec.encoder);
    if ((code = avcodec_open2(c.context, encoder, nullptr)) < 0) return fail(std::string("the ") + choice.codec.name + " encoder cannot be opened", code);
    // Has to follow avcodec_open2, which produces the parameter data copied here.
    if ((code = avcodec_parameters_from_context(c.stream->codecpar, c.context)) < 0) return fail("the stream cannot be set up", code);
    // Only a wish: avformat_write_header may choose another time base, so Drain rescales every
    // packet.
    c.stream->time_base = c.context->time_base;
    c.stream->avg_frame_rate = c.context->framerate;

    c.picture->format = c.context->pix_fmt;
    c.picture->width = c.context->width;
    c.picture->height = c.context->height;
    if ((code = av_frame_get_buffer(c.picture, 0)) < 0) return fail("out of memory", code);
    // Black: the picture before the show's first frame, and the padding of odd sides.
    std::memset(c.picture->data[0], 16, size_t(c.picture->linesize[0]) * size_t(c.picture->height));
    // Limited-range black is luma 16 with both chroma planes at the neutral 128. Chroma has half
    // the rows: 384 for a height of 768.
    std::memset(c.picture->data[1], 128, size_t(c.picture->linesize[1]) * size_t((c.picture->height + 1) / 2));
    std::memset(c.picture->data[2], 128, size_t(c.picture->linesize[2]) * size_t((c.picture->height + 1) / 2));
    // Source and target have the same size, so this only converts colours. It uses the frames' own
    // sides, not the rounded ones, which leaves the padding black.
    c.scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                              nullptr, nullptr);
    if (c.scaler == nullptr) return fail("the colour conversion cannot be set up", 0);
    if ((code = avformat_write_header(c.format, nullptr)) < 0) return fail("the container cannot be started", code);
    c.headerWritten = true;
    return true;
}

// The conversion is done once per picture, however many frames then show it. The size must equal
// Open's because the scaler was made for it. A buffer replaced here is copied first, so the black
// padding carries over.
bool VideoWriter::SetPicture(const FrameBuffer& frame, std::string& error) {
    Codec& c = *codec_;
    if (frame.Width() != c.width || frame.Height() != c.height) {
        error = path_ + ": a frame of another size";
        return false;
    }
    // The encoder may still hold the previous picture: give this one its own buffer if so.
    const int code = av_frame_make_writable(c.picture);
    if (code < 0) {
        error = path_ + ": " + AvError(code);
        return false;
    }
    // The frame is bottom-up: start at its last memory row and walk up.
    const uint8_t* top = frame.Row(frame.Height() - 1);
    // A negative stride turns the picture upright during the conversion: with 3000 bytes a row,
    // the second line is read 3000 bytes before the first.
    const int stride = -static_cast<int>(frame.RowBytes());
    sws_scale(c.scaler, &top, &stride, 0, c.height, c.picture->data, c.picture->linesize);
    return true;
}

// The number of frames sent so far is the time stamp, so it moves on only after the encoder has
// taken the frame. Draining after each one keeps the encoder's output from filling up and blocking
// the next send.
bool VideoWriter::AppendFrame(std::string& error) {
    Codec& c = *codec_;
    c.picture->pts = framesAppended_;
    const int code = avcodec_send_frame(c.context, c.picture);
    if (code < 0) {
        error = path_ + ": the frame cannot be encoded: " + AvError(code);
        return false;
    }
    ++framesAppended_;
    return Drain(false, error);
}

// Takes packets until the encoder wants more input (EAGAIN) or is empty after a flush (EOF);
// neither is an error. An encoder may hold frames back, so one call can yield no packet or
// several.
bool VideoWriter::Drain(bool flush, std::string& error) {
    Codec& c = *codec_;
    // A null frame tells the encoder that no more will come. It accepts no pictures afterwards, so
    // only Finish flushes.
    if (flush) avcodec_send_frame(c.context, nullptr);
    for (;;) {
        int code = avcodec_receive_packet(c.context, c.packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) {
            error = path_ + ": the encoder failed: " + AvError(code);
            return false;
        }
        // From frame numbers to the container's ticks: at 25 fps, frame 3 becomes 120 in a
        // container that counts milliseconds.
        av_packet_rescale_ts(c.packet, c.context->time_base, c.stream->time_base);
        c.packet->stream_index = c.stream->index;
        // This takes over the packet's data and leaves the packet blank, ready for the next round.
        code = av_interleaved_write_frame(c.format, c.packet);
        if (code < 0) {
            error = path_ + ": cannot write: " + AvError(code);
            return false;
        }
    }
}

// The order is fixed: the encoder's last packets, the trailer, the buffered bytes, then the
// descriptor. A failure at any of these steps removes the file.
bool VideoWriter::Finish(std::string& error) {
    Codec& c = *codec_;
    if (!c.headerWritten) {
        error = path_ + ": not open";
        return false;
    }
    if (!Drain(true, error)) {
        Close(true);
        return false;
    }
    int code = av_write_trailer(c.format);
    // Pushes the last buffered bytes to the file now, so that a full disk shows up in the I/O
    // context's error before success is reported.
    avio_flush(c.io);
    if (code < 0 || c.io->error < 0) {
        error = path_ + ": cannot write: " + AvError(code < 0 ? code : c.io->error);
        Close(true);
        return false;
    }
    c.headerWritten = false;
    // Closing can still report a write that failed late, so its result counts too.
    if (!Close(false)) {
        error = path_ + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Can be called at any stage and repeatedly: the free functions accept null, and each pointer is
// null afterwards.
bool VideoWriter::Close(bool remove) {
    Codec& c = *codec_;
    sws_freeContext(c.scaler);
    c.scaler = nullptr;
    av_packet_free(&c.packet);
    av_frame_free(&c.picture);
    avcodec_free_context(&c.context);
    if (c.io != nullptr) {
        // Freeing the context does not free its buffer. The pointer is read from the context
        // because libavformat may have replaced the one allocated in Open.
        av_freep(&c.io->buffer);
        avio_context_free(&c.io);
    }
    if (c.format != nullptr) {
        // The I/O context is already gone, so the format must not keep pointing to it.
        c.format->pb = nullptr;
        avformat_free_context(c.format);
        c.format = nullptr;
    }
    bool closed = true;
    if (fd_ >= 0) {
        closed = close(fd_) == 0;
        // Forgotten even if close failed, since the number may soon belong to another file.
        fd_ = -1;
        if (remove || !closed) unlink(path_.c_str());
    }
    return closed;
}

}  // namespace slide::native
