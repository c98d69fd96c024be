#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "builder/app/build_pipeline.h"
#include "builder/app/photo_import.h"
#include "imaging/linux_imaging_backend.h"
#include "core/payload_reader.h"
#include "tests/builder/build_test_util.h"

namespace slide::builder {
namespace {

using namespace testing_util;

// The real file system with every call passed on; the fakes below change only what they watch.
class PassThroughFileSystem : public BuildFileSystem {
public:
    PathKind Kind(const std::string& p) override { return real_.Kind(p); }
    bool CreateFolder(const std::string& p) override { return real_.CreateFolder(p); }
    bool CreatePrivateFolder(const std::string& parent, const std::string& prefix, std::string& folder) override {
        return real_.CreatePrivateFolder(parent, prefix, folder);
    }
    bool RemoveFolder(const std::string& p) override { return real_.RemoveFolder(p); }
    bool ListFolder(const std::string& p, const std::string& prefix, std::vector<FolderEntry>& e) override {
        return real_.ListFolder(p, prefix, e);
    }
    bool FileSize(const std::string& p, uint64_t& s) override { return real_.FileSize(p, s); }
    std::unique_ptr<OutputFile> CreateExclusive(const std::string& p) override { return real_.CreateExclusive(p); }
    std::unique_ptr<ReadableFile> OpenForRead(const std::string& p) override { return real_.OpenForRead(p); }
    bool RemoveFile(const std::string& p) override { return real_.RemoveFile(p); }
    bool RemoveLeftover(const std::string& p, const std::function<bool(ReadableFile&)>& isOurs) override {
        return real_.RemoveLeftover(p, isOurs);
    }
    bool MoveReplacing(const std::string& f, const std::string& t) override { return real_.MoveReplacing(f, t); }
    std::string LastError() const override { return real_.LastError(); }

protected:
    StdFileSystem real_;
};

// A file of the real file system with every call passed on; the fakes' files change only what
// they watch.
class PassThroughOutputFile : public OutputFile {
public:
    explicit PassThroughOutputFile(std::unique_ptr<OutputFile> inner) : inner_(std::move(inner)) {}
    uint64_t Size() const override { return inner_->Size(); }
    bool ReadAt(uint64_t o, void* d, size_t n) override { return inner_->ReadAt(o, d, n); }
    bool Write(const void* d, size_t n) override { return inner_->Write(d, n); }
    bool WriteAt(uint64_t o, const void* d, size_t n) override { return inner_->WriteAt(o, d, n); }
    bool Flush() override { return inner_->Flush(); }
    bool IsAt(const std::string& p) override { return inner_->IsAt(p); }
    bool Close() override { return inner_->Close(); }

protected:
    std::unique_ptr<OutputFile> inner_;
};

// Passes everything to the real file system, but lets writes to chosen files fail once a
// number of bytes has been written to them (a full disk).
class FullDiskFileSystem final : public PassThroughFileSystem {
public:
    std::string failingSuffix;  // files whose path ends with this
    uint64_t bytesBeforeFull = 0;
    bool fullAtClose = false;  // every write succeeds; flushing or closing reports the full disk
    bool refuseCreate = false;  // no such file can be created at all
    uint64_t reportedSize = 0;  // when not 0: the size such a file is said to have

    bool FileSize(const std::string& p, uint64_t& s) override {
        if (!real_.FileSize(p, s)) return false;
        if (reportedSize != 0 && Chosen(p)) s = reportedSize;
        return true;
    }
    std::unique_ptr<OutputFile> CreateExclusive(const std::string& p) override {
        if (refuseCreate && Chosen(p)) {
            full_ = true;
            return nullptr;
        }
        return Wrap(p, real_.CreateExclusive(p));
    }
    std::string LastError() const override { return full_ ? "No space left on device" : real_.LastError(); }

private:
    class Limited final : public PassThroughOutputFile {
    public:
        Limited(std::unique_ptr<OutputFile> inner, FullDiskFileSystem& owner)
            : PassThroughOutputFile(std::move(inner)), owner_(owner) {}
        uint64_t Size() const override { return owner_.reportedSize != 0 ? owner_.reportedSize : inner_->Size(); }
        bool Write(const void* d, size_t n) override { return Room(n) && inner_->Write(d, n); }
        bool WriteAt(uint64_t o, const void* d, size_t n) override { return Room(n) && inner_->WriteAt(o, d, n); }
        bool Flush() override {
            if (owner_.fullAtClose) owner_.full_ = failed_ = true;
            return inner_->Flush() && !failed_;
        }
        bool Close() override {
            const bool closed = inner_->Close();
            if (owner_.fullAtClose) owner_.full_ = failed_ = true;
            return closed && !failed_;
        }

    private:
        bool Room(size_t n) {
            if (owner_.written_ + n > owner_.bytesBeforeFull) {
                owner_.full_ = failed_ = true;
                return false;
            }
            owner_.written_ += n;
            return true;
        }
        FullDiskFileSystem& owner_;
        bool failed_ = false;
    };

    bool Chosen(const std::string& path) const {
        return !failingSuffix.empty() && path.size() >= failingSuffix.size() &&
               path.compare(path.size() - failingSuffix.size(), failingSuffix.size(), failingSuffix) == 0;
    }
    std::unique_ptr<OutputFile> Wrap(const std::string& path, std::unique_ptr<OutputFile> file) {
        if (!file || !Chosen(path)) return file;
        return std::make_unique<Limited>(std::move(file), *this);
    }
    uint64_t written_ = 0;
    bool full_ = false;
};

// Passes everything to the real file system, but a file whose path ends with `lateSuffix`
// stays out of sight for the first `hiddenChecks` looks after it was created (a network
// folder that shows a new file only after a while).
class LateFileSystem final : public PassThroughFileSystem {
public:
    std::string lateSuffix;
    int hiddenChecks = 0;
    int checksWhileHidden = 0;

    PathKind Kind(const std::string& p) override {
        if (p == created_ && checksWhileHidden < hiddenChecks) {
            ++checksWhileHidden;
            return PathKind::Missing;
        }
        return real_.Kind(p);
    }
    std::unique_ptr<OutputFile> CreateExclusive(const std::string& p) override {
        auto file = real_.CreateExclusive(p);
        if (file && p.size() >= lateSuffix.size() &&
            p.compare(p.size() - lateSuffix.size(), lateSuffix.size(), lateSuffix) == 0) {
            created_ = p;
        }
        return file;
    }

private:
    std::string created_;
};

class RecordingInstaller final : public SaverInstaller {
public:
    void Install(const std::string& path) override { installed.push_back(path); }
    std::vector<std::string> installed;
};

// The real Linux codecs, watched: at each fit, the value the progress bar shows at that moment;
// at each export, the file written and what the folder it lies in holds just before, then the
// bytes exported.
class ObservingImaging final : public ImagingBackend {
public:
    struct Fit {
        std::string path;
        std::vector<int32_t> progressSoFar;
    };
    struct Export {
        std::string path;
        std::map<std::string, uintmax_t> folderBefore;  // name -> size
        std::vector<uint8_t> bytes;
    };

    ObservingImaging(ImagingBackend& inner, const RecordingProgress& progress)
        : inner_(inner), progress_(progress) {}
    std::unique_ptr<DecodedPhoto> DecodeFile(const std::string& p, std::string* e) override {
        return inner_.DecodeFile(p, e);
    }
    std::vector<EncoderInfo> Encoders() override { return inner_.Encoders(); }
    bool FitPhotoFile(const std::string& p, FrameBuffer& frame, std::string* e) override {
        fits.push_back({p, progress_.values});
        if (log) log->push_back("fit " + fs::path(p).filename().string());
        return inner_.FitPhotoFile(p, frame, e);
    }
    ExportResult ExportFrame(const FrameBuffer& frame, const std::string& p, int32_t quality) override {
        Export e{p, {}, {}};
        for (const auto& entry : fs::directory_iterator(fs::path(p).parent_path())) {
            e.folderBefore[entry.path().filename().string()] = entry.is_regular_file() ? entry.file_size() : 0;
        }
        if (log) log->push_back("export " + fs::path(p).filename().string());
        const ExportResult result = inner_.ExportFrame(frame, p, quality);
        e.bytes = ReadBytes(p);
        exports.push_back(std::move(e));
        return result;
    }
    std::vector<Fit> fits;
    std::vector<Export> exports;
    std::vector<std::string>* log = nullptr;

private:
    ImagingBackend& inner_;
    const RecordingProgress& progress_;
};

// Never asks to stop; notes each time it is asked.
class LoggingStop final : public StopRequest {
public:
    explicit LoggingStop(std::vector<std::string>& log) : log_(log) {}
    bool TestAndReset() override {
        log_.push_back("stop check");
        return false;
    }

private:
    std::vector<std::string>& log_;
};

// The real file system; notes the writes to the staging file (with their sizes), the moves and
// the removals.
class LoggingFileSystem final : public PassThroughFileSystem {
public:
    explicit LoggingFileSystem(std::vector<std::string>& log) : log_(log) {}
    std::unique_ptr<OutputFile> CreateExclusive(const std::string& p) override {
        auto inner = real_.CreateExclusive(p);
        if (!inner || fs::path(p).extension() != ".new") return inner;
        return std::make_unique<Logged>(std::move(inner), fs::path(p).filename().string(), log_);
    }
    bool RemoveFile(const std::string& p) override {
        log_.push_back("remove " + fs::path(p).filename().string());
        return real_.RemoveFile(p);
    }
    bool MoveReplacing(const std::string& f, const std::string& t) override {
        log_.push_back("move " + fs::path(f).filename().string() + " " + fs::path(t).filename().string());
        return real_.MoveReplacing(f, t);
    }

private:
    class Logged final : public PassThroughOutputFile {
    public:
        Logged(std::unique_ptr<OutputFile> inner, std::string name, std::vector<std::string>& log)
            : PassThroughOutputFile(std::move(inner)), name_(std::move(name)), log_(log) {}
        bool Write(const void* d, size_t n) override {
            log_.push_back("write " + name_ + " " + std::to_string(n));
            return inner_->Write(d, n);
        }

    private:
        std::string name_;
        std::vector<std::string>& log_;
    };
    std::vector<std::string>& log_;
};

// Looks at the result file and the output folder at the moment the installation is asked for.
class CheckingInstaller final : public SaverInstaller {
public:
    struct Seen {
        std::string path;
        bool exists = false;
        std::vector<uint8_t> bytes;
        std::vector<std::string> outputFolder;  // every file in the result's folder
    };
    void Install(const std::string& path) override {
        if (log) log->push_back("install " + fs::path(path).filename().string());
        Seen s;
        s.path = path;
        s.exists = fs::is_regular_file(path);
        if (s.exists) s.bytes = ReadBytes(path);
        s.outputFolder = ListFiles(fs::path(path).parent_path());
        seen.push_back(std::move(s));
    }
    std::vector<Seen> seen;
    std::vector<std::string>* log = nullptr;
};

constexpr int32_t kWidth = 97;  // 291-byte rows: not a multiple of 4
constexpr int32_t kHeight = 61;

class BuildTest : public ::testing::Test {
protected:
    BuildRequest Request(const std::string& name, const std::vector<std::string>& paths) {
        BuildRequest r;
        r.nameText = name;
        for (const auto& p : paths) r.photos.push_back(Entry(p));
        r.playSeconds = 4;
        r.frameWidth = kWidth;
        r.frameHeight = kHeight;
        r.foldersToCreate = {product, output};
        r.outputFolder = output;
        r.tempFolder = temp;
        r.waitTimeoutMs = 50;
        return r;
    }
    BuildResult Run(const BuildRequest& request, BuildFileSystem* fileSystem = nullptr,
                    StopRequest* stop = nullptr, PlayerTemplate* templ = nullptr) {
        BuildPorts ports{imaging, fileSystem ? *fileSystem : files, templ ? *templ : player, sleeper,
                         &progress, stop, &installer};
        return RunBuild(request, ports, busy);
    }
    std::string Photo(const std::string& name, int32_t w = 80, int32_t h = 50, uint32_t seed = 1) {
        return WritePhoto(photos + name, w, h, seed);
    }
    fs::path Out(const std::string& name) const { return fs::path(output) / name; }

