#pragma once
// Writing a render as a video through FFmpeg's libraries: the container from the file name,
// the first codec of that container's list that the installed libavcodec can encode, and the
// frames encoded one after another at a constant frame rate.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_buffer.h"

namespace slide::native {

struct VideoCodec {
    const char* encoder;  // libavcodec's encoder name, "libx264"
    const char* name;     // what users call the format, "H.264"
};

struct VideoCodecChoice {
    bool found = false;
    std::string muxer;  // libavformat's container name, "mp4"
    VideoCodec codec{nullptr, nullptr};
    std::string problem;  // why nothing was found, one line
};

// The container of `path` by its extension (.mp4, .mkv, .webm, in any case) and the first
// codec of its list for which `hasEncoder` (given an encoder name) is true: H.264, VP9, AV1,
// MPEG-4 for .mp4 and .mkv; VP9, VP8, AV1 for .webm.
VideoCodecChoice ChooseVideoCodec(const std::string& path, const std::function<bool(const char*)>& hasEncoder);
// True when the installed libavcodec has the encoder of that name.
bool HasVideoEncoder(const char* encoder);

// One video file being written. The file is created anew (an existing file is never
// replaced) and removed again when the video cannot be finished.
class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();  // an unfinished video is removed
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Creates `path` for frames of width x height at `fps` frames a second. The video's sides
    // are rounded up to even numbers, as 4:2:0 video needs; the extra row or column is black.
    bool Open(const std::string& path, const VideoCodecChoice& choice, int32_t width, int32_t height,
              int32_t fps, std::string& error);
    // Makes `frame` the picture of the frames that follow.
    bool SetPicture(const FrameBuffer& frame, std::string& error);
    // Appends one frame showing the current picture, at the next frame time.
    bool AppendFrame(std::string& error);
    // Writes what the encoder still holds and the container's end, and closes the file.
    bool Finish(std::string& error);

    int64_t FramesAppended() const { return framesAppended_; }
    int32_t VideoWidth() const { return videoWidth_; }  // the frames' sides rounded up to even
    int32_t VideoHeight() const { return videoHeight_; }

private:
    struct Codec;
    bool Drain(bool flush, std::string& error);
    // Frees everything and closes the file, removing it when `remove` or when it cannot be
    // closed; false in the latter case.
    bool Close(bool remove);

    std::unique_ptr<Codec> codec_;
    std::string path_;
    int fd_ = -1;
    int64_t framesAppended_ = 0;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;
};

}  // namespace slide::native
