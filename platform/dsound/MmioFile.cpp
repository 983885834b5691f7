/*
 * Reads files through the multimedia I/O calls, from disk or from the caller's memory, and walks
 * the RIFF chunks in them. Both kinds present a window of valid bytes with a position in it: a
 * disk file moves its window along, while a memory file's window is the whole file. mmioRead
 * copies out of the window; mmioGetInfo, mmioAdvance and mmioSetInfo let a caller read it directly
 * and hand the position back. mmioDescend and mmioAscend move from chunk to chunk with the same
 * position.
 */
#include "platform/dsound/mmsystem.h"
#include "platform/win32/Win32File.h"

#include <algorithm>
#include <cstring>
#include <vector>

// A disk file read through an I/O buffer, or a memory file whose buffer is
// the caller's memory. The position is bufferOffset + next.
struct HMMIO__ {
    // INVALID_HANDLE_VALUE also marks a memory file, and mmioClose relies on it to know that there
    // is no handle to close.
    HANDLE file = INVALID_HANDLE_VALUE;
    // Sized once, at opening. The buffer pointer leads into it, so it must not be resized later.
    std::vector<char> ioBuffer;  // disk files
    char* buffer = nullptr;      // the I/O buffer: ioBuffer's bytes, or the memory
    int64_t size = 0;            // of the file
    int64_t bufferOffset = 0;    // file offset of buffer[0]
    int64_t fill = 0;            // valid bytes in the buffer
    int64_t next = 0;            // the position within the buffer
    FOURCC ioProc = FOURCC_DOS;

    bool IsMemory() const { return file == INVALID_HANDLE_VALUE; }
    int64_t Position() const { return bufferOffset + next; }