    TempFolder root;
    std::string photos = root.Sub("photos");
    std::string temp = root.Sub("temp");
    std::string product = (root.Path() / "Velkar ScreenSaver Builder").string() + "/";
    std::string output = product + "Screen Saver/";
    StdFileSystem files;
    LinuxImagingBackend imaging;
    std::vector<uint8_t> playerBytes = FakePlayer();
    BytesPlayerTemplate player{playerBytes};
    RecordingSleeper sleeper;
    RecordingProgress progress;
    RecordingInstaller installer;
    BusyFlag busy;
};

// What a built file holds, read back the way the player reads it.
struct ReadBack {
    std::vector<uint8_t> file;
    PlayerState state;
    HeaderReadResult header;
    std::vector<std::vector<uint8_t>> records;
};

ReadBack ReadScreenSaver(const fs::path& path, size_t templateSize) {
    ReadBack r;
    r.file = ReadBytes(path);
    MemoryFile file(r.file);
    r.header = ReadHeaderFields(file, r.state);
    if (!r.header.usable) return r;
    for (int32_t k = 0; k < r.state.imageCount; ++k) {
        const RecordLocation at = LocateRecord(file, r.state.effectList.size(), k);
        EXPECT_TRUE(at.complete) << k;
        if (!at.complete) break;
        r.records.emplace_back(r.file.begin() + static_cast<ptrdiff_t>(at.dataOffset),
                               r.file.begin() + static_cast<ptrdiff_t>(at.dataOffset + at.byteLength));
    }
    // The leading length sits right after the template and equals the trailing one.
    EXPECT_EQ(LoadU32(r.file.data() + templateSize), r.header.payloadLength);
    EXPECT_EQ(r.file.size(), templateSize + r.header.payloadLength + 8);
    return r;
}

// Fits the photo file as the build does, as the reference for what a record must hold.
FrameBuffer ExpectedFrame(const std::string& photoPath) {
    BgraImage image;
    std::string error;
    EXPECT_TRUE(DecodeImageFile(photoPath, image, &error)) << error;
    FrameBuffer frame(kWidth, kHeight);
    FitPhotoToFrame({image.pixels.data(), static_cast<ptrdiff_t>(image.Stride()), image.width, image.height}, frame);
    return frame;
}

// Mean and largest channel difference between a decoded record (top-down) and a frame.
std::pair<double, int> Difference(const BgraImage& image, const FrameBuffer& frame) {
    double sum = 0;
    int largest = 0;
    for (int32_t y = 0; y < frame.Height(); ++y) {
        for (int32_t x = 0; x < frame.Width(); ++x) {
            const uint8_t* a = image.Row(static_cast<uint32_t>(frame.Height() - 1 - y)) + 4 * x;
            const uint8_t* b = frame.Pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(a[c]) - int(b[c]));
                sum += d;
                largest = std::max(largest, d);
            }
        }
    }
    return {sum / (frame.ByteSize()), largest};
}

TEST_F(BuildTest, RoundTripStoresEveryPhotoFittedInTheFormatOfItsExtension) {
    const std::vector<std::string> paths = {Photo("wide.JPG", 200, 50, 1), Photo("tall.png", 30, 90, 2),
                                            Photo("same.bmp", kWidth, kHeight, 3)};
    const BuildResult result = Run(Request("Round Trip", paths));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.recordsWritten, 3);
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(result.resultPath, output + "Round Trip.scr");

    const ReadBack back = ReadScreenSaver(result.resultPath, playerBytes.size());
    ASSERT_TRUE(back.header.usable) << back.header.problem;
    EXPECT_TRUE(std::equal(playerBytes.begin(), playerBytes.end(), back.file.begin()));
    EXPECT_EQ(back.state.effectList, (EffectList{5, 5, 5}));
    EXPECT_EQ(back.state.imageCount, 3);
    EXPECT_EQ(back.state.frameWidth, kWidth);
    EXPECT_EQ(back.state.frameHeight, kHeight);
    EXPECT_EQ(back.state.orderMode, 0);
    EXPECT_EQ(back.state.playTime, 4.0);
    EXPECT_EQ(back.header.saverName, "Round Trip");
    // The name field is zero after its terminator.
    const size_t nameAt = back.header.payloadOffset + 28 + 4 * 3;
    EXPECT_TRUE(std::all_of(back.file.begin() + nameAt + 10, back.file.begin() + nameAt + 260,
                            [](uint8_t b) { return b == 0; }));

    const ImageFormat formats[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Bmp};
    ASSERT_EQ(back.records.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(paths[k]);
        const auto& record = back.records[k];
        EXPECT_EQ(DetectImageFormat(record.data(), record.size()), formats[k]);
        BgraImage stored;
        std::string error;
        ASSERT_TRUE(DecodeImageBytes(record.data(), record.size(), stored, &error)) << error;
        ASSERT_EQ(stored.width, uint32_t(kWidth));
        ASSERT_EQ(stored.height, uint32_t(kHeight));
        const auto [mean, largest] = Difference(stored, ExpectedFrame(paths[k]));
        if (formats[k] == ImageFormat::Jpeg) {
            EXPECT_LT(mean, 4.0);
        } else {
            EXPECT_EQ(largest, 0);
        }
    }
    // The working file is gone, nothing else is left beside the result or in the temp folder.
    EXPECT_EQ(ListFiles(output), std::vector<std::string>{"Round Trip.scr"});
    EXPECT_TRUE(ListFiles(temp).empty());
    EXPECT_EQ(installer.installed, std::vector<std::string>{result.resultPath});
    EXPECT_FALSE(busy.IsSet());
}

TEST_F(BuildTest, RefusesNoPhotosBeforeAnEmptyNameAndWritesNothing) {
    struct Case {
        bool withPhotos;
        const char* name;
        BuildOutcome outcome;
        const char* message;
    };
    const std::string photo = Photo("a.jpg");
    const Case cases[] = {
        {false, "", BuildOutcome::NothingOnWorkspace, "Nothing on the workspace."},
        {false, "Show", BuildOutcome::NothingOnWorkspace, "Nothing on the workspace."},
        {true, "", BuildOutcome::NoName, "Please enter screen saver's name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRequest r = Request(c.name, c.withPhotos ? std::vector<std::string>{photo} : std::vector<std::string>{});
        const BuildResult result = Run(r);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(busy.IsSet());
        EXPECT_FALSE(fs::exists(product));
    }
    EXPECT_TRUE(progress.values.empty());
}

TEST_F(BuildTest, RefusesNamesThatAreNotPlainFileNames) {
    const std::string photo = Photo("a.jpg");
    const std::string tooLongForTheField(260, 'n');
    const std::string tooLongForThePath(259 - output.size() - 3, 'p');  // one over with ".scr"
    const std::string names[] = {
        "a/b", "a\\b", "../evil", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b",
        std::string("a\x01" "b"), "tab\there", std::string("a\x1f"), std::string("a\x7f"), ".", "..", "show.", "show ",
        "CON", "con", "Prn", "AUX", "NUL", "nul.txt", "COM1", "com9", "LPT1", "lpt9", "CON .x",
        tooLongForTheField, tooLongForThePath,
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const BuildResult result = Run(Request(name, {photo}));
        EXPECT_EQ(result.outcome, BuildOutcome::BadName);
        EXPECT_FALSE(result.message.empty());
        EXPECT_FALSE(busy.IsSet());
        EXPECT_FALSE(fs::exists(product));
    }
    // Nothing appeared anywhere else either.
    EXPECT_EQ(ListFiles(root.Path()), std::vector<std::string>{"photos/a.jpg"});
}

TEST_F(BuildTest, AcceptsNamesThatMerelyLookUnusual) {
    const std::string photo = Photo("a.jpg");
    const std::string longest(259 - output.size() - 4, 'q');  // the path just fits
    for (const std::string& name : {std::string("COM10"), std::string("CONSOLE"), std::string("a..b"),
                                    std::string("CONIN"), std::string("COM\xC2\xB9" "0"), std::string("COM\xC2\xB4"),
                                    std::string("LPT\xE2\x81\xB4"), std::string("a\xC2\xA0" "b"),
                                    std::string("a\xE2\x80\x8D" "b"), std::string("\xF0\x9F\x8C\x85 Sunset"),
                                    std::string("\xF4\x8F\xBF\xBF"), std::string("a\xED\x9F\xBF"),
                                    std::string(" lead"), longest}) {
        SCOPED_TRACE(name);
        const BuildResult result = Run(Request(name, {photo}));
        EXPECT_EQ(result.outcome, BuildOutcome::Built) << result.message;
        EXPECT_TRUE(fs::exists(Out(name + ".scr")));
    }
}

// Names that Windows refuses or reads as something else, and bytes that are no text: refused
// before anything is written, with the message the other unsafe names get.
TEST_F(BuildTest, RefusesDeviceNamesBrokenTextAndInvisibleOrControlCharacters) {
    const std::string photo = Photo("a.jpg");
    struct Case {
        std::string name;
        const char* reason;
    };
    const char* device = "it is a reserved device name.";
    const char* text = "it is not valid text";
    const char* control = "it contains a control character.";
    const char* direction = "changes the direction of the text";
    const Case cases[] = {
        {"COM0", device}, {"com0.scr", device}, {"LPT0", device},
        {"COM\xC2\xB9", device}, {"com\xC2\xB2", device}, {"COM\xC2\xB3 .x", device},  // superscripts
        {"LPT\xC2\xB9", device}, {"lpt\xC2\xB2", device}, {"LPT\xC2\xB3.txt", device},
        {"CONIN$", device}, {"conout$", device}, {"CONOUT$.log", device},
        {"a\xFF" "b", text},                     // a byte that never starts a character
        {"\xFF", text},
        {"a\xC0\xAF", text},                     // '/' as an overlong two-byte form
        {"a\xC1\xBF", text},
        {"a\xE0\x80\xAF", text},                 // overlong three-byte forms
        {"a\xE0\x9F\xBF", text},
        {"a\xF0\x80\x80\xAF", text},             // and four-byte ones
        {"a\xED\xA0\x80", text},                 // U+D800, a surrogate
        {"a\xED\xBF\xBF", text},                 // U+DFFF
        {"a\xF4\x90\x80\x80", text},             // past U+10FFFF
        {"a\xC3", text},                         // cut off
        {"a\xE2\x80", text},
        {"a\x80" "b", text},                     // a continuation byte alone
        {"a\xC2\x80" "b", control},              // U+0080
        {"a\xC2\x85" "b", control},              // U+0085, the next-line control
        {"a\xC2\x9B" "b", control},              // U+009B, a terminal's escape introducer
        {"a\xC2\x9F", control},                  // U+009F
        {"a\xE2\x80\x8E" "b", direction},        // U+200E left-to-right mark
        {"a\xE2\x80\x8F" "b", direction},        // U+200F right-to-left mark
        {"a\xD8\x9C" "b", direction},            // U+061C Arabic letter mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuildResult result = Run(Request(c.name, {photo}));
        EXPECT_EQ(result.outcome, BuildOutcome::BadName);
        EXPECT_EQ(result.message.rfind("The name ", 0), 0u) << result.message;
        EXPECT_NE(result.message.find("cannot be used as a file name: "), std::string::npos) << result.message;
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
        if (c.reason != device) {
            // The offending characters stay out of the message.
            EXPECT_EQ(result.message.find(c.name), std::string::npos) << result.message;
        }
        EXPECT_FALSE(busy.IsSet());
        EXPECT_FALSE(fs::exists(product));
    }
    // Read from UTF-16 (a Windows name in its ANSI code page): the characters decide, not the bytes.
    struct Wide {
        std::string ansi;
        std::u16string utf16;
        const char* reason;
    };
    const Wide wide[] = {
        {"COM\xB9", u"COM\u00B9", device},     // Windows-1252 superscript one
        {"LPT\xB3", u"LPT\u00B3", device},
        {"a\x81" "b", u"a\u0081b", control},
        {"a\xFE" "b", u"a\u200Fb", direction},  // a code page whose 0xFE is the RTL mark
        {"a\xE9", u"a\xD800", text},           // a lone surrogate
    };
    for (const Wide& c : wide) {
        SCOPED_TRACE(c.ansi);
        BuildRequest request = Request(c.ansi, {photo});
        request.nameUtf16 = c.utf16;
        const BuildResult result = Run(request);
        EXPECT_EQ(result.outcome, BuildOutcome::BadName);
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
    }
    EXPECT_EQ(ListFiles(root.Path()), std::vector<std::string>{"photos/a.jpg"});
}

TEST_F(BuildTest, MyShowUsesMyShowTmpWhileBuildingAndGivesMyShowScr) {
    const std::vector<std::string> paths = {Photo("a.jpg"), Photo("b.jpg", 60, 60, 2)};
    std::vector<bool> tmpSeen;
    progress.onProgress = [&](int32_t) { tmpSeen.push_back(fs::exists(Out("My Show.tmp"))); };
    const BuildResult result = Run(Request("My Show", paths));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.workingPath, output + "My Show.tmp");
    EXPECT_EQ(tmpSeen, (std::vector<bool>{true, true, false}));  // two photos, then the final 0
    EXPECT_EQ(ListFiles(output), std::vector<std::string>{"My Show.scr"});
}

