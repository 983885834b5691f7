// An input stream on a file found by name: the first mounted archive entry
// of that name, else the disk file. A file that cannot be opened, and a read
// that cannot be satisfied whole, go to the file system's error callback
// (codes 0 and 2); unless the stream is optional the process then ends with
// exit code 1. A failed stream stays closed: it reads nothing, Tell gives
// 0xFFFFFFFF and IsEnd is true.
#pragma once

#include "base/BaseStream.h"
#include "filesystem/FsFile.h"
#include "filesystem/FsPak.h"

#include <cstdint>
#include <memory>
#include <string>

class CFsFileInput : public CBaseStreamInSeekable, public CFsFile {
public:
    CFsFileInput(const std::string& name, bool optional);
    ~CFsFileInput() override;

    // An optional stream on the name when an archive or the disk has it,
    // else null with nothing reported: one open where an existence test and
    // an open would take two. A folder is no file.
    static std::unique_ptr<CFsFileInput> OpenIfPresent(const std::string& name);

    // All count bytes or none: a read reaching past the end fails whole,
    // even when some bytes were left.
    void Read(void* buffer, uint32_t count) override;
    bool IsEnd() const override { return Tell() >= endOffset; }
    uint64_t Available() const override;

    // A non-optional stream over [offset, offset + size) of this one, cut to
    // what lies in the entry or file; null on a closed stream. It shares an
    // archive entry, or opens the disk file again.
    CBaseStreamInSeekable* CreateSubStream(uint32_t offset, uint32_t size) override;
    // On an archive entry the position is clamped to the entry's size.
    void Skip(uint32_t count) override;
    void Seek(uint32_t position) override;
    uint32_t Tell() const override;

    bool IsOpen() const { return (flags & kFlagOpen) != 0; }
    bool IsOptional() const { return optional; }
    bool IsInPak() const { return pakReader != nullptr; }
    // The readable length.
    uint32_t GetSize() const { return endOffset; }
    const std::string& GetName() const { return name; }

protected:
    // A string longer than the stream fails like a short read.
    void FailRead(uint32_t count) override;

private:
    static constexpr uint8_t kFlagOpen = 0x01;

    CFsFileInput(const std::string& name, bool optional, bool reportMissing);
    CFsFileInput(const CFsFileInput& parent, uint32_t offset, uint32_t size);
    // Closes the stream and reports code 2.
    void Fail();
    uint64_t GetPosition() const;
    void SetPosition(uint64_t position);

    uint8_t flags = 0;
    std::string name;  // as the caller gave it, for reports; empty for sub-streams
    bool optional;
    uint32_t baseOffset = 0;  // non-zero for sub-streams
    uint32_t endOffset = 0;   // the readable length from baseOffset
    SFsPakReader* pakReader = nullptr;
};

// The whole content of a file, read through a non-optional stream, up to its
// first zero byte. Empty for an empty file, and should the exit hook return
// after a failure.
std::string FsLoadTextFile(const std::string& name);
