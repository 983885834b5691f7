/*
 * Reads a named file as a stream, from an archive entry or from the disk, behind one set of
 * position rules. Positions are kept absolute within the entry or file, and baseOffset and
 * endOffset lay a window over them, which is how sub-streams work. The open flag gates every
 * stream operation: Fail clears it, and callers learn of a failed Read by asking IsOpen.
 */
#include "filesystem/FsFileInput.h"

#include "filesystem/FsFileSystem.h"

#include <algorithm>
#include <cstring>

CFsFileInput::CFsFileInput(const std::string& fileName, bool isOptional)
    : CFsFileInput(fileName, isOptional, true)
{
}

std::unique_ptr<CFsFileInput> CFsFileInput::OpenIfPresent(const std::string& fileName)
{
    std::unique_ptr<CFsFileInput> input(new CFsFileInput(fileName, true, false));
    if (!input->IsOpen())
        input.reset();
    return input;
}

CFsFileInput::CFsFileInput(const std::string& fileName, bool isOptional, bool reportMissing)
    : CBaseStreamInSeekable(false), name(fileName), optional(isOptional)
{
    CFsFileSystem* fileSystem = CFsFileSystem::GetInstance();
    if (CFsPak::CFile* entry = fileSystem->FindPakEntry(name).first) {
        // The reference is held for as long as pakReader exists; the destructor gives it back.
        entry->AddReference();
        pakReader = new SFsPakReader{entry, 0};
        // Stream positions are 32-bit.
        fileSize = ClampToU32(entry->GetSize());
        endOffset = fileSize;
        flags |= kFlagOpen;
        return;
    }
    if (Open(name, kAccessRead, kModeBinary)) {
        endOffset = fileSize;
        flags |= kFlagOpen;
        return;
    }
    if (reportMissing)
        fileSystem->ReportError(CFsFileSystem::kErrorOpen, optional, name);
}

CFsFileInput::CFsFileInput(const CFsFileInput& parent, uint32_t offset, uint32_t size)
    : CBaseStreamInSeekable(parent.IsSwapping()), optional(false)
{
    // Added in 64 bits so that a large offset cannot wrap. In an entry of 1000 bytes, a parent
    // base of 200, offset 100 and size 5000 give baseOffset 300 and endOffset 700.
    const uint64_t start = uint64_t(parent.baseOffset) + offset;
    if (parent.pakReader != nullptr) {
        CFsPak::CFile* entry = parent.pakReader->entry;
        const uint64_t length = ClampToU32(entry->GetSize());
        baseOffset = uint32_t(std::min(start, length));
        // The window ends with the entry: a read past it would read the
        // archive's next entry.
        endOffset = uint32_t(std::min<uint64_t>(size, length - baseOffset));
        entry->AddReference();
        pakReader = new SFsPakReader{entry, baseOffset};
        // GetFileSize therefore gives the whole entry's length, while GetSize gives the window's.
        fileSize = parent.fileSize;
        flags |= kFlagOpen;
        return;
    }
    // A handle of its own gives the sub-stream its own position and buffer, so reading it does not
    // move the parent.
    if (!Open(parent.path, parent.accessMode, parent.textMode)) {
        CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorOpen, optional, name);
        return;
    }
    baseOffset = ClampToU32(start);
    endOffset = uint32_t(std::min<uint64_t>(size, fileSize > baseOffset ? fileSize - baseOffset : 0));
    // Must follow Open, which sets filePosition back to 0.
    SeekFile(baseOffset);
    flags |= kFlagOpen;
}

CFsFileInput::~CFsFileInput()
{
    if (pakReader != nullptr) {
        pakReader->entry->Release();
        delete pakReader;
    }
}

void CFsFileInput::Read(void* buffer, uint32_t count)
{
    if (!IsOpen())
        return;
    const uint64_t position = GetPosition();
    // With endOffset 100, a read of 8 at 96 comes to 104 and fails, though 4 bytes are left. The
    // first test keeps the subtraction from wrapping.
    if (position >= baseOffset && position - baseOffset + count <= endOffset) {
        if (pakReader != nullptr) {
            // A short read counts as a failure like on disk, so that no
            // caller goes on with bytes it never got.
            if (pakReader->entry->Read(*pakReader, buffer, count) == int64_t(count))
                return;
        } else if (ReadBytes(buffer, count)) {
            return;
        }
    }
    Fail();
}

uint64_t CFsFileInput::Available() const
{
    if (!IsOpen())
        return 0;
    const uint64_t position = GetPosition();
    if (position < baseOffset || position - baseOffset >= endOffset)
        return 0;
    return endOffset - (position - baseOffset);
}

CBaseStreamInSeekable* CFsFileInput::CreateSubStream(uint32_t offset, uint32_t size)
{
    if (!IsOpen())
        return nullptr;
    return new CFsFileInput(*this, offset, size);
}

void CFsFileInput::Skip(uint32_t count)
{
    // Moving past the window is no failure in itself; the next Read there fails.
    if (IsOpen())
        SetPosition(GetPosition() + count);
}

void CFsFileInput::Seek(uint32_t position)
{
    if (IsOpen())
        SetPosition(uint64_t(baseOffset) + position);
}

uint32_t CFsFileInput::Tell() const
{
    // The largest value also makes IsEnd true, whatever endOffset is.
    if (!IsOpen())
        return 0xFFFFFFFFu;
    return uint32_t(GetPosition() - baseOffset);
}

void CFsFileInput::FailRead(uint32_t)
{
    // A stream that has already failed is not reported a second time.
    if (IsOpen())
        Fail();
}

void CFsFileInput::Fail()
{
    // Cleared before the report, so the stream is already closed if the callback returns. The
    // archive reference or disk handle stays held until destruction.
    flags &= uint8_t(~kFlagOpen);
    CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorRead, optional, name);
}

uint64_t CFsFileInput::GetPosition() const
{
    return pakReader != nullptr ? pakReader->position : filePosition;
}

void CFsFileInput::SetPosition(uint64_t position)
{
    if (pakReader != nullptr)
        pakReader->position = std::min(position, pakReader->entry->GetSize());
    else
        SeekFile(position);
}

std::string FsLoadTextFile(const std::string& name)
{
    CFsFileInput input(name, false);
    if (!input.IsOpen())
        return std::string();
    std::string text(input.GetFileSize(), '\0');
    input.Read(text.data(), uint32_t(text.size()));
    // Read returns no result, so the open state is what tells whether the text was filled.
    if (!input.IsOpen())
        return std::string();
    // A zero byte ends the text, as it did for the C string it was read as.
    text.resize(std::strlen(text.c_str()));
    return text;
}