TEST_F(BuildTest, ReportsProgressBeforeEachPhotoThenZero) {
    const std::string photo = Photo("a.png", 20, 20);
    const std::pair<size_t, std::vector<int32_t>> cases[] = {
        {3, {33, 66, 100, 0}},
        {1, {100, 0}},
        {7, {14, 28, 42, 57, 71, 85, 100, 0}},
    };
    for (const auto& [count, expected] : cases) {
        progress.values.clear();
        const BuildResult result = Run(Request("Progress", std::vector<std::string>(count, photo)));
        ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
        EXPECT_EQ(progress.values, expected) << count;
    }
    // When photo i is fitted, the bar already shows the share done once it is finished: the
    // first i + 1 values have been set, and no more.
    for (const auto& [count, expected] : cases) {
        SCOPED_TRACE(count);
        progress.values.clear();
        ObservingImaging observed(imaging, progress);
        BuildPorts ports{observed, files, player, sleeper, &progress, nullptr, &installer};
        const BuildResult result = RunBuild(Request("Progress", std::vector<std::string>(count, photo)), ports, busy);
        ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
        ASSERT_EQ(observed.fits.size(), count);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(observed.fits[i].progressSoFar,
                      std::vector<int32_t>(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(i + 1)))
                << "photo " << i;
        }
    }
}

TEST_F(BuildTest, PausesBeforeEveryPhotoAndAfterEveryFullChunk) {
    // Noisy BMPs make a payload of several 64 KiB chunks.
    const std::string photo = Photo("a.bmp", 80, 50);
    BuildRequest request = Request("Pauses", {photo, photo, photo});
    request.frameWidth = 300;
    request.frameHeight = 200;
    request.pauses = {};  // the window's pauses
    const BuildResult result = Run(request);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    const ReadBack back = ReadScreenSaver(result.resultPath, playerBytes.size());
    ASSERT_TRUE(back.header.usable);
    EXPECT_EQ(sleeper.Count(50), 3u);
    EXPECT_EQ(sleeper.Count(10), back.header.payloadLength / 65536);
    EXPECT_GE(back.header.payloadLength / 65536, 2u);
    EXPECT_EQ(sleeper.pauses.size(), 3 + back.header.payloadLength / 65536);
}

TEST_F(BuildTest, EachPhotoStartsWithItsPauseBeforeTheStopCheckAndEachChunkEndsWithItsPause) {
    const std::string photo = Photo("a.bmp", 80, 50);
    BuildRequest request = Request("Order", {photo, photo, photo});
    request.frameWidth = 300;  // a payload of several 64 KiB chunks and a remainder
    request.frameHeight = 200;
    request.pauses = {};
    // One log for all the ports, in the order the build calls them.
    std::vector<std::string> log;
    sleeper.log = &log;
    progress.log = &log;
    ObservingImaging observed(imaging, progress);
    observed.log = &log;
    LoggingStop stop(log);
    LoggingFileSystem logged(log);
    CheckingInstaller checking;
    checking.log = &log;
    BuildPorts ports{observed, logged, player, sleeper, &progress, &stop, &checking};
    const BuildResult result = RunBuild(request, ports, busy);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    const ReadBack back = ReadScreenSaver(result.resultPath, playerBytes.size());
    ASSERT_TRUE(back.header.usable);
    const uint64_t chunks = back.header.payloadLength / 65536;
    const uint64_t rest = back.header.payloadLength % 65536;
    ASSERT_GE(chunks, 2u);
    ASSERT_GT(rest, 0u);

    std::vector<std::string> expected;
    for (const char* share : {"33", "66", "100"}) {
        const std::string photoEvents[] = {"pause 50", "stop check", std::string("progress ") + share,
                                           "fit a.bmp", "export a.bmp", "remove a.bmp"};
        expected.insert(expected.end(), std::begin(photoEvents), std::end(photoEvents));
    }
    expected.push_back("write Order.new " + std::to_string(playerBytes.size()));
    expected.push_back("write Order.new 4");
    for (uint64_t c = 0; c < chunks; ++c) {
        expected.push_back("write Order.new 65536");
        expected.push_back("pause 10");
    }
    expected.push_back("write Order.new " + std::to_string(rest));
    expected.push_back("write Order.new 4");
    for (const char* e : {"remove Order.tmp", "move Order.new Order.scr", "progress 0", "install Order.scr",
                          "remove slidesmith-build.lock"}) {
        expected.push_back(e);
    }
    const auto differs = std::mismatch(log.begin(), log.end(), expected.begin(), expected.end());
    EXPECT_EQ(log, expected) << "first difference at event " << (differs.first - log.begin()) << ": "
                             << (differs.first == log.end() ? "(end)" : *differs.first) << " instead of "
                             << (differs.second == expected.end() ? "(end)" : *differs.second);
}

TEST_F(BuildTest, TheInstallationStartsOnlyWhenTheFinishedScreenSaverIsInPlace) {
    // A first build, then one that replaces it with other photos: each time the installation is
    // asked for, the result holds its final bytes under its own name and the working and
    // staging files are gone.
    const std::vector<std::vector<std::string>> builds = {
        {Photo("a.jpg", 80, 50, 1)},
        {Photo("b.png", 40, 30, 2), Photo("c.bmp", 30, 40, 3)},
    };
    CheckingInstaller checking;
    for (size_t b = 0; b < builds.size(); ++b) {
        SCOPED_TRACE(b);
        checking.seen.clear();
        BuildPorts ports{imaging, files, player, sleeper, &progress, nullptr, &checking};
        const BuildResult result = RunBuild(Request("Install", builds[b]), ports, busy);
        ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
        const std::vector<uint8_t> final = ReadBytes(result.resultPath);
        const ReadBack back = ReadScreenSaver(result.resultPath, playerBytes.size());
        ASSERT_TRUE(back.header.usable);
        EXPECT_EQ(back.records.size(), builds[b].size());
        ASSERT_EQ(checking.seen.size(), 1u);
        const CheckingInstaller::Seen& seen = checking.seen[0];
        EXPECT_EQ(seen.path, output + "Install.scr");
        EXPECT_TRUE(seen.exists);
        EXPECT_EQ(seen.bytes.size(), final.size());
        EXPECT_TRUE(seen.bytes == final);
        EXPECT_EQ(seen.outputFolder, std::vector<std::string>{"Install.scr"});
    }
}

TEST_F(BuildTest, SkipsVanishedAndUndecodablePhotosAndCountsOnlyTheRecordsWritten) {
    const std::string kept1 = Photo("kept1.jpg", 40, 30, 1);
    const std::string vanished = Photo("vanished.jpg");
    const std::string kept2 = Photo("kept2.png", 30, 40, 2);
    const std::string notAPicture = photos + "letter.jpg";
    WriteBytes(notAPicture, {'D', 'e', 'a', 'r', ' ', 'J', 'o', 'e'});
    const std::string empty = photos + "empty.png";
    WriteBytes(empty, {});
    BuildRequest request = Request("Skips", {kept1, vanished, notAPicture, kept2, empty});
    fs::remove(vanished);  // imported, then deleted before the build

    const BuildResult result = Run(request);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.recordsWritten, 2);
    ASSERT_EQ(result.skipped.size(), 3u);
    EXPECT_EQ(result.skipped[0].index, 1u);
    EXPECT_EQ(result.skipped[0].path, vanished);
    EXPECT_NE(result.skipped[0].reason.find("does not exist"), std::string::npos);
    EXPECT_EQ(result.skipped[1].path, notAPicture);
    EXPECT_NE(result.skipped[1].reason.find("cannot be decoded"), std::string::npos);
    EXPECT_EQ(result.skipped[2].path, empty);

    const ReadBack back = ReadScreenSaver(result.resultPath, playerBytes.size());
    ASSERT_TRUE(back.header.usable);
    EXPECT_EQ(back.state.imageCount, 2);  // patched to the records actually written
    EXPECT_EQ(back.state.effectList.size(), 5u);
    ASSERT_EQ(back.records.size(), 2u);
    // The last record ends where the trailing length begins.
    MemoryFile file(back.file);
    const RecordLocation last = LocateRecord(file, 5, 1);
    EXPECT_EQ(last.dataOffset + last.byteLength, back.file.size() - 4);
    EXPECT_EQ(DetectImageFormat(back.records[1].data(), back.records[1].size()), ImageFormat::Png);
}