    // Refills the disk buffer from the position; memory cannot refill.
    bool Refill()
    {
        if (IsMemory())
            return next < fill;
        const int64_t at = Position();
        // Moving the window to the position first keeps Position() the same on every way out; a
        // failed read just leaves the window empty.
        bufferOffset = at;
        next = 0;
        fill = 0;
        if (at >= size)
            return false;
        LONG high = LONG(at >> 32);
        // The position is below size, which mmioOpenA limits to 0x7FFFFFFF for disk files, so a
        // valid result cannot look like INVALID_SET_FILE_POINTER.
        if (SetFilePointer(file, LONG(uint32_t(at)), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return false;
        DWORD got = 0;
        if (!ReadFile(file, ioBuffer.data(), DWORD(ioBuffer.size()), &got, nullptr))
            return false;
        fill = got;
        return got > 0;
    }

    // Inside the window only next moves: with bufferOffset 8192 and 8192 valid bytes, position
    // 10000 gives next 1808. Elsewhere the window is emptied and the next Refill reads the disk,
    // so seeking itself does no I/O.
    void Seek(int64_t position)
    {
        if (IsMemory() || (position >= bufferOffset && position <= bufferOffset + fill)) {
            next = position - bufferOffset;
            return;
        }
        bufferOffset = position;
        next = 0;
        fill = 0;
    }

    // Takes what the window has and refills until count is met. A smaller result means the end of
    // the file or a read error; the two are not told apart.
    int64_t Read(char* out, int64_t count)
    {
        int64_t done = 0;
        while (done < count) {
            if (next >= fill && !Refill())
                break;
            const int64_t take = std::min(count - done, fill - next);
            if (take <= 0)
                break;
            std::memcpy(out + done, buffer + next, size_t(take));
            next += take;
            done += take;
        }
        return done;
    }

    bool ReadU32(DWORD& value)
    {
        unsigned char bytes[4];
        if (Read(reinterpret_cast<char*>(bytes), 4) != 4)
            return false;
        // Puts the bytes together lowest first, as RIFF stores them, whatever the byte order of
        // the machine: 24 08 00 00 in hex gives 0x0824, or 2084.
        value = DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) | (DWORD(bytes[3]) << 24);
        return true;
    }
};

namespace {

// The largest position and disk file size, because the interface passes them as LONG.
constexpr int64_t kMaxLong = 0x7FFFFFFF;

HMMIO Fail(LPMMIOINFO info, MMRESULT error)
{
    if (info != nullptr)
        info->wErrorRet = error;
    return nullptr;
}

void Describe(const HMMIO__& self, MMIOINFO& info)
{
    std::memset(&info, 0, sizeof info);
    info.fccIOProc = self.ioProc;
    info.cchBuffer = LONG(self.IsMemory() ? self.size : int64_t(self.ioBuffer.size()));
    info.pchBuffer = self.buffer;
    info.pchNext = self.buffer + self.next;
    info.pchEndRead = self.buffer + self.fill;
    info.pchEndWrite = self.buffer + (self.IsMemory() ? self.size : int64_t(self.ioBuffer.size()));
    info.lBufOffset = LONG(self.bufferOffset);
    info.lDiskOffset = LONG(self.bufferOffset + self.fill);
    info.hmmio = const_cast<HMMIO>(&self);
}

// The caller's read position within the window it was given.
bool TakeNext(HMMIO__& self, const MMIOINFO& info)
{
    // The end of the window is allowed and means that all of it has been read.
    if (info.pchNext < self.buffer || info.pchNext > self.buffer + self.fill)
        return false;
    self.next = info.pchNext - self.buffer;
    return true;
}

}  // namespace

HMMIO WINAPI mmioOpenA(LPSTR path, LPMMIOINFO info, DWORD flags)
{
    // Only reading is offered.
    if ((flags & ~MMIO_ALLOCBUF) != 0)
        return Fail(info, MMSYSERR_INVALPARAM);
    auto made = new HMMIO__();
    if (info != nullptr && info->fccIOProc == FOURCC_MEM) {
        if (info->pchBuffer == nullptr || info->cchBuffer <= 0) {
            delete made;
            return Fail(info, MMSYSERR_INVALPARAM);
        }
        made->ioProc = FOURCC_MEM;
        // The memory is used in place, so the caller has to keep it valid until mmioClose, which
        // does not free it.
        made->buffer = info->pchBuffer;
        made->size = info->cchBuffer;
        made->fill = info->cchBuffer;
    } else {
        if (path == nullptr || (info != nullptr && info->fccIOProc != 0 && info->fccIOProc != FOURCC_DOS)) {
            delete made;
            return Fail(info, MMSYSERR_INVALPARAM);
        }
        made->file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        if (made->file == INVALID_HANDLE_VALUE) {
            delete made;
            return Fail(info, MMIOERR_FILENOTFOUND);
        }
        DWORD high = 0;
        const DWORD low = GetFileSize(made->file, &high);
        made->size = (int64_t(high) << 32) | low;
        if ((low == INVALID_FILE_SIZE && high == 0) || made->size > kMaxLong) {
            CloseHandle(made->file);
            delete made;
            return Fail(info, MMIOERR_CANNOTOPEN);
        }
        made->ioBuffer.resize(MMIO_DEFAULTBUFFER);
        made->buffer = made->ioBuffer.data();
    }
    if (info != nullptr)
        info->wErrorRet = MMSYSERR_NOERROR;
    return made;
}

MMRESULT WINAPI mmioClose(HMMIO file, UINT /*flags*/)
{
    if (file == nullptr)
        return MMSYSERR_INVALPARAM;
    if (!file->IsMemory())
        CloseHandle(file->file);
    delete file;
    return MMSYSERR_NOERROR;
}

LONG WINAPI mmioRead(HMMIO file, HPSTR buffer, LONG count)
{
    if (file == nullptr || (buffer == nullptr && count != 0) || count < 0)
        return -1;
    return LONG(file->Read(buffer, count));
}

LONG WINAPI mmioSeek(HMMIO file, LONG offset, int origin)
{
    if (file == nullptr)
        return -1;
    int64_t base = 0;
    if (origin == SEEK_CUR)
        base = file->Position();
    else if (origin == SEEK_END)
        base = file->size;
    else if (origin != SEEK_SET)
        return -1;
    // Added in 64 bits so that the sum cannot overflow. With a size of 1000, SEEK_END and -100
    // give 900. A position past the end is accepted, and reads there return 0 bytes.
    const int64_t position = base + offset;
    if (position < 0 || position > kMaxLong)
        return -1;
    file->Seek(position);
    return LONG(position);
}

// Searches forward from the position through the chunks of one level. After a match the position
// is just behind the header: 8 bytes on, or 12 for RIFF and LIST, whose type is read as well.
MMRESULT WINAPI mmioDescend(HMMIO file, LPMMCKINFO chunk, LPCMMCKINFO parent, UINT flags)
{
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    // One search flag at most is allowed; with none, the next chunk matches whatever it is.
    const UINT find = flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
    if (find != 0 && find != MMIO_FINDCHUNK && find != MMIO_FINDRIFF && find != MMIO_FINDLIST)
        return MMSYSERR_INVALPARAM;
    // The parent's data bounds the search: a RIFF chunk at 0 with cksize 36 has its data at 8 and
    // ends at 44. A parent that claims more than the file holds is cut to the file.
    const int64_t end =
        parent != nullptr ? std::min<int64_t>(file->size, int64_t(parent->dwDataOffset) + parent->cksize) : file->size;
    for (;;) {
        const int64_t start = file->Position();
        DWORD id = 0;
        DWORD size = 0;
        if (start + 8 > end || !file->ReadU32(id) || !file->ReadU32(size))
            return MMIOERR_CHUNKNOTFOUND;
        DWORD type = 0;
        const bool hasType = id == FOURCC_RIFF || id == FOURCC_LIST;
        if (hasType && (start + 12 > end || !file->ReadU32(type)))
            return MMIOERR_CHUNKNOTFOUND;
        bool match = true;
        if (find == MMIO_FINDCHUNK)
            match = id == chunk->ckid;
        else if (find == MMIO_FINDRIFF)
            match = id == FOURCC_RIFF && type == chunk->fccType;
        else if (find == MMIO_FINDLIST)
            match = id == FOURCC_LIST && type == chunk->fccType;
        if (match) {
            chunk->ckid = id;
            chunk->cksize = size;
            chunk->fccType = hasType ? type : 0;
            chunk->dwDataOffset = DWORD(start + 8);
            chunk->dwFlags = 0;
            return MMSYSERR_NOERROR;
        }
        // Chunks of odd size are followed by a padding byte that size does not count: one at 12
        // with size 17 is followed by the next at 12 + 8 + 17 + 1 = 38. Each pass moves on by at
        // least 8 bytes, so the loop ends.
        const int64_t after = start + 8 + int64_t(size) + (size & 1);
        if (after > end)
            return MMIOERR_CHUNKNOTFOUND;
        file->Seek(after);
    }
}

MMRESULT WINAPI mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT /*flags*/)
{
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    // Works from the recorded offset and not from the position, so it does not matter how much of
    // the chunk was read.
    const int64_t after = int64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    if (after > kMaxLong)
        return MMIOERR_CANNOTSEEK;
    file->Seek(after);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioGetInfo(HMMIO file, LPMMIOINFO info, UINT /*flags*/)
{
    if (file == nullptr || info == nullptr)
        return MMSYSERR_INVALPARAM;
    Describe(*file, *info);
    return MMSYSERR_NOERROR;
}

// Takes only pchNext from the caller. After direct reading this has to come before mmioRead or
// mmioDescend, which would otherwise start from the old position.
MMRESULT WINAPI mmioSetInfo(HMMIO file, LPCMMIOINFO info, UINT /*flags*/)
{
    if (file == nullptr || info == nullptr || !TakeNext(*file, *info))
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioAdvance(HMMIO file, LPMMIOINFO info, UINT flags)
{
    if (file == nullptr || info == nullptr || flags != MMIO_READ || !TakeNext(*file, *info))
        return MMSYSERR_INVALPARAM;
    // Unread bytes stay in place, as the window is refilled only once it is used up. At the end of
    // the file the call still succeeds, and pchNext equal to pchEndRead tells the caller that
    // nothing is left.
    if (file->next >= file->fill)
        file->Refill();
    Describe(*file, *info);
    return MMSYSERR_NOERROR;
}
