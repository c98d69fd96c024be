#pragma once
// The small file interfaces through which the payload code reads and writes. The Windows
// player, the Linux tools and the tests plug in their own implementations.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace slide {

// A file opened for reading at arbitrary offsets.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `count` bytes at `offset`. Returns false on a short read (nothing past the
    // end of the file is ever delivered) or an I/O error.
    virtual bool ReadAt(uint64_t offset, void* destination, size_t count) = 0;
};

// Opens the file that carries a payload (for the player: its own executable), once per use.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Returns nullptr when the file cannot be opened.
    virtual std::unique_ptr<ReadableFile> Open() = 0;
};

// A destination for bytes written in order.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const void* data, size_t count) = 0;
};

// A file held in memory.
class MemoryFile final : public ReadableFile {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Opens a MemoryFile copy of fixed bytes each time (or fails, when told to).
class MemoryFileOpener final : public FileOpener {
public:
    explicit MemoryFileOpener(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::unique_ptr<ReadableFile> Open() override;
    void SetFailOpen(bool fail) { failOpen_ = fail; }
    int OpenCount() const { return openCount_; }

private:
    std::vector<uint8_t> bytes_;
    bool failOpen_ = false;
    int openCount_ = 0;
};

// Appends to a byte vector.
class VectorSink final : public ByteSink {
public:
    bool Write(const void* data, size_t count) override;
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace slide