TEST_F(BuildTest, FailsClearlyWhenNoPhotoIsLeftAndWritesNoScreenSaver) {
    const std::string gone = Photo("gone.jpg");
    const std::string text = photos + "notes.png";
    WriteBytes(text, {'h', 'i'});
    BuildRequest request = Request("Nothing Left", {gone, text});
    fs::remove(gone);
    const BuildResult result = Run(request);
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_NE(result.message.find("none of the photos"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(gone), std::string::npos);
    EXPECT_TRUE(ListFiles(output).empty());
    EXPECT_FALSE(busy.IsSet());
    EXPECT_TRUE(installer.installed.empty());
    EXPECT_EQ(progress.values.back(), 0);
}

TEST_F(BuildTest, ReplacesAnExistingScreenSaverOnlyWithACompleteOne) {
    const std::string photo = Photo("a.jpg");
    fs::create_directories(output);
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 's', 'a', 'v', 'e', 'r'};
    WriteBytes(Out("Keep.scr"), old);

    // A missing player program, and a disk that fills up during the final copy, the header
    // write or the template: the old screen saver stays as it was, nothing half-written stays.
    BytesPlayerTemplate missing({});
    const BuildResult noTemplate = Run(Request("Keep", {photo}), nullptr, nullptr, &missing);
    EXPECT_EQ(noTemplate.outcome, BuildOutcome::Failed);
    EXPECT_NE(noTemplate.message.find("player program"), std::string::npos) << noTemplate.message;
    EXPECT_EQ(ReadBytes(Out("Keep.scr")), old);
    EXPECT_EQ(ListFiles(output), std::vector<std::string>{"Keep.scr"});
    EXPECT_FALSE(busy.IsSet());

    struct FullDisk {
        const char* suffix;
        uint64_t room;
        bool atClose = false;
    };
    const FullDisk fullDisks[] = {
        {".new", playerBytes.size() + 1000},  // during the copy of the payload
        {".new", 100},                        // while writing the player program
        {".tmp", 10},                         // while writing the header
        {".tmp", 400},                        // while appending the first photo
        {".tmp", UINT64_MAX, true},           // said only when the working file is closed
        {".new", UINT64_MAX, true},           // said only when the result is flushed
    };
    for (const auto& [suffix, room, atClose] : fullDisks) {
        SCOPED_TRACE(testing::Message() << suffix << " " << room << " " << atClose);
        FullDiskFileSystem full;
        full.failingSuffix = suffix;
        full.bytesBeforeFull = room;
        full.fullAtClose = atClose;
        const BuildResult result = Run(Request("Keep", {photo}), &full);
        EXPECT_EQ(result.outcome, BuildOutcome::Failed);
        EXPECT_NE(result.message.find("No space left"), std::string::npos) << result.message;
        EXPECT_EQ(ReadBytes(Out("Keep.scr")), old);
        EXPECT_EQ(ListFiles(output), std::vector<std::string>{"Keep.scr"});
        EXPECT_TRUE(ListFiles(temp).empty());
        EXPECT_FALSE(busy.IsSet());
    }
    EXPECT_TRUE(installer.installed.empty());

    const BuildResult built = Run(Request("Keep", {photo}));
    ASSERT_EQ(built.outcome, BuildOutcome::Built) << built.message;
    EXPECT_TRUE(ReadScreenSaver(Out("Keep.scr"), playerBytes.size()).header.usable);
}

TEST_F(BuildTest, FailsClearlyWhenTheOutputFolderCannotBeCreated) {
    const std::string photo = Photo("a.jpg");
    WriteBytes(root.Path() / "blocker", {'x'});  // a file where a folder should be
    BuildRequest request = Request("Show", {photo});
    request.foldersToCreate = {(root.Path() / "blocker").string() + "/"};
    request.outputFolder = (root.Path() / "blocker" / "Screen Saver").string() + "/";
    const BuildResult result = Run(request);
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_NE(result.message.find("output folder"), std::string::npos) << result.message;
    EXPECT_FALSE(busy.IsSet());
}

TEST_F(BuildTest, RefusesAFrameLargerThanAnyScreenAndWritesNothing) {
    const std::string photo = Photo("a.jpg");
    for (const auto& [width, height] : {std::pair{32768, 21845}, std::pair{16385, 8192}}) {
        BuildRequest request = Request("Huge", {photo});
        request.frameWidth = width;
        request.frameHeight = height;
        const BuildResult result = Run(request);
        EXPECT_EQ(result.outcome, BuildOutcome::Failed) << width << " x " << height;
        EXPECT_NE(result.message.find(std::to_string(width) + " x " + std::to_string(height)), std::string::npos)
            << result.message;
        EXPECT_FALSE(fs::exists(Out("Huge.scr")));
        EXPECT_FALSE(fs::exists(Out("Huge.tmp")));
        EXPECT_TRUE(installer.installed.empty());
        EXPECT_FALSE(busy.IsSet());
    }
}

TEST_F(BuildTest, TakesAFrameOfExactlyTheLargestScreenAndRefusesAPlayTimeOrSideBelowOne) {
    // 16384 x 8192 is the largest frame the player takes: the build goes on to the photos (here
    // one that is gone, so no frame is ever made for it).
    BuildRequest largest = Request("Largest", {photos + "gone.jpg"});
    largest.frameWidth = 16384;
    largest.frameHeight = 8192;
    const BuildResult taken = Run(largest);
    EXPECT_EQ(taken.outcome, BuildOutcome::Failed);
    EXPECT_NE(taken.message.find("none of the photos could be stored"), std::string::npos) << taken.message;

    const std::string photo = Photo("a.jpg");
    struct Case {
        int32_t seconds, width, height;
    };
    for (const Case& c : {Case{0, kWidth, kHeight}, Case{-1, kWidth, kHeight}, Case{4, 0, kHeight}, Case{4, kWidth, 0}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.width << " x " << c.height);
        BuildRequest request = Request("Odd", {photo});
        request.playSeconds = c.seconds;
        request.frameWidth = c.width;
        request.frameHeight = c.height;
        const BuildResult result = Run(request);
        EXPECT_EQ(result.outcome, BuildOutcome::Failed);
        EXPECT_NE(result.message.find("out of range"), std::string::npos) << result.message;
        EXPECT_FALSE(fs::exists(Out("Odd.scr")));
        EXPECT_FALSE(fs::exists(Out("Odd.tmp")));
        EXPECT_FALSE(busy.IsSet());
    }
}

TEST_F(BuildTest, FailsClearlyWhenTheTemporaryPhotoCannotBeWritten) {
    const std::string photo = Photo("a.jpg");
    BuildRequest request = Request("Show", {photo});
    request.tempFolder = (root.Path() / "no such folder").string() + "/";
    const BuildResult result = Run(request);
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_NE(result.message.find("temporary folder"), std::string::npos) << result.message;
    EXPECT_TRUE(ListFiles(output).empty());
    EXPECT_FALSE(busy.IsSet());

    // The temporary folder is there, but the second photo's file cannot be made in it: the
    // build fails rather than leave that photo out.
    const std::string second = Photo("b.jpg", 60, 60, 2);
    FullDiskFileSystem full;
    full.failingSuffix = "/b.jpg";
    full.refuseCreate = true;
    const BuildResult noRoom = Run(Request("Show", {photo, second}), &full);
    EXPECT_EQ(noRoom.outcome, BuildOutcome::Failed);
    EXPECT_NE(noRoom.message.find("No space left"), std::string::npos) << noRoom.message;
    EXPECT_TRUE(noRoom.skipped.empty());
    EXPECT_TRUE(ListFiles(output).empty());
    EXPECT_TRUE(ListFiles(temp).empty());
    EXPECT_FALSE(busy.IsSet());
}

TEST_F(BuildTest, AFullDiskEndsTheBuildAtThePhotoThatDidNotFit) {
    const std::vector<std::string> paths = {Photo("a.jpg"), Photo("b.jpg", 60, 60, 2), Photo("c.jpg", 40, 70, 3)};
    FullDiskFileSystem full;  // the header fits, the first record does not
    full.failingSuffix = ".tmp";
    full.bytesBeforeFull = 400;
    const BuildResult result = Run(Request("Full", paths), &full);
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_NE(result.message.find("No space left"), std::string::npos) << result.message;
    EXPECT_EQ(progress.values, (std::vector<int32_t>{33, 0}));
    EXPECT_TRUE(ListFiles(output).empty());
}

TEST_F(BuildTest, APayloadOver4GBIsRefusedBeforeItIsCopied) {
    const std::string photo = Photo("a.jpg");
    FullDiskFileSystem huge;
    huge.failingSuffix = ".tmp";
    huge.bytesBeforeFull = UINT64_MAX;
    huge.reportedSize = uint64_t(UINT32_MAX) + 1;
    const BuildResult result = Run(Request("Huge", {photo}), &huge);
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_NE(result.message.find("the payload is larger than 4 GB"), std::string::npos) << result.message;
    EXPECT_TRUE(ListFiles(output).empty());
    EXPECT_FALSE(busy.IsSet());
}

TEST_F(BuildTest, WaitsUpToItsTimeoutInStepsOf10MsForAFileJustWrittenToAppear) {
    const std::string photo = Photo("a.jpg");
    // The request allows 50 ms: looks at 0, 10, ... 50 ms, the last one at the timeout.
    const std::pair<int, BuildOutcome> cases[] = {{5, BuildOutcome::Built}, {6, BuildOutcome::Failed}};
    for (const auto& [hidden, outcome] : cases) {
        SCOPED_TRACE(hidden);
        fs::remove_all(product);
        LateFileSystem late;
        late.lateSuffix = ".tmp";
        late.hiddenChecks = hidden;
        sleeper.pauses.clear();
        BuildRequest request = Request("Late", {photo});
        request.pauses = {0, 0};
        const BuildResult result = Run(request, &late);
        EXPECT_EQ(result.outcome, outcome) << result.message;
        EXPECT_EQ(late.checksWhileHidden, hidden);
        EXPECT_EQ(sleeper.Count(10), 5u);
        if (outcome == BuildOutcome::Failed) {
            EXPECT_NE(result.message.find("did not appear"), std::string::npos) << result.message;
            EXPECT_TRUE(ListFiles(output).empty());
        }
        EXPECT_TRUE(ListFiles(temp).empty());
    }
}

TEST_F(BuildTest, NeverOverwritesTheUsersFilesInTheTemporaryFolder) {
    // One photo lies in the temporary folder itself; another has the name of a user's file
    // there. Both stay byte for byte as they were.
    const std::string inTemp = WritePhoto(temp + "beach.jpg", 50, 40, 5);
    const std::string userFile = WritePhoto(temp + "scan.png", 10, 10, 6);
    const std::string photo = Photo("scan.png", 70, 30, 7);
    const auto inTempBytes = ReadBytes(inTemp);
    const auto userBytes = ReadBytes(userFile);
    const BuildResult result = Run(Request("Temp", {inTemp, photo}));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.recordsWritten, 2);
    EXPECT_EQ(ReadBytes(inTemp), inTempBytes);
    EXPECT_EQ(ReadBytes(userFile), userBytes);
    EXPECT_EQ(ListFiles(temp), (std::vector<std::string>{"beach.jpg", "scan.png"}));
}

TEST_F(BuildTest, PhotosOfTheSameNameInTwoFoldersShareTheTemporaryFileInTurn) {
    fs::create_directories(photos + "x");
    fs::create_directories(photos + "y");
    const std::string a = WritePhoto(photos + "x/a.png", 20, 20, 1);
    const std::string b = WritePhoto(photos + "y/a.png", 30, 10, 2);
    const BuildResult result = Run(Request("Twins", {a, b}));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    const ReadBack back = ReadScreenSaver(result.resultPath, playerBytes.size());
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_NE(back.records[0], back.records[1]);
    EXPECT_TRUE(ListFiles(temp).empty());

    // Watched at each export: three photos named alike, the middle one from a third folder.
    fs::create_directories(photos + "z");
    for (const char* file : {"a.jpg", "a.png"}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> paths = {WritePhoto(photos + "x/" + file, 20, 20, 1),
                                                WritePhoto(photos + "z/" + file, 40, 25, 3),
                                                WritePhoto(photos + "y/" + file, 30, 10, 2)};
        ObservingImaging observed(imaging, progress);
        BuildPorts ports{observed, files, player, sleeper, &progress, nullptr, &installer};
        const BuildResult watched = RunBuild(Request("Twins", paths), ports, busy);
        ASSERT_EQ(watched.outcome, BuildOutcome::Built) << watched.message;
        ASSERT_EQ(observed.exports.size(), 3u);
        const ReadBack stored = ReadScreenSaver(watched.resultPath, playerBytes.size());
        ASSERT_EQ(stored.records.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const ObservingImaging::Export& e = observed.exports[k];
            // The same name each time, in the build's own folder inside the temporary folder.
            EXPECT_EQ(e.path, observed.exports[0].path);
            EXPECT_EQ(fs::path(e.path).filename().string(), file);
            EXPECT_EQ(fs::path(e.path).parent_path().parent_path(), fs::path(temp).parent_path());
            // The photo before is gone: the folder holds only the empty file taken for this one
            // and the build's marker.
            EXPECT_EQ(e.folderBefore, (std::map<std::string, uintmax_t>{
                                          {file, 0}, {kBuildMarkerName, sizeof kBuildMarkerText - 1}}));
            // Each record is what was exported for its photo.
            EXPECT_EQ(stored.records[k], e.bytes);
        }
        EXPECT_NE(stored.records[0], stored.records[2]);
        EXPECT_TRUE(ListFiles(temp).empty());
    }
}

TEST_F(BuildTest, StopDuringThePhotoLoopKeepsTheWorkingFileAndWritesNoScreenSaver) {
    const std::string photo = Photo("a.jpg");
    fs::create_directories(output);
    WriteBytes(Out("Stop.scr"), {'o', 'l', 'd'});
    StopAtPhoto stop(1);
    const BuildResult result = Run(Request("Stop", {photo, photo, photo}), nullptr, &stop);
    EXPECT_EQ(result.outcome, BuildOutcome::Stopped);
    EXPECT_EQ(stop.Tests(), 2);
    EXPECT_EQ(progress.values, std::vector<int32_t>{33});
    EXPECT_TRUE(fs::exists(Out("Stop.tmp")));
    EXPECT_EQ(ReadBytes(Out("Stop.scr")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(installer.installed.empty());
    EXPECT_TRUE(busy.IsSet());  // the window is closing; it stays busy
    // The working file holds the header and the first photo.
    uint64_t size = 0;
    ASSERT_TRUE(files.FileSize(Out("Stop.tmp").string(), size));
    EXPECT_GT(size, 288u + 12u + 4u);
}

TEST_F(BuildTest, ASecondBuildWhileOneRunsDoesNothing) {
    const std::string photo = Photo("a.jpg");
    ASSERT_TRUE(busy.TryAcquire());
    const BuildResult result = Run(Request("Busy", {photo}));
    EXPECT_EQ(result.outcome, BuildOutcome::AlreadyBusy);
    EXPECT_FALSE(fs::exists(product));
    EXPECT_TRUE(busy.IsSet());
}

TEST_F(BuildTest, ImportDecodesOnceAndKeepsFilesThatAreNoPictures) {
    const std::string jpeg = Photo("Beach.JPG", 64, 48, 1);
    const std::string png = Photo("scan.png", 20, 30, 2);
    const std::string text = photos + "readme.jpg";
    WriteBytes(text, {'t', 'e', 'x', 't'});
    const std::tuple<std::string, uint32_t, uint32_t, bool> cases[] = {
        {jpeg, 64, 48, true}, {png, 20, 30, true}, {text, 0, 0, false}, {photos + "missing.bmp", 0, 0, false},
    };
    for (const auto& [path, w, h, decoded] : cases) {
        SCOPED_TRACE(path);
        ImportedPhoto photo;
        ASSERT_TRUE(ImportPhoto(path, imaging, photo));
        EXPECT_STREQ(photo.entry.path, path.c_str());
        EXPECT_EQ(photo.entry.width, w);
        EXPECT_EQ(photo.entry.height, h);
        EXPECT_EQ(photo.image != nullptr, decoded);
    }
    ImportedPhoto beach;
    ASSERT_TRUE(ImportPhoto(jpeg, imaging, beach));
    EXPECT_STREQ(beach.entry.name, "Beach");
    EXPECT_STREQ(beach.entry.extension, ".JPG");
    ImportedPhoto tooLong;
    EXPECT_FALSE(ImportPhoto("/" + std::string(300, 'x') + ".jpg", imaging, tooLong));
}

TEST(BusyFlag, LetsExactlyOneOfManySimultaneousRequestsIn) {
    for (int round = 0; round < 20; ++round) {
        BusyFlag busy;
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                if (busy.TryAcquire()) ++winners;
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(winners.load(), 1);
        busy.Release();
        EXPECT_TRUE(busy.TryAcquire());
    }
}

TEST(CopyInChunks, CopiesWholeChunksThenTheRemainder) {
    TempFolder root;
    StdFileSystem files;
    RecordingSleeper sleeper;
    std::vector<std::string> log;  // the writes to the copy and the pauses, in order
    LoggingFileSystem logging(log);
    sleeper.log = &log;
    const std::tuple<uint64_t, uint64_t, uint64_t> cases[] = {
        {131072, 2, 0}, {65535, 0, 65535}, {65536, 1, 0}, {65537, 1, 1}, {0, 0, 0}, {200000, 3, 3392},
    };
    for (const auto& [length, chunks, remainder] : cases) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> bytes(length);
        std::mt19937 rng(static_cast<uint32_t>(length));
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        const std::string from = (root.Path() / "from").string(), to = (root.Path() / "to.new").string();
        WriteBytes(from, bytes);
        fs::remove(to);
        auto in = files.OpenForRead(from);
        auto out = logging.CreateExclusive(to);
        ASSERT_TRUE(in && out);
        ASSERT_TRUE(out->Write("T", 1));
        sleeper.pauses.clear();
        log.clear();
        const ChunkCopy copy = CopyInChunks(*in, length, *out, sleeper, 10);
        ASSERT_TRUE(out->Close());
        EXPECT_TRUE(copy.ok);
        EXPECT_EQ(copy.fullChunks, chunks);
        EXPECT_EQ(copy.remainder, remainder);
        EXPECT_EQ(sleeper.Count(10), chunks);
        std::vector<std::string> order;  // each full chunk written, then its pause
        for (uint64_t c = 0; c < chunks; ++c) {
            order.push_back("write to.new 65536");
            order.push_back("pause 10");
        }
        if (remainder > 0) order.push_back("write to.new " + std::to_string(remainder));
        EXPECT_EQ(log, order);
        bytes.insert(bytes.begin(), 'T');
        EXPECT_EQ(ReadBytes(to), bytes);
    }
}

TEST(InstallScreenSaverCommand, NamesTheFullProgramPathAndAppendsTheResultUnquoted) {
    const std::string result = R"(C:\Docs\Velkar ScreenSaver Builder\Screen Saver\My Show.scr)";
    EXPECT_EQ(InstallScreenSaverCommand(result, ""),
              "rundll32.exe desk.cpl,InstallScreenSaver " + result);
    EXPECT_EQ(InstallScreenSaverCommand(result, R"(C:\Windows\system32)"),
              R"("C:\Windows\system32\rundll32.exe" desk.cpl,InstallScreenSaver )" + result);
    EXPECT_EQ(InstallScreenSaverCommand(result, R"(C:\Windows\system32\)"),
              R"("C:\Windows\system32\rundll32.exe" desk.cpl,InstallScreenSaver )" + result);
    EXPECT_EQ(InstallScreenSaverCommand(result, "C:/Windows/system32/"),
              R"("C:/Windows/system32/rundll32.exe" desk.cpl,InstallScreenSaver )" + result);
}

TEST(ChooseFreeFileName, KeepsThePlannedNameUnlessItIsTaken) {
    TempFolder root;
    StdFileSystem files;
    const std::string folder = root.Path().string() + "/";
    EXPECT_EQ(ChooseFreeFileName(files, folder, "a", ".jpg"), folder + "a.jpg");
    WriteBytes(folder + "a.jpg", {1});
    EXPECT_EQ(ChooseFreeFileName(files, folder, "a", ".jpg"), folder + "a~1.jpg");
    WriteBytes(folder + "a~1.jpg", {1});
    fs::create_directories(folder + "a~2.jpg");  // a folder of that name counts as taken
    EXPECT_EQ(ChooseFreeFileName(files, folder, "a", ".jpg"), folder + "a~3.jpg");
    EXPECT_EQ(ChooseFreeFileName(files, folder, "b", ""), folder + "b");
    // ~999 is the last name tried; then there is none.
    for (int k = 3; k <= 998; ++k) WriteBytes(folder + "a~" + std::to_string(k) + ".jpg", {1});
    EXPECT_EQ(ChooseFreeFileName(files, folder, "a", ".jpg"), folder + "a~999.jpg");
    WriteBytes(folder + "a~999.jpg", {1});
    EXPECT_EQ(ChooseFreeFileName(files, folder, "a", ".jpg"), "");
}


// What a folder holds, links included, without following them: name -> target or contents.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().lexically_relative(folder).string();  // links not resolved
        if (e.is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            entries[name] = "folder";
        } else if (!e.is_regular_file()) {
            entries[name] = "special";  // a FIFO: reading it would wait for a writer
        } else {
            const auto bytes = ReadBytes(e.path());
            entries[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return entries;
}

TEST_F(BuildTest, TemporaryPhotosGoIntoAFolderOfTheBuildsOwnNeverThroughAPlantedLink) {
    // Someone has planted, in the temporary folder, links named like the photos the build
    // exports (one to a file that does not exist yet, one to a file of the victim's), and a
    // file of that name of their own. The photos' names are what they are, so the names are
    // easy to guess.
    const std::string outside = root.Sub("victim");
    const std::vector<uint8_t> victimBytes = {'k', 'e', 'e', 'p'};
    WriteBytes(outside + "precious.png", victimBytes);
    fs::create_symlink(outside + "created.jpg", temp + "a.jpg");
    fs::create_symlink(outside + "precious.png", temp + "b.png");
    fs::create_symlink(outside, temp + "c.bmp");
    WriteBytes(temp + "d.jpg", {'m', 'i', 'n', 'e'});
    const auto tempBefore = Snapshot(temp);
    const auto outsideBefore = Snapshot(outside);

    // Where each photo is exported, and what that folder was at that moment.
    class WhereExported final : public ImagingBackend {
    public:
        explicit WhereExported(ImagingBackend& inner) : inner_(inner) {}
        std::unique_ptr<DecodedPhoto> DecodeFile(const std::string& p, std::string* e) override {
            return inner_.DecodeFile(p, e);
        }
        std::vector<EncoderInfo> Encoders() override { return inner_.Encoders(); }
        ExportResult ExportFrame(const FrameBuffer& f, const std::string& p, int32_t q) override {
            struct stat st {};
            lstat(fs::path(p).parent_path().c_str(), &st);
            folders.push_back({fs::path(p).parent_path().string(), st});
            return inner_.ExportFrame(f, p, q);
        }
        std::vector<std::pair<std::string, struct stat>> folders;

    private:
        ImagingBackend& inner_;
    } recording(imaging);
    const std::vector<std::string> paths = {Photo("a.jpg"), Photo("b.png", 30, 20, 2), Photo("c.bmp", 20, 30, 3),
                                            Photo("d.jpg", 40, 40, 4)};
    BuildPorts ports{recording, files, player, sleeper, &progress, nullptr, &installer};
    const BuildResult result = RunBuild(Request("Planted", paths), ports, busy);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    // Every photo went into one folder of the build's own inside the temporary folder, only
    // for this user, that is gone again.
    ASSERT_EQ(recording.folders.size(), 4u);
    for (const auto& [folder, st] : recording.folders) {
        EXPECT_EQ(folder, recording.folders[0].first);
        EXPECT_EQ(fs::path(folder).parent_path(), fs::path(temp).parent_path());
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(st.st_uid, getuid());
    }
    EXPECT_FALSE(fs::exists(recording.folders[0].first));
    EXPECT_EQ(result.recordsWritten, 4);
    EXPECT_EQ(Snapshot(temp), tempBefore);
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    EXPECT_FALSE(fs::exists(outside + "created.jpg"));
}

TEST_F(BuildTest, LeavesNothingInTheTemporaryFolderWhenTheBuildFailsOrStops) {
    const std::string photo = Photo("a.jpg");
    FullDiskFileSystem full;  // the photo's record does not fit into the working file
    full.failingSuffix = ".tmp";
    full.bytesBeforeFull = 400;
    EXPECT_EQ(Run(Request("Full", {photo}), &full).outcome, BuildOutcome::Failed);
    EXPECT_TRUE(Snapshot(temp).empty());

    AtomicStopRequest stop;
    progress.onProgress = [&](int32_t) { stop.Request(); };  // seen before the second photo
    EXPECT_EQ(Run(Request("Stop", {photo, photo}), nullptr, &stop).outcome, BuildOutcome::Stopped);
    EXPECT_TRUE(Snapshot(temp).empty());
}

// Reports the entries whose names are in `othersNames` as another user's.
class ForeignOwnerFileSystem final : public PassThroughFileSystem {
public:
    std::set<std::string> othersNames;
    bool ListFolder(const std::string& p, const std::string& prefix, std::vector<FolderEntry>& entries) override {
        if (!real_.ListFolder(p, prefix, entries)) return false;
        for (FolderEntry& e : entries) {
            if (othersNames.count(e.name)) e.mine = false;
        }
        return true;
    }
};

// A build killed with kill -9 leaves its folder in the temporary folder: the next build removes
// such folders when they are ours (our prefix and our marker inside), this user's, and their
// build is no longer running; everything else stays as it is.
TEST_F(BuildTest, ALaterBuildRemovesTheFoldersOfKilledBuildsAndNothingElse) {
    const std::string photo = Photo("a.jpg");
    const std::vector<uint8_t> marker(kBuildMarkerText, kBuildMarkerText + sizeof kBuildMarkerText - 1);
    const auto folder = [&](const std::string& relative) {
        fs::create_directories(fs::path(temp) / relative);
        return (fs::path(temp) / relative).string() + "/";
    };
    // Killed builds: one with two workers and a half-written photo, one killed right at its
    // start, one with a single worker's photo directly in its folder.
    WriteBytes(folder("slidesmith-dead1") + kBuildMarkerName, marker);
    WriteBytes(folder("slidesmith-dead1/worker-aaa") + "a.jpg", {0xFF, 0xD8, 0xFF});
    folder("slidesmith-dead1/worker-bbb");
    WriteBytes(folder("slidesmith-dead2") + kBuildMarkerName, marker);
    WriteBytes(folder("slidesmith-dead3") + kBuildMarkerName, marker);
    WriteBytes(folder("slidesmith-dead3") + "b.png", {0x89, 'P'});
    // What stays: no marker, a marker that is not ours, a running build's folder, another
    // user's folder, a link to a folder, a folder of another prefix, a file of our prefix.
    WriteBytes(folder("slidesmith-nomarker/worker-x") + "a.jpg", {1});
    WriteBytes(folder("slidesmith-notours") + kBuildMarkerName, {'m', 'i', 'n', 'e'});
    const std::string running = folder("slidesmith-running");
    std::unique_ptr<OutputFile> held = CreateBuildMarker(files, running);
    ASSERT_TRUE(held);
    WriteBytes(folder("slidesmith-running/worker-r") + "c.jpg", {2});
    WriteBytes(folder("slidesmith-theirs") + kBuildMarkerName, marker);
    WriteBytes(folder("slidesmith-theirs/worker-t") + "d.jpg", {3});
    const std::string elsewhere = root.Sub("elsewhere");
    WriteBytes(elsewhere + kBuildMarkerName, marker);
    fs::create_directories(elsewhere + "worker-e");
    WriteBytes(elsewhere + "worker-e/e.jpg", {4});
    fs::create_directory_symlink(elsewhere, fs::path(temp) / "slidesmith-link");
    WriteBytes(folder("other-dead") + kBuildMarkerName, marker);
    WriteBytes(fs::path(temp) / "slidesmith-file", marker);
    // Inside a killed build's folder, only what a build makes goes.
    WriteBytes(folder("slidesmith-dead4") + kBuildMarkerName, marker);
    fs::create_symlink(elsewhere + kBuildMarkerName, fs::path(temp) / "slidesmith-dead4" / "link.jpg");
    WriteBytes(folder("slidesmith-dead4/photos") + "f.jpg", {5});

    std::map<std::string, std::string> staying = Snapshot(temp);
    for (auto it = staying.begin(); it != staying.end();) {
        const bool goes = it->first.rfind("slidesmith-dead1", 0) == 0 || it->first.rfind("slidesmith-dead2", 0) == 0 ||
                          it->first.rfind("slidesmith-dead3", 0) == 0 ||
                          it->first == "slidesmith-dead4/" + std::string(kBuildMarkerName);
        it = goes ? staying.erase(it) : std::next(it);
    }
    const auto elsewhereBefore = Snapshot(elsewhere);

    ForeignOwnerFileSystem foreign;
    foreign.othersNames = {"slidesmith-theirs"};
    const BuildResult result = Run(Request("Clean", {photo}), &foreign);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(Snapshot(temp), staying);
    EXPECT_EQ(Snapshot(elsewhere), elsewhereBefore);

    // Once the running build has ended (or was killed), its folder goes too.
    held.reset();
    ASSERT_EQ(Run(Request("Clean", {photo}), &foreign).outcome, BuildOutcome::Built);
    EXPECT_FALSE(fs::exists(running));
    staying.erase("slidesmith-running");
    staying.erase("slidesmith-running/" + std::string(kBuildMarkerName));
    staying.erase("slidesmith-running/worker-r");
    staying.erase("slidesmith-running/worker-r/c.jpg");
    EXPECT_EQ(Snapshot(temp), staying);
}

TEST(StdFileSystem, ListsAFoldersEntriesWithWhatTheyAreAndWhetherTheyAreThisUsers) {
    TempFolder root;
    StdFileSystem files;
    const fs::path dir = root.Path();
    WriteBytes(dir / "file", {1});
    fs::create_directory(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteBytes(dir / "theirs", {2});
    const bool root_user = geteuid() == 0;  // only root can give a file away
    if (root_user) ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(files.ListFolder(dir.string() + "/", "", entries));
    std::map<std::string, std::pair<PathKind, bool>> seen;
    for (const FolderEntry& e : entries) seen[e.name] = {e.kind, e.mine};
    EXPECT_EQ(seen, (std::map<std::string, std::pair<PathKind, bool>>{
                        {"fifo", {PathKind::Other, true}},
                        {"file", {PathKind::File, true}},
                        {"folder", {PathKind::Folder, true}},
                        {"link", {PathKind::Other, true}},
                        {"theirs", {PathKind::File, !root_user}},
                    }));
    EXPECT_FALSE(files.ListFolder(dir.string() + "/missing/", "", entries));
    ASSERT_TRUE(files.ListFolder(dir.string() + "/", "f", entries));
    ASSERT_EQ(entries.size(), 3u);  // fifo, file, folder
    for (const FolderEntry& e : entries) EXPECT_EQ(e.name[0], 'f') << e.name;
}

TEST_F(BuildTest, AUsersOwnTmpFileOfTheSameNameSurvivesTheBuild) {
    const std::string photo = Photo("a.jpg");
    fs::create_directories(output);
    // Files named <name>.tmp that a build did not write: they stay as they are, and the build
    // works beside them.
    PayloadHeader otherName;
    otherName.effectNumbers = {5};
    otherName.imageCount = 1;
    otherName.frameWidth = kWidth;
    otherName.frameHeight = kHeight;
    otherName.playTime = 4.0;
    otherName.SetSaverName("Other");
    PayloadHeader longerName = otherName;
    longerName.SetSaverName("Notes two");
    // An effect count of -1 would put the name field 4 bytes back, at offset 24: there it is.
    std::vector<uint8_t> negativeCount(24 + kSaverNameBytes, 0);
    std::fill_n(negativeCount.begin(), 4, uint8_t{0xFF});
    std::copy_n("Notes", 5, negativeCount.begin() + 24);
    const std::pair<const char*, std::vector<uint8_t>> userFiles[] = {
        {"text", {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}},
        {"empty", {}},
        {"a header of another name", EncodePayloadHeader(otherName)},
        {"a header whose name only begins alike", EncodePayloadHeader(longerName)},
        {"a negative effect count", negativeCount},
    };
    for (const auto& [what, bytes] : userFiles) {
        SCOPED_TRACE(what);
        fs::remove(Out("Notes.scr"));
        WriteBytes(Out("Notes.tmp"), bytes);
        std::vector<std::string> during;
        progress.onProgress = [&](int32_t percent) {
            if (percent == 100) during = ListFiles(output);
        };
        const BuildResult result = Run(Request("Notes", {photo}));
        ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
        EXPECT_EQ(result.workingPath, output + "Notes~1.tmp");
        EXPECT_EQ(during, (std::vector<std::string>{"Notes.tmp", "Notes~1.tmp"}));
        EXPECT_EQ(ReadBytes(Out("Notes.tmp")), bytes);
        EXPECT_EQ(ListFiles(output), (std::vector<std::string>{"Notes.scr", "Notes.tmp"}));
        EXPECT_TRUE(ReadScreenSaver(Out("Notes.scr"), playerBytes.size()).header.usable);
    }
}

TEST_F(BuildTest, TheWorkingFileTakesNamesUpToTilde999BesideTheUsersFilesThenTheBuildFailsCleanly) {
    const std::string photo = Photo("a.jpg");
    fs::create_directories(output);
    WriteBytes(Out("Full.tmp"), {'n'});
    for (int k = 1; k <= 998; ++k) WriteBytes(Out("Full~" + std::to_string(k) + ".tmp"), {'n'});
    BuildResult result = Run(Request("Full", {photo}));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.workingPath, output + "Full~999.tmp");

    fs::remove(Out("Full.scr"));
    WriteBytes(Out("Full~999.tmp"), {'n'});
    const auto before = Snapshot(root.Path());
    result = Run(Request("Full", {photo}));
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_NE(result.message.find("no free name for the working file"), std::string::npos) << result.message;
    EXPECT_EQ(Snapshot(root.Path()), before);
    EXPECT_FALSE(busy.IsSet());
}

TEST_F(BuildTest, AWorkingFileLeftByAStoppedBuildIsReplacedByTheNextBuild) {
    const std::string photo = Photo("a.jpg");
    AtomicStopRequest stop;
    stop.Request();
    ASSERT_EQ(Run(Request("Again", {photo}), nullptr, &stop).outcome, BuildOutcome::Stopped);
    busy.Release();
    ASSERT_EQ(ListFiles(output), std::vector<std::string>{"Again.tmp"});
    const BuildResult result = Run(Request("Again", {photo}));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.workingPath, output + "Again.tmp");
    EXPECT_EQ(ListFiles(output), std::vector<std::string>{"Again.scr"});
}

TEST_F(BuildTest, AStagingFileLeftByAKilledBuildDoesNotDisturbTheNextBuild) {
    const std::string photo = Photo("a.jpg");
    fs::create_directories(output);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ours;  // left by a build: replaced; else it stays
    };
    std::vector<uint8_t> wholePlayerAndMore = playerBytes;
    wholePlayerAndMore.insert(wholePlayerAndMore.end(), {1, 2, 3, 4, 5});
    std::vector<uint8_t> notThePlayer(playerBytes.begin(), playerBytes.begin() + 3000);
    notThePlayer[2999] ^= 1;
    const Case cases[] = {
        {"killed while writing the player", {playerBytes.begin(), playerBytes.begin() + 3000}, true},
        {"killed while copying the payload", wholePlayerAndMore, true},
        {"a user's file", {'m', 'i', 'n', 'e'}, false},
        {"a user's file that begins almost like the player", notThePlayer, false},
        {"a user's empty file", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Out("Stale.new"), c.bytes);
        for (int build = 0; build < 2; ++build) {  // and no name shifts from build to build
            const BuildResult result = Run(Request("Stale", {photo}));
            ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
            EXPECT_TRUE(ReadScreenSaver(Out("Stale.scr"), playerBytes.size()).header.usable);
            if (c.ours) {
                EXPECT_EQ(ListFiles(output), std::vector<std::string>{"Stale.scr"});
            } else {
                EXPECT_EQ(ReadBytes(Out("Stale.new")), c.bytes);
                EXPECT_EQ(ListFiles(output), (std::vector<std::string>{"Stale.new", "Stale.scr"}));
            }
        }
        fs::remove(Out("Stale.new"));
    }
}

// Build B of the same name starts while build A is in its photo loop, its working file open:
// B leaves A's file alone and works beside it, A reads its payload from its own file, and A's
// later move wins.
TEST_F(BuildTest, ABuildThatStartsWhileAnotherHoldsItsWorkingFileLeavesItAlone) {
    const std::vector<std::string> mine = {Photo("a1.jpg", 80, 50, 1), Photo("a2.jpg", 60, 70, 2)};
    const std::vector<std::string> theirs = {Photo("b1.png", 40, 30, 3)};
    BuildResult other;
    std::vector<uint8_t> heldDuring;
    progress.onProgress = [&](int32_t percent) {
        if (percent != 50) return;
        heldDuring = ReadBytes(Out("Same.tmp"));
        BusyFlag otherBusy;
        RecordingProgress otherProgress;
        BuildPorts ports{imaging, files, player, sleeper, &otherProgress, nullptr, nullptr};
        other = RunBuild(Request("Same", theirs), ports, otherBusy);
        // A's working file is as A left it.
        EXPECT_EQ(ReadBytes(Out("Same.tmp")), heldDuring);
    };
    const BuildResult result = Run(Request("Same", mine));
    ASSERT_EQ(other.outcome, BuildOutcome::Built) << other.message;
    EXPECT_EQ(other.workingPath, output + "Same~1.tmp");
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.workingPath, output + "Same.tmp");
    EXPECT_FALSE(heldDuring.empty());
    const ReadBack back = ReadScreenSaver(Out("Same.scr"), playerBytes.size());
    ASSERT_TRUE(back.header.usable);
    EXPECT_EQ(back.state.imageCount, 2);  // A's photos, not B's
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(ListFiles(output), std::vector<std::string>{"Same.scr"});
}

// Moves the finished file as the real file system does; right after the move of the file
// whose name ends with `suffix`, `afterMove` runs (another build finishing just then).
class InterleavingFileSystem final : public PassThroughFileSystem {
public:
    std::string suffix;
    std::function<void()> afterMove;
    bool MoveReplacing(const std::string& f, const std::string& t) override {
        const bool moved = real_.MoveReplacing(f, t);
        if (moved && afterMove && f.size() >= suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0) {
            std::function<void()> run = std::move(afterMove);
            afterMove = nullptr;
            run();
        }
        return moved;
    }
};

TEST_F(BuildTest, WhenAnotherBuildOfTheNameMovesItsFileInLaterItWinsAndTheFirstSaysSo) {
    const std::vector<std::string> mine = {Photo("a1.jpg", 80, 50, 1), Photo("a2.jpg", 60, 70, 2)};
    const std::vector<std::string> theirs = {Photo("b1.png", 40, 30, 3)};
    InterleavingFileSystem interleaving;
    interleaving.suffix = "Race.new";
    BuildResult other;
    interleaving.afterMove = [&] {
        BusyFlag otherBusy;
        BuildPorts ports{imaging, files, player, sleeper, nullptr, nullptr, nullptr};
        other = RunBuild(Request("Race", theirs), ports, otherBusy);
    };
    const BuildResult result = Run(Request("Race", mine), &interleaving);
    ASSERT_EQ(other.outcome, BuildOutcome::Built) << other.message;
    EXPECT_EQ(result.outcome, BuildOutcome::Replaced);
    EXPECT_EQ(result.message, "The screen saver \"" + output + "Race.scr\" was built, but another build of "
                              "\"Race\" replaced this one.");
    EXPECT_TRUE(installer.installed.empty());  // not this build's file to install
    EXPECT_FALSE(busy.IsSet());
    const ReadBack back = ReadScreenSaver(Out("Race.scr"), playerBytes.size());
    ASSERT_TRUE(back.header.usable);
    EXPECT_EQ(back.state.imageCount, 1);  // the later build's
    EXPECT_EQ(ListFiles(output), std::vector<std::string>{"Race.scr"});
    EXPECT_EQ(progress.values.back(), 0);
}

// A leftover is removed only when no build holds it, when it is ours, and only the very file
// that was looked at: a file put at its name during the look stays.
TEST(StdFileSystem, RemovesALeftoverOnlyWhenItsLockIsFreeAndItIsStillAtItsName) {
    TempFolder root;
    StdFileSystem files;
    const std::string path = (root.Path() / "Show.tmp").string();
    const auto yes = [](ReadableFile&) { return true; };
    std::unique_ptr<OutputFile> live = files.CreateExclusive(path);
    ASSERT_TRUE(live);
    ASSERT_TRUE(live->Write("live", 4));
    EXPECT_FALSE(files.RemoveLeftover(path, yes));
    EXPECT_EQ(files.LastError(), "a running build holds it");
    EXPECT_TRUE(live->IsAt(path));
    ASSERT_TRUE(live->Close());
    // Closed (or its program killed): the lock is free, but only what isOurs accepts goes.
    EXPECT_FALSE(files.RemoveLeftover(path, [](ReadableFile&) { return false; }));
    EXPECT_TRUE(fs::exists(path));
    // Another build replaces the file while this one looks at the old one.
    const std::string other = (root.Path() / "other").string();
    WriteBytes(other, {'n', 'e', 'w'});
    EXPECT_FALSE(files.RemoveLeftover(path, [&](ReadableFile& f) {
        uint8_t b[4];
        EXPECT_TRUE(f.ReadAt(0, b, 4));  // the old file, read through the lock's descriptor
        fs::rename(other, path);
        return true;
    }));
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_TRUE(files.RemoveLeftover(path, yes));
    EXPECT_FALSE(fs::exists(path));
}

TEST(StdFileSystem, AFileBeingWrittenIsReadBackThroughItsOwnHandleAndKnowsWhetherItIsStillInPlace) {
    TempFolder root;
    StdFileSystem files;
    const std::string path = (root.Path() / "a").string();
    std::unique_ptr<OutputFile> file = files.CreateExclusive(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("abcdef", 6));
    ASSERT_TRUE(file->WriteAt(1, "XY", 2));
    EXPECT_EQ(file->Size(), 6u);
    char back[6];
    ASSERT_TRUE(file->ReadAt(0, back, 6));
    EXPECT_EQ(std::string(back, 6), "aXYdef");
    EXPECT_FALSE(file->ReadAt(4, back, 3));  // nothing past what was written
    // Its name taken by another file: still readable, no longer in place.
    fs::rename(path, (root.Path() / "moved").string());
    WriteBytes(path, {'z'});
    EXPECT_FALSE(file->IsAt(path));
    EXPECT_TRUE(file->IsAt((root.Path() / "moved").string()));
    ASSERT_TRUE(file->ReadAt(0, back, 6));
    EXPECT_EQ(std::string(back, 6), "aXYdef");
    EXPECT_TRUE(file->Close());
}

// Records the order of flushes, closes and moves of the real file system.
class RecordingFileSystem final : public PassThroughFileSystem {
public:
    std::vector<std::string> events;

    std::unique_ptr<OutputFile> CreateExclusive(const std::string& p) override {
        auto inner = real_.CreateExclusive(p);
        if (!inner) return inner;
        return std::make_unique<Recorded>(std::move(inner), fs::path(p).filename().string(), events);
    }
    bool MoveReplacing(const std::string& f, const std::string& t) override {
        events.push_back("move " + fs::path(f).filename().string() + " " + fs::path(t).filename().string());
        return real_.MoveReplacing(f, t);
    }

private:
    class Recorded final : public PassThroughOutputFile {
    public:
        Recorded(std::unique_ptr<OutputFile> inner, std::string name, std::vector<std::string>& events)
            : PassThroughOutputFile(std::move(inner)), name_(std::move(name)), events_(events) {}
        bool Write(const void* d, size_t n) override {
            events_.push_back("write " + name_);
            return inner_->Write(d, n);
        }
        bool Flush() override {
            events_.push_back("flush " + name_);
            return inner_->Flush();
        }
        bool Close() override {
            events_.push_back("close " + name_);
            return inner_->Close();
        }

    private:
        std::string name_;
        std::vector<std::string>& events_;
    };
    StdFileSystem real_;
};

TEST_F(BuildTest, TheFinishedFileIsOnTheDiskBeforeItTakesTheResultsName) {
    RecordingFileSystem recording;
    const BuildResult result = Run(Request("Durable", {Photo("a.jpg")}), &recording);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    // The staging file's last events: its last write, the flush, the move, then the close (it
    // stays open, so no other build takes it for a leftover before it is in place).
    std::vector<std::string> staging;
    for (const std::string& e : recording.events) {
        if (e.find("Durable.new") != std::string::npos) staging.push_back(e);
    }
    ASSERT_GE(staging.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(staging.end() - 4, staging.end()),
              (std::vector<std::string>{"write Durable.new", "flush Durable.new", "move Durable.new Durable.scr",
                                        "close Durable.new"}));
}

TEST_F(BuildTest, RefusesNamesWithTextDirectionControlsOrTooManyBytesForAFileName) {
    const std::string photo = Photo("a.jpg");
    struct Case {
        std::string name;
        std::u16string utf16;  // the name's characters where the narrow name is not UTF-8
        bool refused;
        const char* message;
    };
    const std::string longest(251, 'n');  // 255 bytes with ".scr"
    std::string twoByteLetters;
    for (int i = 0; i < 126; ++i) twoByteLetters += "\xC3\xA9";  // 126 letters, 252 bytes
    const Case cases[] = {
        {"Holiday\xE2\x80\xAEgpj", {}, true, "direction"},  // U+202E: shows as Holidayrcs.jpg
        {"a\xE2\x80\xAA" "b", {}, true, "direction"},        // U+202A
        {"a\xE2\x80\xAB" "b", {}, true, "direction"},
        {"a\xE2\x80\xAC" "b", {}, true, "direction"},
        {"a\xE2\x80\xAD" "b", {}, true, "direction"},
        {"\xE2\x81\xA6" "ab", {}, true, "direction"},        // U+2066
        {"a\xE2\x81\xA7" "b", {}, true, "direction"},
        {"a\xE2\x81\xA8" "b", {}, true, "direction"},
        {"ab\xE2\x81\xA9", {}, true, "direction"},           // U+2069
        {"a\xE2\x80\xA9" "b", {}, false, ""},                // U+2029, beside the range
        {"a\xE2\x80\xAF" "b", {}, false, ""},                // U+202F
        {"a\xE2\x81\xA5" "b", {}, false, ""},                // U+2065
        {"a\xE2\x81\xAA" "b", {}, false, ""},                // U+206A
        {"Caf\xC3\xA9", {}, false, ""},
        // The same bytes E2 80 AE as three letters of an ANSI code page, and an RLO in UTF-16.
        {"a\xE2\x80\xAE" "b", u"a\u00E2\u20AC\u00AEb", false, ""},
        {"Holiday?gpj", u"Holiday\u202Egpj", true, "direction"},
        {longest, {}, false, ""},
        {longest + "n", {}, true, "it takes 256 bytes, at most 255"},
        {twoByteLetters, {}, true, "it takes 256 bytes, at most 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRequest request = Request(c.name, {photo});
        request.maxPathLength = 4095;
        request.nameUtf16 = c.utf16;
        if (c.name.find('?') != std::string::npos) {
            // A name that is refused for its '?' already: check the direction control alone.
            EXPECT_TRUE(HasBidiControl(c.name, c.utf16));
            continue;
        }
        const auto before = Snapshot(root.Path());
        const BuildResult result = Run(request);
        if (c.refused) {
            EXPECT_EQ(result.outcome, BuildOutcome::BadName);
            EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
            EXPECT_EQ(Snapshot(root.Path()), before);
        } else {
            EXPECT_EQ(result.outcome, BuildOutcome::Built) << result.message;
            EXPECT_TRUE(fs::exists(Out(c.name + ".scr")));
        }
        EXPECT_FALSE(busy.IsSet());
    }
}

// The payload keeps the name in a field of 260 bytes with its zero: a file system that allows
// longer names still gets no name the player would read cut short.
TEST(CheckSaverName, TheNameFieldHoldsAtMost259BytesWhereverLongerFileNamesFit) {
    const std::string folder = "/out/";
    struct Case {
        size_t length;
        size_t maxNameBytes;
        const char* refusal;  // empty: accepted
    };
    const Case cases[] = {
        {259, 1000, ""},
        {260, 1000, "The name is 260 characters long; at most 259 fit."},
        {300, 1000, "The name is 300 characters long; at most 259 fit."},
        {251, 255, ""},
        {252, 255, "with its extension \".scr\" it takes 256 bytes, at most 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string message = CheckSaverName(std::string(c.length, 'n'), folder, 4095, c.maxNameBytes);
        if (*c.refusal == '\0') {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        }
    }
}

TEST_F(BuildTest, APhotoThatIsAFolderOrAPipeIsSkippedWithTheReasonAndWithoutWaiting) {
    const std::string folder = photos + "holiday.jpg";
    fs::create_directories(folder);
    const std::string fifo = photos + "stream.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string gone = photos + "gone.jpg";
    const BuildResult result = Run(Request("Odd", {folder, Photo("a.jpg"), fifo, gone}));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.recordsWritten, 1);
    ASSERT_EQ(result.skipped.size(), 3u);
    EXPECT_EQ(result.skipped[0].reason, "it is a folder, not a photo file");
    EXPECT_EQ(result.skipped[1].reason, "it is not a regular file");
    EXPECT_EQ(result.skipped[2].reason, "the file does not exist (any more)");
}

TEST(StdFileSystem, CreatesExclusivelyAndNeverThroughALink) {
    TempFolder root;
    StdFileSystem files;
    const std::string dir = root.Sub("d");
    const std::string elsewhere = root.Sub("elsewhere");
    WriteBytes(dir + "existing", {'o', 'l', 'd'});
    WriteBytes(elsewhere + "target", {'t', 'g', 't'});
    fs::create_symlink(elsewhere + "missing", dir + "to-missing");
    fs::create_symlink(elsewhere + "target", dir + "to-target");
    fs::create_symlink(elsewhere, dir + "to-folder");
    fs::create_directories(dir + "folder");
    ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
    const auto before = Snapshot(root.Path());
    // (A FIFO is refused too; it is not in the list, since a broken check would hang on it.)
    for (const char* name : {"existing", "to-missing", "to-target", "to-folder", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files.CreateExclusive(dir + name), nullptr);
        EXPECT_FALSE(files.LastError().empty());
        EXPECT_EQ(Snapshot(root.Path()), before);
    }
    auto created = files.CreateExclusive(dir + "new");
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(created->Write("ab", 2) && created->WriteAt(0, "X", 1) && created->Write("c", 1));
    ASSERT_TRUE(created->Flush() && created->Close());
    EXPECT_EQ(ReadBytes(dir + "new"), (std::vector<uint8_t>{'X', 'b', 'c'}));
    // A write past the end moves the end: what is appended next comes after it.
    auto grown = files.CreateExclusive(dir + "grown");
    ASSERT_NE(grown, nullptr);
    ASSERT_TRUE(grown->Write("ab", 2) && grown->WriteAt(4, "yz", 2) && grown->Write("!", 1) && grown->Close());
    EXPECT_EQ(ReadBytes(dir + "grown"), (std::vector<uint8_t>{'a', 'b', 0, 0, 'y', 'z', '!'}));
}

// A write that fails (here: past the largest file this process may write) fails the file for
// good: no later write, flush or close says it is complete on the disk.
TEST(StdFileSystem, AFileWhoseWriteFailedNeverReportsThatItIsOnTheDisk) {
    TempFolder root;
    StdFileSystem files;
    auto out = files.CreateExclusive(root.Sub("d") + "big");
    ASSERT_NE(out, nullptr);
    const std::vector<uint8_t> bytes(16384, 1);
    {
        struct FileSizeLimit {
            rlimit before{};
            void (*handler)(int) = nullptr;
            explicit FileSizeLimit(rlim_t limit) {
                getrlimit(RLIMIT_FSIZE, &before);
                handler = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the end of the program
                rlimit l = before;
                l.rlim_cur = limit;
                setrlimit(RLIMIT_FSIZE, &l);
            }
            ~FileSizeLimit() {
                setrlimit(RLIMIT_FSIZE, &before);
                std::signal(SIGXFSZ, handler);
            }
        } limit(4096);
        EXPECT_FALSE(out->Write(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(files.LastError(), std::strerror(EFBIG));
    EXPECT_FALSE(out->Write(bytes.data(), 1));
    EXPECT_FALSE(out->WriteAt(0, bytes.data(), 1));
    EXPECT_FALSE(out->Flush());
    EXPECT_FALSE(out->Close());
}

// A file read sees the file as it was opened: bytes appended later lie past its end.
TEST(StdFileSystem, ReadsNothingPastTheSizeTheFileHadWhenOpened) {
    TempFolder root;
    StdFileSystem files;
    const std::string path = root.Sub("d") + "growing";
    WriteBytes(path, std::vector<uint8_t>(10, 'a'));
    auto in = files.OpenForRead(path);
    ASSERT_NE(in, nullptr);
    {
        std::ofstream more(path, std::ios::binary | std::ios::app);
        more << "bbbbbbbbbb";
    }
    ASSERT_EQ(fs::file_size(path), 20u);
    EXPECT_EQ(in->Size(), 10u);
    uint8_t buffer[10] = {};
    EXPECT_TRUE(in->ReadAt(5, buffer, 5));
    EXPECT_FALSE(in->ReadAt(8, buffer, 5));   // across the end
    EXPECT_FALSE(in->ReadAt(10, buffer, 5));  // after it
    EXPECT_TRUE(in->ReadAt(10, buffer, 0));
}

TEST(StdFileSystem, EachThreadReadsWhyItsOwnCallFailed) {
    // A build's workers share one file system: a failure on one thread must not replace the
    // reason another thread is about to report.
    TempFolder root;
    StdFileSystem files;
    const std::string dir = root.Sub("d");
    WriteBytes(dir + "existing", {'x'});
    ASSERT_EQ(files.CreateExclusive(dir + "existing"), nullptr);
    std::string other;
    std::thread([&] {
        EXPECT_FALSE(files.RemoveFolder(dir + "missing"));
        other = files.LastError();
    }).join();
    EXPECT_EQ(files.LastError(), std::strerror(EEXIST));
    EXPECT_EQ(other, std::strerror(ENOENT));
}

TEST(StdFileSystem, NamesWhatAPathIsAndReadsOnlyRegularFiles) {
    TempFolder root;
    StdFileSystem files;
    const std::string dir = root.Sub("d");
    WriteBytes(dir + "file", {'f'});
    fs::create_directories(dir + "folder");
    fs::create_symlink(dir + "file", dir + "to-file");
    fs::create_symlink(dir + "nowhere", dir + "dangling");
    ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
    const std::pair<const char*, PathKind> cases[] = {
        {"file", PathKind::File},    {"to-file", PathKind::File},    {"folder", PathKind::Folder},
        {"dangling", PathKind::Other}, {"fifo", PathKind::Other},   {"missing", PathKind::Missing},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files.Kind(dir + name), kind);
        // Reading: only what is a file. The FIFO has no writer; it must not be waited on.
        EXPECT_EQ(files.OpenForRead(dir + name) != nullptr, kind == PathKind::File);
    }
}

TEST(StdFileSystem, PrivateFoldersAreNewEachTimeAndOnlyForTheirOwner) {
    TempFolder root;
    StdFileSystem files;
    const std::string parent = root.Sub("tmp");
    std::set<std::string> made;
    for (int i = 0; i < 5; ++i) {
        std::string folder;
        ASSERT_TRUE(files.CreatePrivateFolder(parent, "slidesmith-", folder)) << files.LastError();
        ASSERT_EQ(folder.back(), '/');
        EXPECT_EQ(folder.compare(0, parent.size() + 11, parent + "slidesmith-"), 0) << folder;
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        made.insert(folder);
    }
    EXPECT_EQ(made.size(), 5u);
    for (const std::string& folder : made) EXPECT_TRUE(files.RemoveFolder(folder));
    EXPECT_TRUE(Snapshot(parent).empty());
    std::string folder;
    EXPECT_FALSE(files.CreatePrivateFolder(parent + "missing/", "slidesmith-", folder));
}

}  // namespace
}  // namespace slide::builder
